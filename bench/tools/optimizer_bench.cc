// The optimiser: a 1,000-choice grid over the longest 15-minute history (BTCUSD, about 140,000
// bars), on one thread and on every core. Reports choices per second and where the time goes:
// the indicator series (each computed once and shared), the trigger series of each choice, the
// frame-by-frame replay, the strategy report of each run, the statistics of luck and
// overfitting read from each run's equity (returns, their moments, the correlation, the block
// cells), and the ranking, the report's own statistics and JSON at the end.
//
//   build/bin/bench_optimizer
//
// Shares are of the CPU time summed over the threads. BM_OneReplay is the floor: one choice's
// replay and report alone, keeping the figures only (/2) or the equity curve too (/3), as the
// search does for its statistics.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "autotrader/trigger_builder.h"
#include "base/log.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "replay/ranking.h"
#include "replay/search.h"
#include "stats/overfitting.h"
#include "tools/backtest/optimizer_output.h"
#include "tools/backtest/search_description.h"

namespace pipsim::backtest {
namespace {

using namespace replay;

constexpr int kBitcoin = 0, k15Minutes = 0;

// Ten CCI periods, ten buy levels and ten Aroon exits: 1,000 choices, 20 distinct indicators.
constexpr const char* kGrid =
    "from preset 3\n"
    "entry.CCIPeriod: 20 to 110 step 10\n"
    "entry.buy: -250 to -25 step 25\n"
    "exit.AroonPeriod: 200 to 650 step 50\n";

struct Prepared {
  SearchSettings settings;
  std::vector<SearchHistory> histories;
  std::vector<uint64_t> choices;
};

const Prepared& Grid() {
  static const Prepared p = [] {
    Log::SetEcho(false);
    DataLoader::SetResourceDirectories({PIPSIM_RESOURCE_DIR});
    Prepared q;
    std::string error;
    auto space = SearchSpace::Parse(kGrid, nullptr, "", nullptr, error);
    if (!space) std::abort();
    q.settings.space = std::move(*space);
    q.settings.histories = {{kBitcoin, k15Minutes}};
    q.histories = LoadHistories(q.settings, 1);
    q.choices = SearchChoices(q.settings);
    return q;
  }();
  return p;
}

// Argument: threads, 0 for every core.
void BM_Optimize1000ChoicesBitcoin15Minutes(benchmark::State& state) {
  const Prepared& p = Grid();
  const int threads = state.range(0) > 0
                          ? static_cast<int>(state.range(0))
                          : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  SearchStats stats;
  double output = 0, overfitting = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    stats = SearchStats();
    SearchCorrelation correlation;
    std::vector<ChoiceResult> results =
        RunSearch(p.settings, p.histories, p.choices, 0, p.choices.size(), threads, nullptr,
                  nullptr, 1, &stats, &correlation);
    const auto started = std::chrono::steady_clock::now();
    const SearchReport report = MakeReport(p.settings, p.histories, p.choices.size(),
                                           std::move(results), correlation, true, threads);
    bytes = SearchJson(report, SearchDescription(p.settings, p.histories)).dump(1).size();
    output = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    benchmark::DoNotOptimize(bytes);
    // The probability of overfitting alone, the dearest of the report's statistics, over every
    // split of the 16 blocks: worked out again on one thread only to be timed, so it stays out of
    // the search's time. Its share is one thread's time, and part of pct_ranking_json too.
    state.PauseTiming();
    const auto judged = std::chrono::steady_clock::now();
    const SearchOverfitting& o = report.overfitting;
    if (!o.result) std::abort();
    stats::BlockPerformance performance(o.blocks, static_cast<int>(o.choices.size()));
    for (size_t k = 0; k < o.choices.size(); ++k) {
      performance.SetChoice(static_cast<int>(k), *report.choices[o.choices[k]].blocks);
    }
    benchmark::DoNotOptimize(stats::ProbabilityOfOverfitting(performance, o.objective).judged);
    overfitting = std::chrono::duration<double>(std::chrono::steady_clock::now() - judged).count();
    state.ResumeTiming();
  }
  const double cpu = stats.indicatorSeconds + stats.times.signals + stats.times.replay +
                     stats.times.report + stats.statisticsSeconds + output;
  state.counters["threads"] = threads;
  state.counters["choices"] = static_cast<double>(p.choices.size());
  state.counters["bars"] = static_cast<double>(p.histories[0].bars.size());
  state.counters["choices_per_second"] = benchmark::Counter(
      static_cast<double>(p.choices.size()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["indicator_sets"] = static_cast<double>(stats.indicatorComputations);
  state.counters["pct_indicators"] = 100 * stats.indicatorSeconds / cpu;
  state.counters["pct_triggers"] = 100 * stats.times.signals / cpu;
  state.counters["pct_replay"] = 100 * stats.times.replay / cpu;
  state.counters["pct_reports"] = 100 * stats.times.report / cpu;
  state.counters["pct_run_statistics"] = 100 * stats.statisticsSeconds / cpu;
  state.counters["pct_ranking_json"] = 100 * output / cpu;
  state.counters["pct_overfitting"] = 100 * overfitting / cpu;
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}
// The floor: one choice's replay and strategy report alone on the same history, its signals built
// beforehand. No search makes a choice faster than this on one thread.
void BM_OneReplayBitcoin15Minutes(benchmark::State& state) {
  const Prepared& p = Grid();
  const SearchHistory& h = p.histories[0];
  Job job = p.settings.account;
  job.autoTrader = std::make_shared<const SavedAutoTrader>(
      p.settings.space.Choice(p.choices[p.choices.size() / 2]));
  job.instrumentIndex = h.instrumentIndex;
  job.timeFrameIndex = h.timeFrameIndex;
  const auto signals = TriggerBuilder::Build(*job.autoTrader, h.bars, h.close);
  if (!signals) std::abort();
  DataHolder holder{PriceHistory(), 0};
  holder.dataPoints = h.bars;
  holder.closeData = h.close;
  ReportOptions measured;
  measured.clock = &h.clock;
  measured.close = &h.close;
  for (auto _ : state) {
    const Result r = ReplayPrepared(job, h.bars, holder, *signals, h.windows[0],
                                    static_cast<Keep>(state.range(0)), nullptr, &measured);
    benchmark::DoNotOptimize(r.accountEquity);
  }
  state.counters["choices_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}
// Argument: what the run keeps, Keep::kFigures (2) or Keep::kEquity (3).
BENCHMARK(BM_OneReplayBitcoin15Minutes)
    ->Arg(static_cast<int>(Keep::kFigures))
    ->Arg(static_cast<int>(Keep::kEquity))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Optimize1000ChoicesBitcoin15Minutes)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pipsim::backtest
