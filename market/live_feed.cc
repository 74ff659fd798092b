#include "market/live_feed.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/number_format.h"
#include "market/order_book.h"
#include "market/trade_constants.h"
#include "market/trade_management.h"

namespace pipsim {

int PlayClock::Tick(double speedMultiplier) {
  advanceIncrement += static_cast<float>(speedMultiplier) * 0.1f;
  if (advanceIncrement > 1) return static_cast<int>(advanceIncrement);
  return 0;
}

Advanced LiveFeed::Advance(DataHolder& holder, TradingUser& user, int deltaX,
                           const TriggerSeries& signals, bool autoTrade) {
  Advanced advanced;
  const int bars = static_cast<int>(holder.dataPoints.size());
  const long long target = static_cast<long long>(holder.currentDataPoint) + deltaX;
  advanced.stepped = target >= 1 && target < bars;
  if (advanced.stepped) {
    const bool trades = autoTrade && signals.entryTriggers && signals.exitTriggers;
    TradeController& ledger = user.tradeController;
    const double scale =
        TradeConstants::instrumentScales.at(static_cast<size_t>(user.instrumentIndex));
    // Trailing distances come only from the player or from a pending order's fill, so a ledger
    // with neither pending orders nor trailing stops keeps both empty for the whole call, and its
    // steps skip the desk's rules.
    const auto steps = [&](auto desk) {
      for (int step = 0; step < deltaX; ++step) {
        const int p = ++holder.currentDataPoint;
        const PriceBar& bar = holder.dataPoints[static_cast<size_t>(p)];
        const double close = holder.closeData[static_cast<size_t>(p)];
        if constexpr (desk) {
          if (!ledger.trailingPips.empty()) {
            TradeDesk::FollowTrailingStops(ledger, holder.closeData[static_cast<size_t>(p - 1)],
                                           scale);
          }
        }
        ledger.UpdateNewPrice(p, bar);
        if constexpr (desk) {
          if (!ledger.pendingOrders.empty()) OrderBook::Step(user, p, bar);
        }
        user.liveIndex = p;
        if (trades) ApplyAutoTraderRules(user, p, close, signals);
        if (MarginCheck::Apply(user, p, close)) ++advanced.marginCalls;
      }
    };
    if (ledger.pendingOrders.empty() && ledger.trailingPips.empty()) {
      steps(std::false_type{});
    } else {
      steps(std::true_type{});
    }
  }
  holder.currentDataScrollPoint = holder.currentDataPoint;
  return advanced;
}

bool LiveFeed::EndOfData(const DataHolder& holder, float advanceIncrement) {
  const float bars = static_cast<float>(holder.closeData.size());
  return bars - advanceIncrement <= static_cast<float>(holder.currentDataPoint);
}

namespace {

// An auto-trader's entry of the size `sizing` gives, with the account's stop loss and take
// profit, at bar p's close and the spread of the bar last fed to the ledger.
void EnterSized(TradingUser& user, int p, double close, float direction, const OrderSize& sizing) {
  MarketQuote quote{p, close, 0, 0};
  if (const auto& fed = user.tradeController.currentPrice) {
    quote.spread = (*fed)[bar::kSpread];
    quote.time = (*fed)[bar::kTime];
  }
  OrderRequest order;
  order.direction = direction;
  order.size = sizing;
  order.stopLoss = Level::AccountPips(user.stopLoss);
  order.takeProfit = Level::AccountPips(user.takeProfit);
  OrderTicket::Send(user, order, quote);
}

}  // namespace

void LiveFeed::ApplyAutoTraderRules(TradingUser& user, int p, double close,
                                    const TriggerSeries& signals) {
  TradeController& ledger = user.tradeController;
  const auto at = [p](const Series* s) {
    // A series shorter than the history (a damaged record) gives no signal past its end.
    return (s && p >= 0 && static_cast<size_t>(p) < s->size()) ? (*s)[static_cast<size_t>(p)] : 0.0;
  };
  const double entry = at(signals.entryTriggers);
  const double exit = at(signals.exitTriggers);
  const auto& open = ledger.openTrades;
  constexpr CloseReason kByAutoTrader = CloseReason::kAutoTrader;
  if (entry == 1 && open.empty()) {
    if (signals.sizing) {
      EnterSized(user, p, close, 1, *signals.sizing);
    } else {
      ledger.Buy(p, close, kByAutoTrader);
    }
  } else if (entry == -1 && open.empty()) {
    if (signals.sizing) {
      EnterSized(user, p, close, -1, *signals.sizing);
    } else {
      ledger.Sell(p, close, kByAutoTrader);
    }
  } else if (exit == -1 && open.size() == 1 && open[0].direction == -1) {
    ledger.Buy(p, close, kByAutoTrader);
  } else if (exit == 1 && open.size() == 1 && open[0].direction == 1) {
    ledger.Sell(p, close, kByAutoTrader);
  }
}

int LiveFeed::LastDrawnBar(const DataHolder& holder) {
  const int last = static_cast<int>(holder.closeData.size()) - 1;
  return std::clamp(holder.currentDataPoint - 1, 0, std::max(0, last));
}

MarginCheck MarginCheck::Figures(double balance, double unrealised, double usedMargin) {
  MarginCheck check;
  check.equity = RoundHalfEven(balance + unrealised, 1);
  check.marginLevel =
      RoundHalfEven(usedMargin / (check.equity * TradeConstants::kMarginDivisor) * 100, 2);
  return check;
}

namespace {

// Whether the open trades of `user` (the current account) are surely far from a margin call at
// `close`: the rounding the player's figures apply, which is most of the rule's cost at every
// step, moves the equity by at most 0.05 and the level by at most 0.005, so with an equity above
// 1 and a level below 99 before rounding neither edge can be crossed. The equity is bounded from
// below without a division per trade: the sum of the trades' moves times the scale's inverse,
// where the ledger divides each move by the scale, less a slack that covers the few units in the
// last place by which the two differ many times over. The used margin is summed in the same pass
// and stored as SumMargin stores it.
bool SurelyFar(TradingUser& user, double close) {
  double margin = 0, moves = 0, size = 0;
  for (const Trade& t : user.tradeController.openTrades) {
    margin += t.usedMargin;
    const double move = t.pipScale * (t.IsSell() ? t.entryPrice - close : close - t.entryPrice);
    moves += move;
    size += std::fabs(move);
  }
  user.accountMargin = margin;
  const double perScale =
      1 / TradeConstants::instrumentScales.at(static_cast<size_t>(user.instrumentIndex));
  const double balance = user.accountEquity;
  const double slack = 1e-9 * (std::fabs(balance) + size * perScale) + 1e-9;
  const double lowest = balance + moves * perScale - slack;
  return margin >= 0 && lowest > 1 &&
         margin < 0.99 * (lowest - 0.1) * TradeConstants::kMarginDivisor;
}

}  // namespace

bool MarginCheck::Apply(TradingUser& user, int index, double close) {
  TradeController& ledger = user.tradeController;
  // The used margin is refreshed at every step, also with nothing open: the next order's margin
  // test reads it.
  if (ledger.openTrades.empty()) {
    user.accountMargin = 0;
    return false;
  }
  // The ledger's arithmetic reads the current account, so the bound holds only for it.
  if (TradingUser::currentUser.get() == &user && SurelyFar(user, close)) return false;
  user.SumMargin();
  const MarginCheck figures = Figures(user.accountEquity, ledger.getUPL(close), user.accountMargin);
  if (!(figures.marginLevel > 100 || figures.marginLevel < 0)) return false;
  ledger.CloseAllTrades(index, close, CloseReason::kMarginCall);
  return true;
}

MarginCheck MarginCheck::Judge(TradingUser& user, int index, double close) {
  // The figures are those before the rule closes anything.
  user.SumMargin();
  const TradeController& ledger = user.tradeController;
  MarginCheck check = Figures(
      user.accountEquity, ledger.openTrades.empty() ? 0 : ledger.getUPL(close), user.accountMargin);
  check.marginCall = Apply(user, index, close);
  return check;
}

int TimeJump::BarsPerFrame() {
  PlayClock clock;
  return std::max(1, clock.Tick(kTopSpeed));
}

int TimeJump::StepsThisFrame(const DataHolder& holder, int target) {
  const int last = static_cast<int>(holder.dataPoints.size()) - 1;
  const long long owed = static_cast<long long>(std::min(target, last)) - holder.currentDataPoint;
  return owed > 0 ? static_cast<int>(std::min<long long>(owed, BarsPerFrame())) : 0;
}

Advanced TimeJump::Frame(DataHolder& holder, TradingUser& user, int target,
                         const TriggerSeries& signals, bool autoTrade) {
  const int steps = StepsThisFrame(holder, target);
  if (steps <= 0) return {};
  return LiveFeed::Advance(holder, user, steps, signals, autoTrade);
}

int TimeJump::Run(DataHolder& holder, TradingUser& user, int target, const TriggerSeries& signals,
                  bool autoTrade) {
  int frames = 0;
  while (StepsThisFrame(holder, target) > 0) {
    Frame(holder, user, target, signals, autoTrade);
    ++frames;
  }
  return frames;
}

}  // namespace pipsim
