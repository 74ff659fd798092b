#include "trading_screen/order_ticket_panel.h"

#include <algorithm>
#include <cmath>

#include "base/vocabulary.h"
#include "market/order_book.h"
#include "market/trade_constants.h"
#include "trading_screen/trade_list.h"

namespace pipsim {
namespace {

using Mode = OrderTicketPanel::LevelMode;

Mode ModeOf(Level::Kind kind) {
  switch (kind) {
    case Level::Kind::kNone:
      return Mode::kNone;
    case Level::Kind::kPrice:
      return Mode::kPrice;
    case Level::Kind::kPips:
      return Mode::kPips;
    case Level::Kind::kMoney:
      return Mode::kMoney;
  }
  return Mode::kNone;
}

}  // namespace

OrderTicketPanel::OrderTicketPanel(Host& host, TradingSession& session, int fontSize,
                                   std::optional<int> orderId, Hooks hooks)
    : DeskPanel(host, fontSize), session_(session), hooks_(std::move(hooks)), orderId_(orderId) {
  const int decimals = Decimals();
  const double pip = Pip();
  const auto priceText = [decimals](double v) { return vocab::TypedNumber(v, decimals); };
  price_.SetFormat(priceText);
  price_.SetStep(pip);
  size_.SetFormat([](double v) { return vocab::TypedNumber(v, 2); });
  stop_.SetFormat(priceText);
  target_.SetFormat(priceText);
  trail_.SetFormat([](double v) { return vocab::TypedNumber(v, 1); });
  expiry_.SetFormat([](double v) { return vocab::TypedNumber(v, 0); });
  for (NumberField* f : {&price_, &size_, &stop_, &target_, &trail_, &expiry_}) {
    f->onChange = [this] { Changed(); };
  }
  if (const std::optional<PendingOrder> order = ShownOrder()) {
    TakeOrder(*order);
  } else {
    orderId_.reset();
    TakeDefaults();
  }
}

int OrderTicketPanel::Decimals() const {
  return TradeList::PriceDecimals(session_.account().instrumentIndex);
}

double OrderTicketPanel::Pip() const {
  const int i =
      std::clamp(session_.account().instrumentIndex, 0, TradeConstants::InstrumentCount() - 1);
  return TradeConstants::instrumentScales.at(static_cast<size_t>(i));
}

std::optional<PendingOrder> OrderTicketPanel::ShownOrder() const {
  if (!orderId_) return std::nullopt;
  const DrawnLedger drawn = session_.ShownLedger();
  const PendingOrder* o = OrderBook::Find(drawn.trades(), *orderId_);
  return o ? std::optional<PendingOrder>(*o) : std::nullopt;
}

double OrderTicketPanel::UnitsPerLot() const {
  const int i =
      std::clamp(session_.account().instrumentIndex, 0, TradeConstants::InstrumentCount() - 1);
  return TradeConstants::unitsPerLot.at(static_cast<size_t>(i));
}

void OrderTicketPanel::TakeDefaults() {
  const TicketDefaults& d = session_.ticket();
  type_ = d.type;
  sizeKind_ = d.size.kind;
  ApplySizeKind();
  size_.SetValue(d.size.value);
  stopMode_ = ModeOf(d.stopLoss.kind);
  targetMode_ = ModeOf(d.takeProfit.kind);
  SetStopMode(stopMode_);
  SetTargetMode(targetMode_);
  if (d.stopLoss.kind != Level::Kind::kNone) stop_.SetValue(d.stopLoss.value);
  if (d.takeProfit.kind != Level::Kind::kNone) target_.SetValue(d.takeProfit.value);
  trail_.SetValue(d.trailingPips);
  expiry_.SetValue(0);
  SetType(type_);
}

void OrderTicketPanel::TakeOrder(const PendingOrder& order) {
  side_ = order.direction;
  type_ = order.type;
  price_.SetValue(order.price);
  sizeKind_ = OrderSize::Kind::kLots;
  ApplySizeKind();
  size_.SetValue(order.units / UnitsPerLot());
  stopMode_ = order.stopLoss != 0 ? Mode::kPrice : Mode::kNone;
  targetMode_ = order.takeProfit != 0 ? Mode::kPrice : Mode::kNone;
  SetStopMode(stopMode_);
  SetTargetMode(targetMode_);
  if (order.stopLoss != 0) stop_.SetValue(order.stopLoss);
  if (order.takeProfit != 0) target_.SetValue(order.takeProfit);
  trail_.SetValue(order.trailingPips);
  expiry_.SetValue(0);
  orderExpiry_ = order.expiry;
}

void OrderTicketPanel::SetSide(float direction) {
  if (orderId_ || (direction != 1 && direction != -1)) return;
  side_ = direction;
  Changed();
  ShowChoices();
}

void OrderTicketPanel::SetType(OrderType type) {
  if (orderId_) return;
  type_ = type;
  // A limit or stop order starts from the market's price, which the player then moves.
  if (Pending() && !price_.value()) price_.SetValue(session_.Quote().price);
  if (!Pending()) picking_ = false;
  Changed();
  Rebuild();
}

void OrderTicketPanel::SetSizeKind(OrderSize::Kind kind) {
  if (orderId_) return;
  sizeKind_ = kind;
  ApplySizeKind();
  Changed();
}

void OrderTicketPanel::ApplySizeKind() {
  switch (sizeKind_) {
    case OrderSize::Kind::kLots:
      size_.SetStep(0.01);
      size_.SetFormat([](double v) { return vocab::TypedNumber(v, 2); });
      break;
    case OrderSize::Kind::kUnits:
      size_.SetStep(1000);
      size_.SetFormat([](double v) { return vocab::TypedNumber(v, 0); });
      break;
    case OrderSize::Kind::kRiskMoney:
      size_.SetStep(10);
      size_.SetFormat([](double v) { return vocab::TypedNumber(v, 2); });
      break;
    case OrderSize::Kind::kRiskPercent:
      size_.SetStep(0.25);
      size_.SetFormat([](double v) { return vocab::TypedNumber(v, 2); });
      break;
  }
}

void OrderTicketPanel::SetStopMode(LevelMode mode) {
  if (mode == Mode::kR) return;  // a multiple of the stop is the target's alone
  stopMode_ = mode;
  const int decimals = Decimals();
  stop_.SetStep(mode == Mode::kPrice ? Pip() : mode == Mode::kMoney ? 10 : 1);
  stop_.SetFormat(
      mode == Mode::kPrice
          ? NumberField::Format([decimals](double v) { return vocab::TypedNumber(v, decimals); })
          : NumberField::Format([](double v) { return vocab::TypedNumber(v, 1); }));
  stop_.SetBoxShown(mode != Mode::kNone);
  Changed();
}

void OrderTicketPanel::SetTargetMode(LevelMode mode) {
  targetMode_ = mode;
  const int decimals = Decimals();
  target_.SetStep(mode == Mode::kPrice   ? Pip()
                  : mode == Mode::kMoney ? 10
                  : mode == Mode::kR     ? 0.5
                                         : 1);
  target_.SetFormat(
      mode == Mode::kPrice
          ? NumberField::Format([decimals](double v) { return vocab::TypedNumber(v, decimals); })
          : NumberField::Format([](double v) { return vocab::TypedNumber(v, 1); }));
  target_.SetBoxShown(mode != Mode::kNone);
  Changed();
}

void OrderTicketPanel::StartPicking() {
  if (!Pending()) return;
  picking_ = !picking_;
  SetStatus(picking_ ? "Tap the chart at the order's price" : "", false);
  ShowChoices();
}

void OrderTicketPanel::PickPrice(double price) {
  if (!picking_) return;
  picking_ = false;
  // Held to the instrument's quoted decimals.
  const double perUnit = std::pow(10.0, Decimals());
  price_.Blur();
  price_.SetValue(std::round(price * perUnit) / perUnit);
  SetStatus("", false);
  Changed();
  ShowChoices();
}

}  // namespace pipsim
