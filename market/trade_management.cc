#include "market/trade_management.h"

#include <algorithm>
#include <cmath>

#include "market/trade_constants.h"

namespace pipsim {
namespace {

DeskResult NoTrade() {
  return {Refusal::kNoSuchTrade, "The trade is no longer open"};
}

int ExitIndex(const Trade& t, const MarketQuote& quote) {
  return std::max(quote.index, t.entryIndex);
}

DeskResult MoveLevel(TradingUser& user, size_t position, double level, bool stop,
                     const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  Trade& t = ledger.openTrades[position];
  const DeskResult check = OrderTicket::CheckLevel(std::isnan(level) ? -1 : level, stop,
                                                   t.direction, quote.price, user.instrumentIndex);
  if (!check.ok()) return check;
  (stop ? t.stopLoss : t.takeProfit) = level;
  return {};
}

}  // namespace

DeskResult TradeDesk::Gone(const TradeController& ledger, const Trade& shown,
                           const MarketQuote& quote) {
  for (auto t = ledger.closedTrades.rbegin(); t != ledger.closedTrades.rend(); ++t) {
    // Closes made past the quote's bar sit at the end, among at most closes made at it.
    if (t->exitIndex < quote.index) break;
    if (t->exitIndex == quote.index) continue;
    if (t->SameEntryAs(shown)) return {Refusal::kTooLate, ""};
  }
  return NoTrade();
}

std::optional<size_t> TradeDesk::Find(const TradeController& ledger, const Trade& shown) {
  for (size_t i = 0; i < ledger.openTrades.size(); ++i) {
    if (ledger.openTrades[i].SameEntryAs(shown)) return i;
  }
  return std::nullopt;
}

DeskResult TradeDesk::Close(TradingUser& user, size_t position, const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  ledger.CloseAt(position, ExitIndex(ledger.openTrades[position], quote), quote.price,
                 CloseReason::kManual);
  return {};
}

int TradeDesk::CloseAll(TradingUser& user, const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  const int count = static_cast<int>(ledger.openTrades.size());
  while (!ledger.openTrades.empty()) {
    ledger.CloseAt(0, ExitIndex(ledger.openTrades[0], quote), quote.price, CloseReason::kManual);
  }
  return count;
}

DeskResult TradeDesk::ClosePart(TradingUser& user, size_t position, double units,
                                const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  Trade& rest = ledger.openTrades[position];
  const double whole = rest.Units();
  if (!std::isfinite(units) || !(units > 0) || !(units < whole)) {
    return {Refusal::kBadShare, "Close a part between nothing and the whole trade"};
  }
  const double share = units / whole;
  Trade part = rest;
  part.pipScale = rest.pipScale * share;
  part.usedMargin = rest.usedMargin * share;
  // The rest keeps what the part does not take, so the two add up to the trade exactly.
  rest.pipScale -= part.pipScale;
  rest.usedMargin -= part.usedMargin;
  part.Close(ExitIndex(part, quote), quote.price);
  ledger.RecordClosed(part, CloseReason::kPartial, ledger.TrailingPipsOf(position));
  return {};
}

DeskResult TradeDesk::CloseShare(TradingUser& user, size_t position, double share,
                                 const MarketQuote& quote) {
  const TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  return ClosePart(user, position, share * ledger.openTrades[position].Units(), quote);
}

DeskResult TradeDesk::MoveStopLoss(TradingUser& user, size_t position, double level,
                                   const MarketQuote& quote) {
  return MoveLevel(user, position, level, true, quote);
}

DeskResult TradeDesk::MoveTakeProfit(TradingUser& user, size_t position, double level,
                                     const MarketQuote& quote) {
  return MoveLevel(user, position, level, false, quote);
}

DeskResult TradeDesk::BreakEven(TradingUser& user, size_t position, const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  Trade& t = ledger.openTrades[position];
  const bool sell = t.IsSell();
  if (sell ? !(quote.price < t.entryPrice) : !(quote.price > t.entryPrice)) {
    return {Refusal::kBreakEvenLoss, "Break-even needs the trade in profit"};
  }
  if (t.stopLoss != 0 && (sell ? t.stopLoss <= t.entryPrice : t.stopLoss >= t.entryPrice)) {
    return {Refusal::kBreakEvenNoGain, "The stop is already at or past break-even"};
  }
  t.stopLoss = t.entryPrice;
  return {};
}

DeskResult TradeDesk::Trail(TradingUser& user, size_t position, double pips,
                            const MarketQuote& quote) {
  TradeController& ledger = user.tradeController;
  if (position >= ledger.openTrades.size()) return NoTrade();
  if (!std::isfinite(pips) || pips < 0) {
    return {Refusal::kBadTrailing, "A trailing stop needs a distance above zero pips"};
  }
  const double scale =
      TradeConstants::instrumentScales.at(static_cast<size_t>(user.instrumentIndex));
  Trade& t = ledger.openTrades[position];
  if (pips > 0) {
    const double level = t.IsSell() ? quote.price + scale * pips : quote.price - scale * pips;
    if (!(level > 0)) {
      return {Refusal::kBadTrailing, "The trailing distance reaches below zero"};
    }
    if (t.stopLoss == 0 || (t.IsSell() ? level < t.stopLoss : level > t.stopLoss)) {
      t.stopLoss = level;
    }
  }
  ledger.SetTrailingPips(position, pips);
  return {};
}

void TradeDesk::FollowTrailingStops(TradeController& ledger, double close, double instrumentScale) {
  const size_t n = std::min(ledger.trailingPips.size(), ledger.openTrades.size());
  for (size_t i = 0; i < n; ++i) {
    const double pips = ledger.trailingPips[i];
    if (pips == 0) continue;
    Trade& t = ledger.openTrades[i];
    if (t.IsSell()) {
      const double level = close + instrumentScale * pips;
      if (t.stopLoss == 0 || level < t.stopLoss) t.stopLoss = level;
    } else {
      const double level = close - instrumentScale * pips;
      if (level > t.stopLoss && level > 0) t.stopLoss = level;
    }
  }
}

StackRisk TradeDesk::Stack(const std::vector<Trade>& open, double entryPrice) {
  StackRisk stack;
  for (const Trade& t : open) {
    if (t.entryPrice != entryPrice) continue;
    ++stack.trades;
    stack.units += t.Units();
    if (t.stopLoss == 0) {
      ++stack.withoutStop;
    } else {
      stack.atStops += t.getUPL(t.stopLoss);
    }
  }
  return stack;
}

double TradeDesk::MoneyAt(const std::vector<Trade>& open, double entryPrice, double level) {
  double sum = 0;
  for (const Trade& t : open) {
    if (t.entryPrice == entryPrice) sum += t.getUPL(level);
  }
  return sum;
}

}  // namespace pipsim
