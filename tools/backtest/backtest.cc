#include "tools/backtest/backtest.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "autotrader/trigger_builder.h"
#include "market/data_holder.h"
#include "market/data_loader.h"
#include "market/live_feed.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"

namespace pipsim::backtest {
namespace {

// Makes `user` the current account of this thread for the scope, then restores the previous one.
class CurrentAccount {
 public:
  explicit CurrentAccount(std::shared_ptr<TradingUser> user)
      : previous_(std::move(TradingUser::currentUser)) {
    TradingUser::currentUser = std::move(user);
  }
  ~CurrentAccount() { TradingUser::currentUser = std::move(previous_); }
  CurrentAccount(const CurrentAccount&) = delete;
  CurrentAccount& operator=(const CurrentAccount&) = delete;

 private:
  std::shared_ptr<TradingUser> previous_;
};

std::string RunName(const Job& job) {
  return TradeConstants::availableInstrumentLabels.at(static_cast<size_t>(job.instrumentIndex)) +
         " " + TradeConstants::timeFramePrefixes.at(static_cast<size_t>(job.timeFrameIndex));
}

// The replay over `history`, which the feed's holder takes over when it needs all of it.
Result Replay(const Job& job, PriceHistory&& owned) {
  const PriceHistory& history = owned;
  Result result;
  result.job = job;
  const int bars = static_cast<int>(history.size());
  result.barsInHistory = bars;
  if (!job.autoTrader) {
    result.error = "no auto-trader was given";
    return result;
  }
  if (job.instrumentIndex < 0 || job.instrumentIndex >= TradeConstants::InstrumentCount() ||
      job.timeFrameIndex < 0 || job.timeFrameIndex >= TradeConstants::TimeFrameCount() ||
      job.difficultyIndex < 0 || job.difficultyIndex >= TradeConstants::DifficultyCount() ||
      job.leverageIndex < 0 || job.leverageIndex >= TradeConstants::LeverageCount()) {
    result.error = "an instrument, timeframe, difficulty or leverage outside the catalogue";
    return result;
  }
  const int minutes = TradeConstants::timeFrameInts[static_cast<size_t>(job.timeFrameIndex)];
  const int start = DataHolder::StartIndexFor(minutes);
  const int from = job.fromBar.value_or(start);
  const int to = job.toBar.value_or(bars - 1);
  if (bars == 0 || from < 0 || to >= bars || from > to) {
    result.error = "bars " + std::to_string(from) + " to " + std::to_string(to) +
                   " are not a range of the " + RunName(job) + " history, which " +
                   (bars == 0 ? "holds no bar" : "has bars 0 to " + std::to_string(bars - 1));
    return result;
  }

  auto user = std::make_shared<TradingUser>(job.instrumentIndex, job.deposit, job.difficultyIndex,
                                            job.timeFrameIndex);
  const CurrentAccount scope(user);

  // The auto-trader's signals over the whole history, as the screen computes them when it opens.
  std::optional<TriggerBuilder::Signals> signals = TriggerBuilder::Build(*job.autoTrader, history);
  if (!signals) {
    result.error = "the auto-trader \"" + job.autoTrader->dropdownLabel +
                   "\" has an indicator or kind that cannot be computed";
    return result;
  }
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

  // The feed sees the history up to `to`; the signals were computed over all of it, and each
  // bar's signal depends only on that bar and the one before.
  const bool whole = to == bars - 1;
  DataHolder holder(
      whole ? std::move(owned) : PriceHistory(history.begin(), history.begin() + to + 1), from,
      start);
  const PriceHistory& all = whole ? holder.dataPoints : history;
  user->liveIndex = from;
  user->tradeController.currentPrice = holder.dataPoints[static_cast<size_t>(from)];

  const TriggerSeries series{&signals->entryTriggers, &signals->exitTriggers};
  PlayClock clock;
  for (;;) {
    ++result.frames;
    if (MarginCheck::Run(*user, holder).marginCall) {
      ++result.marginCalls;
    }
    const int owed = clock.Tick(user->speedMultiplier);
    if (owed > 0) {
      const bool stepped = LiveFeed::Advance(holder, *user, owed, series, true);
      clock.Reset();
      // From here on every frame repeats the same margin check at the same bar: nothing changes.
      if (!stepped) break;
    }
  }

  result.firstBar = from;
  result.lastBar = holder.currentDataPoint;
  result.closedTrades = user->tradeController.closedTrades;
  result.openTrades = user->tradeController.openTrades;
  result.accountEquity = user->accountEquity;
  result.stopLoss = user->stopLoss;
  result.takeProfit = user->takeProfit;
  result.report = StrategyReport::Compute(*user, all, from, result.lastBar);
  result.report.marginCalls = result.marginCalls;
  result.barTimes.reserve(static_cast<size_t>(result.lastBar - from + 1));
  for (int k = from; k <= result.lastBar; ++k) {
    result.barTimes.push_back(all[static_cast<size_t>(k)][bar::kTime]);
  }
  return result;
}

// Replay, with whatever escapes it (memory, a catalogue lookup) turned into the run's error.
Result Guarded(const Job& job, PriceHistory&& history) {
  try {
    return Replay(job, std::move(history));
  } catch (const std::exception& e) {
    Result result;
    result.job = job;
    result.error = e.what();
    return result;
  }
}

}  // namespace

int BarsPerStep(float speed) {
  PlayClock clock;
  for (int frame = 0; frame < 1000; ++frame) {
    if (const int owed = clock.Tick(static_cast<double>(speed)); owed > 0) return owed;
  }
  return 0;
}

Result RunOnHistory(const Job& job, const PriceHistory& history) {
  return Guarded(job, PriceHistory(history));
}

Result Run(const Job& job) {
  Result result;
  result.job = job;
  PriceHistory history;
  try {
    history = DataLoader::ReadUncompressedBinary(
        TradeConstants::ResourceName(job.instrumentIndex, job.timeFrameIndex));
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  return Guarded(job, std::move(history));
}

std::vector<Result> RunAll(const std::vector<Job>& jobs, int threads) {
  std::vector<Result> results(jobs.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) results[i] = Run(jobs[i]);
  };
  const size_t count = std::min(jobs.size(), static_cast<size_t>(std::max(1, threads)));
  std::vector<std::jthread> pool;
  for (size_t t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();      // the calling thread takes its share
  pool.clear();  // joins: every result is written before it is handed back
  return results;
}

}  // namespace pipsim::backtest
