#include "market/live_feed.h"

#include <algorithm>

#include "base/number_format.h"
#include "market/trade_constants.h"

namespace pipsim {

int PlayClock::Tick(double speedMultiplier) {
  advanceIncrement += static_cast<float>(speedMultiplier) * 0.1f;
  if (advanceIncrement > 1) return static_cast<int>(advanceIncrement);
  return 0;
}

bool LiveFeed::Advance(DataHolder& holder, TradingUser& user, int deltaX,
                       const TriggerSeries& signals, bool autoTrade) {
  const int bars = static_cast<int>(holder.dataPoints.size());
  const long long target = static_cast<long long>(holder.currentDataPoint) + deltaX;
  const bool inRange = target >= 1 && target < bars;
  if (inRange) {
    for (int step = 0; step < deltaX; ++step) {
      const int p = ++holder.currentDataPoint;
      user.tradeController.UpdateNewPrice(p, holder.dataPoints[static_cast<size_t>(p)]);
      user.liveIndex = p;
      if (autoTrade && signals.entryTriggers && signals.exitTriggers) {
        ApplyAutoTraderRules(user.tradeController, p, holder.closeData[static_cast<size_t>(p)],
                             signals);
      }
    }
  }
  holder.currentDataScrollPoint = holder.currentDataPoint;
  return inRange;
}

bool LiveFeed::EndOfData(const DataHolder& holder, float advanceIncrement) {
  const float bars = static_cast<float>(holder.closeData.size());
  return bars - advanceIncrement <= static_cast<float>(holder.currentDataPoint);
}

void LiveFeed::ApplyAutoTraderRules(TradeController& ledger, int p, double close,
                                    const TriggerSeries& signals) {
  const auto at = [p](const Series* s) {
    // A series shorter than the history (a damaged record) gives no signal past its end.
    return (s && p >= 0 && static_cast<size_t>(p) < s->size()) ? (*s)[static_cast<size_t>(p)] : 0.0;
  };
  const double entry = at(signals.entryTriggers);
  const double exit = at(signals.exitTriggers);
  const auto& open = ledger.openTrades;
  constexpr CloseReason kByAutoTrader = CloseReason::kAutoTrader;
  if (entry == 1 && open.empty()) {
    ledger.Buy(p, close, kByAutoTrader);
  } else if (entry == -1 && open.empty()) {
    ledger.Sell(p, close, kByAutoTrader);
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

MarginCheck MarginCheck::Run(TradingUser& user, const DataHolder& holder) {
  MarginCheck check;
  user.SumMargin();
  if (holder.closeData.empty()) return check;
  const int shown = LiveFeed::LastDrawnBar(holder);
  const double close = holder.closeData[static_cast<size_t>(shown)];
  check = Figures(user.accountEquity, user.tradeController.getUPL(close), user.accountMargin);
  if (check.marginLevel > 100 || check.marginLevel < 0) {
    check.marginCall = true;
    user.tradeController.CloseAllTrades(shown, close, CloseReason::kMarginCall);
  }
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

MarginCheck TimeJump::Frame(DataHolder& holder, TradingUser& user, int target,
                            const TriggerSeries& signals, bool autoTrade) {
  const MarginCheck check = MarginCheck::Run(user, holder);
  const int steps = StepsThisFrame(holder, target);
  if (steps > 0) LiveFeed::Advance(holder, user, steps, signals, autoTrade);
  return check;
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
