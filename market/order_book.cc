#include "market/order_book.h"

#include <tuple>

#include <algorithm>

#include "base/log.h"
#include "market/trade_constants.h"

namespace pipsim {
namespace {

PendingOrder* FindOrder(TradeController& ledger, int id) {
  for (PendingOrder& o : ledger.pendingOrders) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

// Why order `id` cannot be acted on at bar `index`: too late when it left the book after that
// bar (on the live bar), else unknown.
DeskResult Gone(const TradeController& ledger, int id, int index) {
  for (auto e = ledger.orderEvents.rbegin(); e != ledger.orderEvents.rend(); ++e) {
    if (e->order.id == id && e->index > index) return {Refusal::kTooLate, ""};
  }
  return {Refusal::kNoSuchOrder, "The order is no longer pending"};
}

bool OppositeOpen(const TradeController& ledger, float direction) {
  return std::any_of(ledger.openTrades.begin(), ledger.openTrades.end(),
                     [direction](const Trade& t) { return t.direction == -direction; });
}

void Leave(TradeController& ledger, const PendingOrder& order, OrderOutcome outcome, int p,
           double price = 0) {
  ledger.orderEvents.push_back({outcome, p, price, order});
  Log::Write(OrderName(order.direction, order.type) + " " + std::to_string(order.id) + " " +
             std::string(OrderOutcomeName(outcome)));
}

}  // namespace

void OrderBook::Step(TradingUser& user, int p, const PriceBar& bar) {
  TradeController& ledger = user.tradeController;
  if (ledger.pendingOrders.empty()) return;
  const double spread = user.difficultyIndex == 1 ? bar[bar::kSpread] : 0;
  // The orders that stay are compacted in place; filling one touches only the trades.
  std::vector<PendingOrder>& book = ledger.pendingOrders;
  size_t kept = 0;
  for (size_t i = 0; i < book.size(); ++i) {
    const bool expired = book[i].expiry && bar[bar::kTime] >= *book[i].expiry;
    const std::optional<double> fill = expired ? std::nullopt : FillPrice(book[i], bar);
    if (!expired && !fill) {
      if (kept != i) book[kept] = book[i];
      ++kept;
      continue;
    }
    const PendingOrder order = book[i];
    if (expired) {
      Leave(ledger, order, OrderOutcome::kExpired, p);
      continue;
    }
    if (OppositeOpen(ledger, order.direction)) {
      Leave(ledger, order, OrderOutcome::kOppositeOpen, p);
      continue;
    }
    const bool sell = order.IsSell();
    const double entry = sell ? *fill - spread : *fill + spread;
    Trade trade = Trade::Sized(user, p, entry, order.direction, order.units);
    trade.stopLoss = order.stopLoss;
    trade.takeProfit = order.takeProfit;
    if (OrderTicket::MarginWith(user, *fill, trade.usedMargin).refused) {
      Leave(ledger, order, OrderOutcome::kNoMargin, p);
      continue;
    }
    ledger.Open(trade, order.trailingPips);
    Leave(ledger, order, OrderOutcome::kFilled, p, entry);

    // The fill's own bar. Whether the bar's low or high came before the fill is unknown, so a
    // stop the bar crosses is taken (the worse); a target only when the trade surely held until
    // the bar reached it.
    const double high = bar[bar::kHigh];
    const double low = bar[bar::kLow];
    const bool stopped =
        trade.stopLoss != 0 && (sell ? high > trade.stopLoss : low < trade.stopLoss);
    const bool heldAll = *fill == bar[bar::kOpen] || order.type == OrderType::kStop;
    const bool target = !stopped && heldAll && trade.takeProfit != 0 &&
                        (sell ? low < trade.takeProfit : high > trade.takeProfit);
    if (stopped || target) {
      const size_t newest = ledger.openTrades.size() - 1;
      const CloseReason reason = !stopped                  ? CloseReason::kTakeProfit
                                 : order.trailingPips != 0 ? CloseReason::kTrailingStop
                                                           : CloseReason::kStopLoss;
      ledger.CloseAt(newest, p, stopped ? trade.stopLoss : trade.takeProfit, reason);
      Log::Write(std::string("closing ") + (sell ? "sell" : "buy") + (stopped ? " stop" : " tp"));
    }
  }
  book.resize(kept);
}

const PendingOrder* OrderBook::Find(const TradeController& ledger, int id) {
  for (const PendingOrder& o : ledger.pendingOrders) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

DeskResult OrderBook::Move(TradingUser& user, int id, double price, const MarketQuote& quote) {
  PendingOrder* order = FindOrder(user.tradeController, id);
  if (!order) return Gone(user.tradeController, id, quote.index);
  DeskResult check = OrderTicket::CheckOrderPrice(order->direction, order->type, price, quote.price,
                                                  user.instrumentIndex);
  if (!check.ok()) return check;
  const double shift = price - order->price;
  const double stop = order->stopLoss != 0 ? order->stopLoss + shift : 0;
  const double target = order->takeProfit != 0 ? order->takeProfit + shift : 0;
  // A level the order had stays one: moved to zero or below, it is refused, not dropped.
  for (const auto& [level, had, isStop] :
       {std::tuple{stop, order->stopLoss != 0, true}, {target, order->takeProfit != 0, false}}) {
    check = OrderTicket::CheckLevel(had && !(level > 0) ? -1 : level, isStop, order->direction,
                                    price, user.instrumentIndex);
    if (!check.ok()) return check;
  }
  order->price = price;
  order->stopLoss = stop;
  order->takeProfit = target;
  return {};
}

DeskResult OrderBook::SetLevels(TradingUser& user, int id, const Level& stopLoss,
                                const Level& takeProfit, const MarketQuote& quote) {
  PendingOrder* order = FindOrder(user.tradeController, id);
  if (!order) return Gone(user.tradeController, id, quote.index);
  const double spread = user.difficultyIndex == 1 ? quote.spread : 0;
  const double entry = order->IsSell() ? order->price - spread : order->price + spread;
  double levels[2] = {0, 0};
  const Level* asked[2] = {&stopLoss, &takeProfit};
  for (int k = 0; k < 2; ++k) {
    const bool isStop = k == 0;
    double level = OrderTicket::LevelPrice(*asked[k], isStop, order->direction, entry, order->units,
                                           user.instrumentIndex);
    if (asked[k]->kind != Level::Kind::kNone && !(level > 0)) level = -1;
    const DeskResult check = OrderTicket::CheckLevel(level, isStop, order->direction, order->price,
                                                     user.instrumentIndex);
    if (!check.ok()) return check;
    levels[k] = level;
  }
  // A trailing order keeps the stop its distance gives when that is the tighter one.
  if (order->trailingPips > 0) {
    const double scale =
        TradeConstants::instrumentScales.at(static_cast<size_t>(user.instrumentIndex));
    const double trail = order->IsSell() ? order->price + scale * order->trailingPips
                                         : order->price - scale * order->trailingPips;
    if (levels[0] == 0 || (order->IsSell() ? trail < levels[0] : trail > levels[0])) {
      levels[0] = trail;
    }
  }
  order->stopLoss = levels[0];
  order->takeProfit = levels[1];
  return {};
}

DeskResult OrderBook::Cancel(TradeController& ledger, int id, int index) {
  const auto it = std::find_if(ledger.pendingOrders.begin(), ledger.pendingOrders.end(),
                               [id](const PendingOrder& o) { return o.id == id; });
  if (it == ledger.pendingOrders.end()) return Gone(ledger, id, index);
  const PendingOrder order = *it;
  ledger.pendingOrders.erase(it);
  Leave(ledger, order, OrderOutcome::kCancelled, index);
  return {};
}

}  // namespace pipsim
