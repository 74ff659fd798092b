// A headless replay of an auto-trader over a whole price history, frame by frame as the trading
// screen plays it: each frame the play clock and the live steps it owes (ledger update, stop loss
// and take profit, the auto-trader's rules, the margin rule). Nothing is
// drawn, so the trades are exactly those the screen makes at the same speed. Runs on their own
// threads each have their own current account.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autotrader/strategy_report.h"
#include "autotrader/trigger_builder.h"
#include "market/data_holder.h"
#include "market/order_ticket.h"
#include "market/price_bar.h"
#include "market/saved_auto_trader.h"
#include "market/trade.h"
#include "stats/against_chance.h"

namespace pipsim::replay {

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
  // How big each of the auto-trader's entries is: absent, the whole equity as the Buy and Sell
  // buttons take it; else lots, or a share of the equity risked at the stop loss.
  std::optional<OrderSize> sizing;
  // Whether a run that keeps its trades also tests them against chance (Result::againstChance):
  // the backtest reports it; a search, whose best runs show their trades and curves alone, does
  // not ask for it.
  bool againstChance = true;
};

// "risk 1% of equity at the stop", "0.5 lots": a sizing rule as the reports name it.
std::string SizingText(const OrderSize& sizing);
// Why `autoTrader`'s entries cannot be sized by `sizing` ("" when they can): the risk of a trade
// is the money lost at its stop loss, so sizing by risk needs an exit that sets one.
std::string WhyNotSized(const SavedAutoTrader& autoTrader, const std::optional<OrderSize>& sizing);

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
  // For a walk-forward's chained out-of-sample record: the points of the equity curve (and of
  // barTimes) where each window after the first begins.
  std::vector<size_t> windowStarts;
  StrategyReport report;
  // The closed trades against chance, random entries over the replayed bars (a backtest has drawn
  // them all); made for runs that keep their trades.
  std::optional<stats::AgainstChance> againstChance;
};

// What a run keeps besides the figures of its report: its trades (for trade lists and the JSON),
// and the curves that charts draw (the equity at every bar, StrategyReport::equity, and the
// bars' time stamps). A search over many choices keeps the figures and the equity curve alone
// (kEquity), which its statistics of luck and overfitting read and drop once the run is summed.
enum class Keep { kEverything, kTrades, kFigures, kEquity };

// Seconds spent in the parts of replays, summed over many by whoever passes it in.
struct ReplayTimes {
  double signals = 0;  // indicator and trigger series
  double replay = 0;   // the frames of the live feed
  double report = 0;   // the strategy report
};

// Bars the live feed takes per step at `speed` (100 at 1000).
int BarsPerStep(float speed);

// A history as reports name it: "EURUSD 1 hour". RunLabel names the one a job replays.
std::string HistoryLabel(int instrumentIndex, int timeFrameIndex);
std::string RunLabel(const Job& job);

// One run on the calling thread: loads the history of the job's instrument and timeframe from
// the resource folders (DataLoader) and replays it. Never throws; problems land in `error`.
Result Run(const Job& job, Keep keep = Keep::kEverything);
// The same over bars already in memory.
Result RunOnHistory(const Job& job, const PriceHistory& history, Keep keep = Keep::kEverything);

// The bars a job replays in a history of `bars` bars: the live index it starts at and the last
// bar the feed may reach. Absent, with the reason in `error`, when they are not a range of it or
// the job's instrument, timeframe, difficulty or leverage is outside the catalogue.
struct BarRange {
  int from = 0;
  int to = 0;
};
std::optional<BarRange> ReplayRange(const Job& job, int bars, std::string& error);

// The replay itself, for callers that prepare its inputs once for many runs (the optimiser):
// `history` is the whole history, `signals` the auto-trader's signals computed over it, and
// `holder` holds the history's bars 0 .. range.to (the feed stops where its next step would pass
// them) with their closes. Only the bars from range.from on are read, so a holder may be reused
// from run to run; its positions are set here. The job's auto-trader must be set and the range
// one that ReplayRange gave. `measured`, when given, holds what the report may take instead of
// measuring it from the history again: its clock and its closes (its keepEquity is ignored).
Result ReplayPrepared(const Job& job, const PriceHistory& history, DataHolder& holder,
                      const TriggerBuilder::Signals& signals, const BarRange& range, Keep keep,
                      ReplayTimes* times = nullptr, const ReportOptions* measured = nullptr);

// Every job, `threads` at a time (at least 1): on the calling thread and on threads of the
// process's WorkerPool, which stay for the next call with the buffers each keeps. Results in job
// order. The longest histories start first, so that no long run is left to finish alone at the
// end.
std::vector<Result> RunAll(const std::vector<Job>& jobs, int threads,
                           Keep keep = Keep::kEverything);

}  // namespace pipsim::replay
