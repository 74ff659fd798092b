// A headless replay of an auto-trader over a whole price history, frame by frame as the trading
// screen plays it: each frame the margin check at the live bar, then the play clock and the live
// steps it owes (ledger update, stop loss and take profit, the auto-trader's rules). Nothing is
// drawn, so the trades are exactly those the screen makes at the same speed. Runs on their own
// threads each have their own current account.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autotrader/strategy_report.h"
#include "market/price_bar.h"
#include "market/saved_auto_trader.h"
#include "market/trade.h"

namespace pipsim::backtest {

struct Job {
  std::shared_ptr<const SavedAutoTrader> autoTrader;
  std::string autoTraderName;  // how the caller chose it: "preset 3", "saved 0"
  int instrumentIndex = 5;
  int timeFrameIndex = 2;
  int difficultyIndex = 0;
  float deposit = 10000;
  int leverageIndex = 0;
  float speed = 1000;  // one of the speed menu's values
  // Bars to replay: from the live index `fromBar` (default: the timeframe's start index) until
  // the feed can go no further in a history that ends at `toBar` (default: its last bar).
  std::optional<int> fromBar;
  std::optional<int> toBar;
};

struct Result {
  Job job;
  // Why the run could not be made (missing history, an impossible range, an auto-trader whose
  // signals cannot be built); everything below is empty then.
  std::optional<std::string> error;

  int barsInHistory = 0;
  int firstBar = 0;  // the live index the replay started at
  int lastBar = 0;   // the live index where the feed stopped
  long long frames = 0;
  int marginCalls = 0;
  std::vector<Trade> closedTrades;  // in closing order
  std::vector<Trade> openTrades;    // still open when the feed stopped
  double accountEquity = 0;         // realised
  float stopLoss = 0;               // the account's settings the auto-trader left
  float takeProfit = 0;
  std::vector<double> barTimes;  // time stamps of bars firstBar .. lastBar (for charts)
  StrategyReport report;
};

// Bars the live feed takes per step at `speed` (100 at 1000).
int BarsPerStep(float speed);

// One run on the calling thread: loads the history of the job's instrument and timeframe from
// the resource folders (DataLoader) and replays it. Never throws; problems land in `error`.
Result Run(const Job& job);
// The same over bars already in memory.
Result RunOnHistory(const Job& job, const PriceHistory& history);

// Every job, `threads` at a time (at least 1), each on a thread of its own; results in job order.
std::vector<Result> RunAll(const std::vector<Job>& jobs, int threads);

}  // namespace pipsim::backtest
