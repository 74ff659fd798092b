// The replay rules the trading screen runs each frame, kept free of any screen so that a headless
// backtest makes exactly the trades the screen would: the play clock, the all-or-nothing live
// steps with their stop-loss, take-profit, auto-trader and margin rules, and the end-of-data test.
#pragma once

#include <optional>

#include "market/data_holder.h"
#include "market/order_ticket.h"
#include "market/price_bar.h"
#include "market/trading_user.h"

namespace pipsim {

// Bars owed to the live feed, grown in single precision by speed * 0.1 per playing frame.
struct PlayClock {
  float advanceIncrement = 0;

  // One playing frame: returns the number of bars to advance now (0 while the accumulator is not
  // yet strictly above 1). The caller advances, then calls Reset(); the fraction is dropped.
  int Tick(double speedMultiplier);
  void Reset() { advanceIncrement = 0; }
};

// The signals of an active auto-trader, one value per bar (1, -1 or 0), and how it sizes the
// trades it enters.
struct TriggerSeries {
  const Series* entryTriggers = nullptr;
  const Series* exitTriggers = nullptr;
  // Absent: every entry takes the whole equity, as the Buy and Sell buttons do. Otherwise entries
  // are sized as the order ticket sizes a market order (OrderTicket::Send) with the account's
  // stop loss and take profit, e.g. OrderSize::RiskPercent(1) or OrderSize::Lots(0.1); an entry
  // sized by risk needs the account's stop loss, and without one no trade is entered.
  std::optional<OrderSize> sizing = std::nullopt;
};

// What one call of LiveFeed::Advance did.
struct Advanced {
  bool stepped = false;  // false: the target lay outside the history and nothing moved
  int marginCalls = 0;   // steps whose margin rule closed every open trade
};

struct LiveFeed {
  // Moves the live index `deltaX` bars forward, all or nothing: when the target lies outside
  // 1 .. bars - 1 no step is taken. Each step to bar p runs the market's rules in this order, so
  // that every rule of a bar acts on that bar and on the trades open at that moment:
  //   1. trailing stops follow the close of bar p - 1 (TradeDesk::FollowTrailingStops): a stop
  //      follows each stepped bar's close from the next bar on;
  //   2. bar p goes to the ledger (TradeController::UpdateNewPrice): the stops and targets of the
  //      trades open before it;
  //   3. pending orders expire, fill or are refused on bar p (OrderBook::Step); a trade filled
  //      there meets its own stop and target on the same bar;
  //   4. the account's live index becomes p;
  //   5. with `autoTrade` and signals, the auto-trader rules at bar p's close;
  //   6. the margin at bar p's close (MarginCheck::Apply, the rule of MarginCheck::Judge).
  // Afterwards the scroll position is back on the live index.
  static Advanced Advance(DataHolder& holder, TradingUser& user, int deltaX,
                          const TriggerSeries& signals, bool autoTrade);

  // True when the next call of Advance cannot take its steps: the number of bars, in single
  // precision, minus the accumulator reaches the live index.
  static bool EndOfData(const DataHolder& holder, float advanceIncrement);

  // The auto-trader's rules at bar p for `user` (the current account), first match wins: entry 1
  // with no open trade buys, entry -1 with none sells, exit -1 with exactly one open sell buys
  // (closing it), exit 1 with exactly one open buy sells (closing it). Entries are sized by the
  // signals' sizing and pay the spread of the bar last fed to the ledger. The order results are
  // ignored; a trade closed here records CloseReason::kAutoTrader.
  static void ApplyAutoTraderRules(TradingUser& user, int p, double close,
                                   const TriggerSeries& signals);

  // The right-most bar the chart draws at the live edge: the one before the live index (bar 0
  // for a holder whose live index is 0). Manual orders trade at it, and every figure the player
  // reads (equity, margin level, UPL, spread) is taken from it.
  static int LastDrawnBar(const DataHolder& holder);
};

// Equity, margin level and the margin call. The call is a rule of the market, like a stop loss:
// it judges the bar being stepped, at that bar's close, after the bar's stops, targets and
// auto-trader orders. What the player reads of it (the figures, the message, the closed trades)
// waits until the chart has drawn that bar.
struct MarginCheck {
  double equity = 0;        // realised equity + unrealised profit, rounded to 1 decimal
  double marginLevel = 0;   // percent, rounded to 2 decimals
  bool marginCall = false;  // the level left 0 .. 100 and every open trade was closed

  // The margin rule at bar `index` with close `close`: refreshes the account's used margin,
  // computes the figures at that close and, when the level is above 100 or below 0, closes every
  // open trade there (CloseReason::kMarginCall).
  static MarginCheck Judge(TradingUser& user, int index, double close);
  // Judge's rule alone, as each live step runs it: the same margin refresh and the same call,
  // without the figures the player reads. True when it made the call.
  static bool Apply(TradingUser& user, int index, double close);
  // The equity and margin level of a balance, the open trades' unrealised profit and the margin
  // they use, rounded as the player reads them (no margin call is made).
  static MarginCheck Figures(double balance, double unrealised, double usedMargin);
};

// Going forward to a chosen bar as playing there at the top speed would: frame after frame as many
// live steps as the play clock gives at the top speed (100), the last frame only the steps still
// owed. Every step is a live step of Advance, with its stops, targets, auto-trader and margin
// rules, so the account ends as playing at the top speed would leave it at that bar.
struct TimeJump {
  static constexpr double kTopSpeed = 1000;
  // The bars one frame at the top speed advances.
  static int BarsPerFrame();
  // This frame's steps towards `target`: up to BarsPerFrame, 0 at or past it.
  static int StepsThisFrame(const DataHolder& holder, int target);
  // One frame's steps towards `target`.
  static Advanced Frame(DataHolder& holder, TradingUser& user, int target,
                        const TriggerSeries& signals, bool autoTrade);
  // Every frame until the live index is at `target` (or the history ends); the number of frames.
  // A target at or behind the live index does nothing: the past of a game stays as it was played.
  static int Run(DataHolder& holder, TradingUser& user, int target, const TriggerSeries& signals,
                 bool autoTrade);
};

}  // namespace pipsim
