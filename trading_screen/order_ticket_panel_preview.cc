// What the order ticket makes of its fields: the order they describe, its preview in words, the
// dashed lines of the draft on the chart, and sending, changing or cancelling the order.
#include <cmath>

#include "base/vocabulary.h"
#include "market/order_book.h"
#include "trading_screen/order_ticket_panel.h"

namespace pipsim {
namespace {

// The order the ticket is making, in grey on the chart until it is sent.
constexpr Color kDraftLine{0.75f, 0.75f, 0.75f, 0.9f};
constexpr Color kDraftFill{0.32f, 0.32f, 0.36f, 1};

constexpr double kDaySeconds = 86400;

using Mode = OrderTicketPanel::LevelMode;

Level::Kind KindOf(Mode mode) {
  switch (mode) {
    case Mode::kPrice:
      return Level::Kind::kPrice;
    case Mode::kPips:
      return Level::Kind::kPips;
    case Mode::kMoney:
      return Level::Kind::kMoney;
    case Mode::kNone:
    case Mode::kR:
      return Level::Kind::kNone;
  }
  return Level::Kind::kNone;
}

}  // namespace

std::optional<OrderRequest> OrderTicketPanel::Request(std::string* why) const {
  auto fail = [why](const std::string& what) -> std::optional<OrderRequest> {
    if (why) *why = what;
    return std::nullopt;
  };
  OrderRequest r;
  r.direction = side_;
  r.type = type_;
  if (Pending()) {
    const auto price = price_.value();
    if (!price) return fail("Type the order's price");
    r.price = *price;
  }
  const auto size = size_.value();
  if (!size) return fail("Type the order's size");
  r.size = {sizeKind_, *size};
  if (stopMode_ != Mode::kNone) {
    const auto stop = stop_.value();
    if (!stop) return fail("Type the stop loss, or choose none");
    r.stopLoss = {KindOf(stopMode_), *stop};
  }
  if (targetMode_ != Mode::kNone) {
    const auto target = target_.value();
    if (!target) return fail("Type the take profit, or choose none");
    if (targetMode_ == Mode::kR) {
      // A multiple of the stop's distance from the entry, as pips.
      OrderRequest withoutTarget = r;
      withoutTarget.takeProfit = Level::None();
      const OrderPreview p = session_.PreviewOrder(withoutTarget);
      if (p.ok() && p.stopLoss == 0) return fail("A take profit in R needs a stop loss");
      if (!p.ok()) return fail(p.message);
      r.takeProfit = Level::Pips(*target * std::fabs(p.entryPrice - p.stopLoss) / Pip());
    } else {
      r.takeProfit = {KindOf(targetMode_), *target};
    }
  }
  if (!trail_.text().empty()) {
    const auto trail = trail_.value();
    if (!trail) return fail("Type the trailing distance in pips, or 0 for none");
    r.trailingPips = *trail;
  }
  if (orderId_) {
    r.expiry = orderExpiry_;
  } else if (Pending() && !expiry_.text().empty()) {
    const auto days = expiry_.value();
    if (!days || *days < 0)
      return fail("Type the days the order lasts, or 0 for good till cancelled");
    if (*days > 0) r.expiry = session_.Quote().time + *days * kDaySeconds;
  }
  return r;
}

void OrderTicketPanel::UpdatePreview() {
  why_.clear();
  preview_ = {};
  const std::optional<OrderRequest> request = Request(&why_);
  if (request) preview_ = session_.PreviewOrder(*request);
  previewMade_ = request.has_value() && preview_.ok();
  const MarketQuote quote = session_.Quote();
  const int decimals = Decimals();
  std::string text;
  if (!request) {
    text = why_;
  } else if (!preview_.ok()) {
    text = preview_.message;
  } else {
    const OrderPreview& p = preview_;
    const DrawnLedger drawn = session_.ShownLedger();
    const double equity = drawn.balance() + drawn.trades().getUPL(quote.price);
    text = "Size " + vocab::Lots(p.lots) + " (" + vocab::Units(p.units) + ") at " +
           vocab::Price(p.entryPrice, decimals) + "\n";
    text += "Margin " + vocab::TicketMoney(p.margin) + ", the margin level then " +
            vocab::HeaderPercent(p.marginLevel) + " (" + vocab::TicketMoney(p.marginLeft) +
            " left)\n";
    text += p.stopLoss != 0
                ? "Risk " + vocab::TicketMoney(p.risk) +
                      (equity > 0
                           ? " (" + vocab::SharePercent(p.risk / equity * 100) + " of the equity)"
                           : std::string())
                : std::string("No stop loss: the risk has no bound");
    text += "\n";
    text += p.takeProfit != 0
                ? "Reward " + vocab::TicketMoney(p.reward) +
                      (p.rewardRisk > 0 ? ", reward:risk " + vocab::RewardRisk(p.rewardRisk)
                                        : std::string())
                : std::string("No take profit");
    if (Pending()) {
      text += "\n";
      text += request->expiry ? "Expires " + vocab::DateTime(*request->expiry)
                              : std::string("Good till cancelled");
    }
  }
  previewText_ = text;
  ShowPreview();
  previewedAt_ = quote.index;
  previewedTrades_ = session_.account().tradeController.openTrades.size() +
                     session_.account().tradeController.closedTrades.size();
  dirty_ = false;
}

void OrderTicketPanel::Send() {
  UpdatePreview();
  const std::optional<OrderRequest> request = Request(&why_);
  if (!request) {
    SetStatus(why_, true);
    return;
  }
  DeskResult result;
  if (orderId_) {
    TradingUser& user = session_.account();
    const MarketQuote quote = session_.Quote();
    const PendingOrder* order = OrderBook::Find(user.tradeController, *orderId_);
    if (order && order->price != request->price) {
      result = OrderBook::Move(user, *orderId_, request->price, quote);
    }
    if (result.ok()) {
      result = OrderBook::SetLevels(user, *orderId_, request->stopLoss, request->takeProfit, quote);
    }
  } else {
    const OrderPreview sent = session_.SendOrder(*request);
    result = {sent.refusal, sent.message};
    if (sent.ok()) {
      // What the ticket starts with next time.
      TicketDefaults& d = session_.ticket();
      d.type = type_;
      d.size = request->size;
      d.stopLoss = request->stopLoss;
      d.takeProfit = request->takeProfit;
      d.trailingPips = request->trailingPips;
    }
  }
  if (!result.ok()) SetStatus(result.message, true);
  if (hooks_.acted) hooks_.acted(result);
}

void OrderTicketPanel::CancelOrder() {
  if (!orderId_) return;
  const DeskResult result =
      OrderBook::Cancel(session_.account().tradeController, *orderId_, session_.LastDrawnBar());
  if (!result.ok()) SetStatus(result.message, true);
  if (hooks_.acted) hooks_.acted(result);
}

void OrderTicketPanel::ToggleOneClickSize() {
  TicketDefaults& d = session_.ticket();
  const auto size = size_.value();
  const bool same = size && d.oneClickSize && *d.oneClickSize == OrderSize{sizeKind_, *size};
  if (same) {
    d.oneClickSize.reset();
  } else if (size && *size > 0) {
    d.oneClickSize = OrderSize{sizeKind_, *size};
  } else {
    SetStatus("Type the size first", true);
    return;
  }
  SetStatus("", false);
  ShowChoices();
}

std::vector<DeskLine> OrderTicketPanel::DraftLines() const {
  std::vector<DeskLine> lines;
  if (orderId_ || !previewMade_) return lines;
  const std::string side = side_ == -1 ? "Sell" : "Buy";
  const std::string name = vocab::Capitalised(OrderName(side_, type_));
  if (Pending()) {
    lines.push_back({preview_.entryPrice,
                     kDraftLine,
                     kDraftFill,
                     {1, 1, 1, 1},
                     "Ticket: " + name + " " + vocab::Lots(preview_.lots)});
  }
  if (preview_.stopLoss != 0) {
    lines.push_back({preview_.stopLoss,
                     kDraftLine,
                     kDraftFill,
                     {1, 1, 1, 1},
                     "Ticket SL " + vocab::SignedMoney(-preview_.risk)});
  }
  if (preview_.takeProfit != 0) {
    lines.push_back({preview_.takeProfit,
                     kDraftLine,
                     kDraftFill,
                     {1, 1, 1, 1},
                     "Ticket TP " + vocab::SignedMoney(preview_.reward)});
  }
  return lines;
}

}  // namespace pipsim
