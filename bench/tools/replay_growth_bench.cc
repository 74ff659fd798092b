// Whether the replay's cost per bar stays flat as histories grow: generated 15-minute random walks
// of 35,000, 140,000, 1,000,000 and 5,000,000 bars, replayed by the backtest (a whole run: the
// auto-trader's signals, then the frames of the feed at speed 1000) and by the optimiser (a search
// of two choices on one thread, with the shares of its parts). Each size's bars are made once and
// run once before the timing. The backtest's run is RunOnHistory, which takes its own copy of the
// bars as a caller holding them does, so its replay includes that copy; the search reads them
// where they lie. `growth` is the cost per bar against the smallest history's in the same process
// (run first), kept apart for each benchmark.
//
//   build/bin/bench_replay_growth
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "autotrader/presets.h"
#include "autotrader/strategy_report.h"
#include "base/log.h"
#include "replay/replay.h"
#include "replay/search.h"
#include "replay/search_space.h"

#include "test_series.h"

namespace pipsim::backtest {
using namespace replay;
namespace {

constexpr int kEURUSD = 5, k15Minutes = 0;
constexpr int kSmallest = 35000;

const PriceHistory& Walk(int bars) {
  static std::map<int, std::unique_ptr<PriceHistory>> made;
  std::unique_ptr<PriceHistory>& walk = made[bars];
  if (!walk) walk = std::make_unique<PriceHistory>(sample::MakeBars(sample::Shape::kEuro, bars));
  return *walk;
}

// Nanoseconds per bar of the smallest history, by benchmark and counter.
double& Smallest(const std::string& benchmark, const std::string& name) {
  static std::map<std::string, double> perBar;
  return perBar[benchmark + "/" + name];
}

// Seconds of the calls timed, summed over the iterations.
template <class F>
double Timed(F&& f) {
  const auto started = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void PerBar(benchmark::State& state, const std::string& benchmark, const std::string& name,
            double bars, double seconds) {
  const double ns = seconds * 1e9 / (bars * static_cast<double>(state.iterations()));
  double& smallest = Smallest(benchmark, name);
  if (state.range(0) == kSmallest) smallest = ns;
  state.counters[name + "_ns_per_bar"] = ns;
  if (smallest > 0) state.counters[name + "_growth"] = ns / smallest;
}

void Load(benchmark::State& state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

Job EurusdJob() {
  Job job;
  job.autoTrader = AutoTraderPresets::All()[3];
  job.autoTraderName = "preset 3";
  job.instrumentIndex = kEURUSD;
  job.timeFrameIndex = k15Minutes;
  return job;
}

// A whole backtest run over bars in hand, and the auto-trader's signals alone over the same bars:
// the replay is the difference.
void BM_BacktestRun(benchmark::State& state) {
  Log::SetEcho(false);
  const PriceHistory& bars = Walk(static_cast<int>(state.range(0)));
  const Job job = EurusdJob();
  // A first run, untimed, leaves the process as a second run finds it whatever the size: few
  // iterations of a long history would otherwise time mostly the first touch of fresh memory.
  Result r = RunOnHistory(job, bars, Keep::kTrades);
  double run = 0, signals = 0;
  for (auto _ : state) {
    run += Timed([&] { r = RunOnHistory(job, bars, Keep::kTrades); });
    signals += Timed([&] {
      auto s = TriggerBuilder::Build(*job.autoTrader, bars);
      benchmark::DoNotOptimize(s);
    });
  }
  if (r.error) {
    state.SkipWithError(r.error->c_str());
    return;
  }
  const double replayed = r.lastBar - r.firstBar;
  state.counters["bars"] = replayed;
  state.counters["trades"] = static_cast<double>(r.closedTrades.size());
  PerBar(state, "backtest", "run", replayed, run);
  PerBar(state, "backtest", "signals", replayed, signals);
  PerBar(state, "backtest", "replay", replayed, run - signals);
  Load(state);
}

// A search of two choices of preset 3's CCI period on one thread, over one history measured as
// LoadHistories measures a loaded one.
void BM_OptimizerSearch(benchmark::State& state) {
  Log::SetEcho(false);
  const PriceHistory& bars = Walk(static_cast<int>(state.range(0)));
  SearchSettings settings;
  std::string error;
  auto space =
      SearchSpace::Parse("from preset 3\nentry.CCIPeriod: 20, 40\n", nullptr, "", nullptr, error);
  if (!space) {
    state.SkipWithError(error.c_str());
    return;
  }
  settings.space = std::move(*space);
  settings.account = EurusdJob();
  settings.histories = {{kEURUSD, k15Minutes}};
  std::vector<SearchHistory> histories(1);
  SearchHistory& h = histories[0];
  h.instrumentIndex = kEURUSD;
  h.timeFrameIndex = k15Minutes;
  h.bars = bars;
  h.close = UnfilledSeries(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) h.close[i] = bars[i][bar::kClose];
  const std::optional<BarRange> range =
      ReplayRange(settings.account, static_cast<int>(bars.size()), error);
  if (!range) {
    state.SkipWithError(error.c_str());
    return;
  }
  h.windows = {*range};
  h.clock = StrategyReport::ClockOfCheckedBars(h.bars, k15Minutes);
  const std::vector<uint64_t> choices = SearchChoices(settings);
  RunSearch(settings, histories, choices, 0, choices.size(), 1, nullptr, nullptr, 1, nullptr);
  SearchStats stats;
  double total = 0;
  for (auto _ : state) {
    total += Timed([&] {
      auto results = RunSearch(settings, histories, choices, 0, choices.size(), 1, nullptr, nullptr,
                               1, &stats);
      benchmark::DoNotOptimize(results);
    });
  }
  const double replayed =
      static_cast<double>(range->to - range->from) * static_cast<double>(choices.size());
  state.counters["bars"] = replayed;
  PerBar(state, "search", "search", replayed, total);
  PerBar(state, "search", "indicators", replayed, stats.indicatorSeconds);
  PerBar(state, "search", "triggers", replayed, stats.times.signals);
  PerBar(state, "search", "replay", replayed, stats.times.replay);
  PerBar(state, "search", "report", replayed, stats.times.report);
  PerBar(state, "search", "statistics", replayed, stats.statisticsSeconds);
  Load(state);
}

// Smallest first: the others' growth is against it.
#define PIPSIM_GROWTH_SIZES ->Arg(kSmallest)->Arg(140000)->Arg(1000000)->Arg(5000000)
BENCHMARK(BM_BacktestRun) PIPSIM_GROWTH_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizerSearch) PIPSIM_GROWTH_SIZES->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pipsim::backtest
