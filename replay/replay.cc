#include "replay/replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "autotrader/trigger_builder.h"
#include "base/number_format.h"
#include "base/worker_pool.h"
#include "market/data_holder.h"
#include "market/data_loader.h"
#include "market/live_feed.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"

namespace pipsim::replay {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What each thread of RunAll keeps from run to run: the holder's close series (its bars are the
// loaded history, moved in) stays allocated at the size of the longest history seen.
DataHolder& ThreadHolder() {
  thread_local DataHolder holder({}, 0);
  return holder;
}

// Puts `bars` into `holder` as the feed's history, with their closes.
void Fill(DataHolder& holder, PriceHistory&& bars) {
  holder.dataPoints = std::move(bars);
  holder.closeData.resize(holder.dataPoints.size());
  for (size_t i = 0; i < holder.dataPoints.size(); ++i) {
    holder.closeData[i] = holder.dataPoints[i][bar::kClose];
  }
}

// Where a run's history came from: the loader, which checked every bar and put their closes in
// the thread's holder as it read them, or the caller, as it is.
enum class Source { kLoaded, kGiven };

// The replay over `owned`, which the feed's holder takes over when the run needs all of it.
Result Replay(const Job& job, PriceHistory&& owned, Source source, Keep keep) {
  Result result;
  result.job = job;
  result.barsInHistory = static_cast<int>(owned.size());
  if (!job.autoTrader) {
    result.error = "no auto-trader was given";
    return result;
  }
  std::string error;
  const std::optional<BarRange> range = ReplayRange(job, static_cast<int>(owned.size()), error);
  if (!range) {
    result.error = error;
    return result;
  }
  DataHolder& holder = ThreadHolder();
  const bool whole = range->to == static_cast<int>(owned.size()) - 1;
  // The feed sees the history up to `to`; the signals are computed over all of it, and each
  // bar's signal depends only on that bar and the one before. A loaded history's closes are in
  // the holder already: for a part of it they move aside first, as the closes of all of it.
  thread_local Series allCloses;  // when the feed sees only a part
  if (!whole) {
    if (source == Source::kLoaded) {
      allCloses.swap(holder.closeData);
    } else {
      allCloses.resize(owned.size());
      for (size_t i = 0; i < owned.size(); ++i) allCloses[i] = owned[i][bar::kClose];
    }
  }
  if (whole && source == Source::kLoaded) {
    holder.dataPoints = std::move(owned);
  } else {
    Fill(holder,
         whole ? std::move(owned) : PriceHistory(owned.begin(), owned.begin() + range->to + 1));
  }
  const PriceHistory& all = whole ? holder.dataPoints : owned;
  const Series& close = whole ? holder.closeData : allCloses;

  std::optional<TriggerBuilder::Signals> signals =
      TriggerBuilder::Build(*job.autoTrader, all, close);
  if (!signals) {
    result.error = "the auto-trader \"" + job.autoTrader->dropdownLabel +
                   "\" has an indicator or kind that cannot be computed";
    return result;
  }
  ReportOptions measured;
  measured.close = &close;
  // Loaded bars have increasing times: the report need not read every one to know it.
  ReportClock clock;
  if (source == Source::kLoaded) {
    clock = StrategyReport::ClockOfCheckedBars(all, job.timeFrameIndex);
    measured.clock = &clock;
  }
  result = ReplayPrepared(job, all, holder, *signals, *range, keep, nullptr, &measured);
  // Nothing of this run's history stays with the thread; only the buffers' room does.
  holder.dataPoints = PriceHistory();
  return result;
}

// Replay, with whatever escapes it (memory, a catalogue lookup) turned into the run's error.
Result Guarded(const Job& job, PriceHistory&& history, Source source, Keep keep) {
  try {
    return Replay(job, std::move(history), source, keep);
  } catch (const std::exception& e) {
    Result result;
    result.job = job;
    result.error = e.what();
    return result;
  }
}

// The bars a job's history holds, as far as the file tells without reading it (0 when unknown,
// memory for the file's name included: the order it serves is only a matter of speed).
uintmax_t ExpectedBars(const Job& job) noexcept {
  if (job.instrumentIndex < 0 || job.instrumentIndex >= TradeConstants::InstrumentCount() ||
      job.timeFrameIndex < 0 || job.timeFrameIndex >= TradeConstants::TimeFrameCount()) {
    return 0;
  }
  try {
    std::error_code ec;
    const std::filesystem::path file =
        DataLoader::Locate(TradeConstants::ResourceName(job.instrumentIndex, job.timeFrameIndex));
    if (file.empty()) return 0;
    const uintmax_t bytes = std::filesystem::file_size(file, ec);
    return ec ? 0 : bytes / DataLoader::kRecordSize;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string HistoryLabel(int instrumentIndex, int timeFrameIndex) {
  return TradeConstants::availableInstrumentLabels.at(static_cast<size_t>(instrumentIndex)) + " " +
         TradeConstants::timeFramePrefixes.at(static_cast<size_t>(timeFrameIndex));
}

std::string RunLabel(const Job& job) {
  return HistoryLabel(job.instrumentIndex, job.timeFrameIndex);
}

std::string SizingText(const OrderSize& sizing) {
  switch (sizing.kind) {
    case OrderSize::Kind::kLots:
      return FormatGeneral(sizing.value) + (sizing.value == 1 ? " lot" : " lots");
    case OrderSize::Kind::kUnits:
      return FormatGeneral(sizing.value) + " units";
    case OrderSize::Kind::kRiskMoney:
      return "risk " + FormatGeneral(sizing.value) + "$ at the stop";
    case OrderSize::Kind::kRiskPercent:
      return "risk " + FormatGeneral(sizing.value) + "% of equity at the stop";
  }
  return "";
}

std::string WhyNotSized(const SavedAutoTrader& autoTrader, const std::optional<OrderSize>& sizing) {
  if (!sizing || !sizing->SizedByRisk()) return "";
  if (autoTrader.exitIndicatorType == "Stop/TP" && autoTrader.exitThresholds[1] > 0) return "";
  return "sizing by risk measures each trade to its stop loss, and this auto-trader (exit " +
         (autoTrader.exitIndicatorType == "Stop/TP" ? std::string("Stop/TP with no stop")
                                                    : autoTrader.exitIndicatorType) +
         ") sets none; size it in lots instead";
}

int BarsPerStep(float speed) {
  PlayClock clock;
  for (int frame = 0; frame < 1000; ++frame) {
    if (const int owed = clock.Tick(static_cast<double>(speed)); owed > 0) return owed;
  }
  return 0;
}

std::optional<BarRange> ReplayRange(const Job& job, int bars, std::string& error) {
  if (job.instrumentIndex < 0 || job.instrumentIndex >= TradeConstants::InstrumentCount() ||
      job.timeFrameIndex < 0 || job.timeFrameIndex >= TradeConstants::TimeFrameCount() ||
      job.difficultyIndex < 0 || job.difficultyIndex >= TradeConstants::DifficultyCount() ||
      job.leverageIndex < 0 || job.leverageIndex >= TradeConstants::LeverageCount()) {
    error = "an instrument, timeframe, difficulty or leverage outside the catalogue";
    return std::nullopt;
  }
  if (job.autoTrader) {
    if (std::string why = WhyNotSized(*job.autoTrader, job.sizing); !why.empty()) {
      error = std::move(why);
      return std::nullopt;
    }
  }
  const int minutes = TradeConstants::timeFrameInts[static_cast<size_t>(job.timeFrameIndex)];
  const int from = job.fromBar.value_or(DataHolder::StartIndexFor(minutes));
  const int to = job.toBar.value_or(bars - 1);
  if (bars == 0 || from < 0 || to >= bars || from > to) {
    error = "bars " + std::to_string(from) + " to " + std::to_string(to) +
            " are not a range of the " + RunLabel(job) + " history, which " +
            (bars == 0 ? "holds no bar" : "has bars 0 to " + std::to_string(bars - 1));
    return std::nullopt;
  }
  return BarRange{from, to};
}

Result ReplayPrepared(const Job& job, const PriceHistory& history, DataHolder& holder,
                      const TriggerBuilder::Signals& signals, const BarRange& range, Keep keep,
                      ReplayTimes* times, const ReportOptions* measured) {
  const auto started = std::chrono::steady_clock::now();
  Result result;
  result.job = job;
  result.barsInHistory = static_cast<int>(history.size());
  const int from = range.from;
  const int minutes = TradeConstants::timeFrameInts[static_cast<size_t>(job.timeFrameIndex)];

  auto user = std::make_shared<TradingUser>(job.instrumentIndex, job.deposit, job.difficultyIndex,
                                            job.timeFrameIndex);
  const CurrentAccount scope(user);
  // Creating the live auto-trader sets the account's stop loss and take profit.
  if (job.autoTrader->exitIndicatorType == "Stop/TP") {
    user->takeProfit = static_cast<float>(job.autoTrader->exitThresholds[0]);
    user->stopLoss = static_cast<float>(job.autoTrader->exitThresholds[1]);
  } else {
    user->takeProfit = 0;
    user->stopLoss = 0;
  }
  user->autoTrader = std::make_shared<SavedAutoTrader>(*job.autoTrader);
  user->speedMultiplier = static_cast<double>(job.speed);
  const size_t lev = static_cast<size_t>(job.leverageIndex);
  user->leverageIndex = job.leverageIndex;
  user->leverageString = TradeConstants::leverages[lev];
  user->priceLeverageFactor = user->accountEquity /
                              history[static_cast<size_t>(from)][bar::kClose] *
                              TradeConstants::leverageFloats[lev];
  user->savedIndicators.emplace();

  holder.currentDataPoint = holder.currentDataScrollPoint = from;
  holder.startIndex = holder.scrollLimit = DataHolder::StartIndexFor(minutes);
  user->liveIndex = from;
  user->tradeController.currentPrice = holder.dataPoints[static_cast<size_t>(from)];

  TriggerSeries series{&signals.entryTriggers, &signals.exitTriggers};
  series.sizing = job.sizing;
  PlayClock clock;
  for (;;) {
    ++result.frames;
    const int owed = clock.Tick(user->speedMultiplier);
    if (owed > 0) {
      const Advanced advanced = LiveFeed::Advance(holder, *user, owed, series, true);
      result.marginCalls += advanced.marginCalls;
      clock.Reset();
      // From here on no frame can step: nothing changes.
      if (!advanced.stepped) break;
    }
  }
  const auto replayed = std::chrono::steady_clock::now();

  result.firstBar = from;
  result.lastBar = holder.currentDataPoint;
  result.accountEquity = user->accountEquity;
  result.stopLoss = user->stopLoss;
  result.takeProfit = user->takeProfit;
  ReportOptions options = measured ? *measured : ReportOptions{};
  options.keepEquity = keep == Keep::kEverything || keep == Keep::kEquity;
  result.report = StrategyReport::Compute(*user, history, from, result.lastBar, options);
  result.report.marginCalls = result.marginCalls;
  if (keep == Keep::kEverything || keep == Keep::kTrades) {
    if (job.againstChance) {
      result.againstChance = stats::AgainstChanceOf(user->tradeController.closedTrades, history,
                                                    *user, from, result.lastBar);
    }
    result.closedTrades = std::move(user->tradeController.closedTrades);
    result.openTrades = std::move(user->tradeController.openTrades);
  }
  if (keep == Keep::kEverything) {
    result.barTimes.reserve(static_cast<size_t>(result.lastBar - from + 1));
    for (int k = from; k <= result.lastBar; ++k) {
      result.barTimes.push_back(history[static_cast<size_t>(k)][bar::kTime]);
    }
  }
  if (times) {
    times->replay += std::chrono::duration<double>(replayed - started).count();
    times->report += Seconds(replayed);
  }
  return result;
}

Result RunOnHistory(const Job& job, const PriceHistory& history, Keep keep) {
  return Guarded(job, PriceHistory(history), Source::kGiven, keep);
}

Result Run(const Job& job, Keep keep) {
  Result result;
  result.job = job;
  PriceHistory history;
  try {
    history = DataLoader::ReadUncompressedBinary(
        TradeConstants::ResourceName(job.instrumentIndex, job.timeFrameIndex),
        &ThreadHolder().closeData);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  return Guarded(job, std::move(history), Source::kLoaded, keep);
}

std::vector<Result> RunAll(const std::vector<Job>& jobs, int threads, Keep keep) {
  const size_t count = std::min(jobs.size(), static_cast<size_t>(std::max(1, threads)));
  std::vector<uintmax_t> bars(jobs.size());
  std::vector<size_t> order(jobs.size());
  std::vector<Result> results(jobs.size());
  std::atomic<size_t> toSize{0}, sized{0}, next{0};
  std::atomic<bool> ordered{false};
  // Every thread, the calling one too, first sizes the next job's history until none is left
  // (the sixty lookups of --all take a third of a millisecond on one thread). The last to finish
  // puts the jobs longest first, so that the last runs to start are the short ones and the
  // threads finish together instead of waiting on one long history taken late. Then each takes
  // the next job until none is left. A thread waits only for lookups that others have begun,
  // never for a thread that has not started. The pool's threads stay for the process's next
  // call, with what each keeps per thread.
  WorkerPool::Shared().Run(count, [&](size_t) {
    size_t mine = 0;
    for (size_t i = toSize++; i < jobs.size(); i = toSize++) {
      bars[i] = ExpectedBars(jobs[i]);
      ++mine;
    }
    // Only the thread whose lookups complete the count orders the jobs.
    if (mine > 0 && sized.fetch_add(mine, std::memory_order_acq_rel) + mine == jobs.size()) {
      for (size_t i = 0; i < jobs.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(),
                       [&bars](size_t a, size_t b) { return bars[a] > bars[b]; });
      ordered.store(true, std::memory_order_release);
    }
    while (!ordered.load(std::memory_order_acquire)) std::this_thread::yield();
    for (size_t i = next++; i < jobs.size(); i = next++) {
      results[order[i]] = Run(jobs[order[i]], keep);
    }
  });
  return results;
}

}  // namespace pipsim::replay
