#include "trading_screen/desk.h"
#include "trading_screen/controls.h"

#include <algorithm>
#include <cmath>

#include "base/vocabulary.h"
#include "market/order_book.h"
#include "market/trade_constants.h"
#include "market/trade_management.h"
#include "screens/widget_placement.h"
#include "trading_screen/chart_header.h"
#include "trading_screen/trade_levels.h"
#include "trading_screen/trade_list.h"

namespace pipsim {
namespace {

constexpr Color kBuyOrderLine{0.35f, 0.95f, 0.45f, 0.95f};
constexpr Color kBuyOrderFill{0.08f, 0.42f, 0.18f, 1};
constexpr Color kSellOrderLine{1, 0.5f, 0.4f, 0.95f};
constexpr Color kSellOrderFill{0.55f, 0.14f, 0.12f, 1};
using namespace level_colours;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

// The level a drag out of a trade's entry line makes: below a buy's entry its stop, above it its
// target (a sell's the other way round).
bool DraggedOutIsStop(const Trade& t, double price) {
  return t.IsSell() ? price > t.entryPrice : price < t.entryPrice;
}

}  // namespace

DeskCommand DeskKeys::CommandFor(const KeyPress& press) {
  const Modifiers& m = press.modifiers;
  if (press.repeat || m.ctrl || m.alt) return DeskCommand::kNone;
  switch (press.key) {
    case Key::kO:
      return m.shift ? DeskCommand::kNone : DeskCommand::kTicket;
    case Key::kX:
      // Closing everything wants a chord, so that no stray key does it.
      return m.shift ? DeskCommand::kCloseAll : DeskCommand::kNone;
    case Key::kE:
      return m.shift ? DeskCommand::kNone : DeskCommand::kBreakEven;
    default:
      return DeskCommand::kNone;
  }
}

Desk::Desk(Host& host, TradingSession& session, DeskScreen& screen)
    : host_(host), session_(session), screen_(screen) {}

Desk::~Desk() = default;

void Desk::CreateButtons(int fontSize) {
  fontSize_ = fontSize;
  // The column between Sell and Buy: the ticket over its upper half, break-even and close all
  // under it. The strip under the order band stays the messages'.
  const float top = Controls::OrderBandTop(host_.screenHeight());
  const float bottom = Controls::OrderBandBottom(host_.screenHeight());
  const float quarter = (top - bottom) / 4;
  const struct {
    Button** field;
    const char* text;
    float from, to;  // quarters of the band, from its bottom
    std::function<void()> act;
  } buttons[] = {
      {&ticketButton_, "Order Ticket", 2, 4, [this] { ToggleTicket(); }},
      {&breakEvenButton_, "Break-even", 1, 2, [this] { BreakEvenAll(); }},
      {&closeAllButton_, "Close All", 0, 1, [this] { CloseAll(); }},
  };
  // Break-even and close all read at one size: the largest at which both fit their boxes.
  TextMetrics& metrics = host_.metrics();
  const float boxWidth = (Controls::kDeskColumnRight - Controls::kDeskColumnLeft) *
                         static_cast<float>(host_.screenWidth());
  const float boxHeight = quarter * static_cast<float>(host_.screenHeight());
  const auto fits = [&](int size) {
    for (const char* text : {"Break-even", "Close All"}) {
      if (metrics.Width(text, size) + static_cast<float>(size) > boxWidth) return false;
    }
    return metrics.LineHeight(size) <= boxHeight;
  };
  int small = fontSize * 3 / 2;
  while (small > 10 && !fits(small)) --small;
  for (const auto& b : buttons) {
    Button* button =
        CreateButton(host_.canvas(), {Controls::kDeskColumnRight, bottom + b.to * quarter - 0.002f},
                     {Controls::kDeskColumnLeft, bottom + b.from * quarter}, "MainButton");
    SetButtonLabel(*button, b.text, b.field == &ticketButton_ ? fontSize * 3 / 2 : small,
                   {1, 1, 1, 1});
    button->label()->shrinkToFit = true;
    button->label()->minFontSize = 10;
    setButtonColors(*button, {0.26f, 0.29f, 0.36f, 1}, {0.16f, 0.18f, 0.23f, 1},
                    {0.35f, 0.5f, 0.75f, 1});
    button->onClick = b.act;
    *b.field = button;
  }
}

int Desk::Decimals() const {
  return TradeList::PriceDecimals(session_.account().instrumentIndex);
}

// --- the panels ----------------------------------------------------------------------------------

void Desk::OpenTicket(std::optional<int> orderId) {
  if (!session_.holder() || screen_.leaving()) return;
  tradePanel_.reset();
  OrderTicketPanel::Hooks hooks;
  hooks.acted = [this](const DeskResult& result) {
    if (result.ok() && ticket_) ticket_->Close();
    Report(result);
  };
  ticket_ =
      std::make_unique<OrderTicketPanel>(host_, session_, fontSize_, orderId, std::move(hooks));
  ticket_->LayOut();
}

void Desk::ToggleTicket() {
  if (ticket_ && ticket_->IsOpen()) {
    ticket_->Close();
    ticket_.reset();
    return;
  }
  OpenTicket();
}

void Desk::OpenTradePanel(const Trade& shown) {
  if (!session_.holder() || screen_.leaving()) return;
  ticket_.reset();
  TradePanel::Hooks hooks;
  hooks.acted = [this](const DeskResult& result) { Report(result); };
  hooks.closeAll = [this] { CloseAll(); };
  tradePanel_ = std::make_unique<TradePanel>(host_, session_, fontSize_, shown, std::move(hooks));
  tradePanel_->LayOut();
}

bool Desk::ClosePanel(PanelKind kind) {
  if (kind == PanelKind::kOrderTicket && ticket_) {
    ticket_->Close();
    ticket_.reset();
    return true;
  }
  if (kind == PanelKind::kTradePanel && tradePanel_) {
    tradePanel_->Close();
    tradePanel_.reset();
    return true;
  }
  return false;
}

NumberField* Desk::Field(const std::string& caption) const {
  if (ticket_ && ticket_->IsOpen()) return ticket_->Field(caption);
  if (tradePanel_ && tradePanel_->IsOpen()) return tradePanel_->Field(caption);
  return nullptr;
}

bool Desk::OverPanel(Vec2 p) const {
  for (const DeskPanel* panel : {static_cast<const DeskPanel*>(ticket_.get()),
                                 static_cast<const DeskPanel*>(tradePanel_.get())}) {
    if (panel && panel->panel() && panel->panel()->IsVisible() &&
        panel->panel()->rect().Contains(p)) {
      return true;
    }
  }
  return false;
}

// --- the frame -----------------------------------------------------------------------------------

bool Desk::FramePanels(const Input& input) {
  const bool hadKeys = panelOpen();
  if (ticket_) {
    ticket_->Frame(input);
    if (!ticket_->IsOpen()) ticket_.reset();
  }
  if (tradePanel_) {
    tradePanel_->Frame(input);
    if (!tradePanel_->IsOpen()) tradePanel_.reset();
  }
  return hadKeys;
}

void Desk::Keys(const Input& input) {
  for (const KeyPress& press : input.keys) {
    if (screen_.leaving() || !session_.holder()) return;
    switch (DeskKeys::CommandFor(press)) {
      case DeskCommand::kTicket:
        ToggleTicket();
        return;  // the ticket has the keys from here
      case DeskCommand::kCloseAll:
        CloseAll();
        break;
      case DeskCommand::kBreakEven:
        BreakEvenAll();
        break;
      case DeskCommand::kNone:
        break;
    }
  }
}

bool Desk::Pointer(const Input& input, bool chartFree) {
  const float height = static_cast<float>(std::max(1, host_.screenHeight()));
  const double y = input.pointer.y / height;
  bool took = false;
  if (input.pointerDown) {
    drag_.reset();
    pressTaken_ = OverPanel(input.pointer);
    if (!pressTaken_ && chartFree && PointerOverChart(host_) && scale_.usable) {
      const double bottom = scale_.yMin, top = scale_.yMin + scale_.height;
      if (ticket_ && ticket_->picking()) {
        if (y >= bottom && y <= top) {
          ticket_->PickPrice(scale_.ValueAt(y));
          pressTaken_ = true;
        }
      } else {
        // A finger is wider than a line: the level nearest the press within half a line of text.
        const double tolerance = std::max(8.0, 0.6 * fontSize_) / height;
        const DrawnLedger drawn = session_.ShownLedger();
        const std::vector<ChartLevel> levels = ChartLevels(drawn.trades(), scale_);
        if (const std::optional<ChartLevel> hit = LevelAt(levels, y, tolerance, bottom, top)) {
          Drag d;
          d.level = *hit;
          if (hit->kind == ChartLevel::Kind::kTradeEntry ||
              hit->kind == ChartLevel::Kind::kTradeStop ||
              hit->kind == ChartLevel::Kind::kTradeTarget) {
            d.trade = drawn.trades().openTrades[hit->trade];
          }
          d.startY = y;
          d.price = hit->price;
          drag_ = d;
        }
      }
    }
    took = pressTaken_ || drag_.has_value();
  } else if (input.pointerHeld) {
    if (drag_) {
      const double slop = host_.DragSlop() / height;
      if (!drag_->moved && std::fabs(y - drag_->startY) > slop) drag_->moved = true;
      if (drag_->moved && scale_.usable) {
        // A dragged level lands on a whole pip, as a trader would type it: divided by the pips in
        // a unit where a pip is a fraction of one, so that 1.1345 is the double that reads so.
        const double pip = session_.account().instrumentScale;
        const double at = scale_.ValueAt(y);
        if (pip > 0 && pip < 1) {
          const double perUnit = std::round(1 / pip);
          drag_->price = std::round(at * perUnit) / perUnit;
        } else if (pip >= 1) {
          drag_->price = std::round(at / pip) * pip;
        } else {
          drag_->price = at;
        }
      }
    }
    took = pressTaken_ || drag_.has_value();
  }
  if (input.pointerUp) {
    took = took || pressTaken_ || drag_.has_value();
    if (drag_) {
      const Drag d = *drag_;
      drag_.reset();
      if (d.moved) {
        Drop(d);
      } else {
        Tap(d.level);
      }
    }
    pressTaken_ = false;
  }
  return took;
}

std::vector<ChartLevel> Desk::Levels() const {
  const DrawnLedger drawn = session_.ShownLedger();
  return ChartLevels(drawn.trades(), scale_);
}

std::optional<Desk::Dragging> Desk::dragging() const {
  if (!drag_ || !drag_->moved) return std::nullopt;
  return Dragging{drag_->level, drag_->price};
}

void Desk::Tap(const ChartLevel& level) {
  using K = ChartLevel::Kind;
  if (level.kind == K::kOrderPrice || level.kind == K::kOrderStop ||
      level.kind == K::kOrderTarget) {
    OpenTicket(level.order);
    return;
  }
  const DrawnLedger drawn = session_.ShownLedger();
  if (level.trade < drawn.trades().openTrades.size()) {
    OpenTradePanel(drawn.trades().openTrades[level.trade]);
  }
}

void Desk::Drop(const Drag& d) {
  using K = ChartLevel::Kind;
  TradingUser& user = session_.account();
  const MarketQuote quote = session_.Quote();
  DeskResult result;
  switch (d.level.kind) {
    case K::kTradeEntry:
    case K::kTradeStop:
    case K::kTradeTarget: {
      const std::optional<size_t> at = TradeDesk::Find(user.tradeController, d.trade);
      if (!at) {
        result = TradeDesk::Gone(user.tradeController, d.trade, quote);
        break;
      }
      const bool stop = d.level.kind == K::kTradeStop ||
                        (d.level.kind == K::kTradeEntry && DraggedOutIsStop(d.trade, d.price));
      result = stop ? TradeDesk::MoveStopLoss(user, *at, d.price, quote)
                    : TradeDesk::MoveTakeProfit(user, *at, d.price, quote);
      break;
    }
    case K::kOrderPrice:
      result = OrderBook::Move(user, d.level.order, d.price, quote);
      break;
    case K::kOrderStop:
    case K::kOrderTarget: {
      const PendingOrder* o = OrderBook::Find(user.tradeController, d.level.order);
      const auto keep = [](double level) {
        return level != 0 ? Level::Price(level) : Level::None();
      };
      if (!o) {
        result = OrderBook::Move(user, d.level.order, d.price, quote);  // says why it is gone
        break;
      }
      result =
          d.level.kind == K::kOrderStop
              ? OrderBook::SetLevels(user, o->id, Level::Price(d.price), keep(o->takeProfit), quote)
              : OrderBook::SetLevels(user, o->id, keep(o->stopLoss), Level::Price(d.price), quote);
      break;
    }
  }
  Report(result);
}

// --- the actions ---------------------------------------------------------------------------------

void Desk::Report(const DeskResult& result) {
  screen_.ShowRefusal(result);
  screen_.ShowDeskChanges();
}

std::optional<std::vector<Trade>> Desk::ShownOpenTrades() {
  if (!session_.holder() || screen_.leaving()) return std::nullopt;
  // What the player sees open is what the action takes; a trade the live bar opened is not
  // shown yet.
  const DrawnLedger drawn = session_.ShownLedger();
  std::vector<Trade> shown = drawn.trades().openTrades;
  if (shown.empty()) {
    screen_.ShowMessage("No trade is open");
    return std::nullopt;
  }
  return shown;
}

void Desk::CloseAll() {
  const std::optional<std::vector<Trade>> shown = ShownOpenTrades();
  if (!shown) return;
  TradingUser& user = session_.account();
  const MarketQuote quote = session_.Quote();
  for (const Trade& t : *shown) {
    if (const std::optional<size_t> at = TradeDesk::Find(user.tradeController, t)) {
      TradeDesk::Close(user, *at, quote);
    }
  }
  screen_.ShowDeskChanges();
}

void Desk::BreakEvenAll() {
  const std::optional<std::vector<Trade>> shown = ShownOpenTrades();
  if (!shown) return;
  TradingUser& user = session_.account();
  const MarketQuote quote = session_.Quote();
  int moved = 0;
  DeskResult last;
  for (const Trade& t : *shown) {
    const std::optional<size_t> at = TradeDesk::Find(user.tradeController, t);
    const DeskResult r = at ? TradeDesk::BreakEven(user, *at, quote)
                            : TradeDesk::Gone(user.tradeController, t, quote);
    if (r.ok()) {
      ++moved;
    } else {
      last = r;
    }
  }
  // A stop already at break-even is no failure when another moved; with none moved, why not.
  if (moved == 0 && !last.message.empty()) screen_.ShowMessage(last.message);
  screen_.ShowDeskChanges();
}

DeskResult Desk::CloseShownTrade(size_t position) {
  const DrawnLedger drawn = session_.ShownLedger();
  TradingUser& user = session_.account();
  const MarketQuote quote = session_.Quote();
  DeskResult result{Refusal::kNoSuchTrade, "The trade is no longer open"};
  if (position < drawn.trades().openTrades.size()) {
    const Trade& t = drawn.trades().openTrades[position];
    const std::optional<size_t> at = TradeDesk::Find(user.tradeController, t);
    result =
        at ? TradeDesk::Close(user, *at, quote) : TradeDesk::Gone(user.tradeController, t, quote);
  }
  Report(result);
  return result;
}

DeskResult Desk::CancelOrder(int id) {
  const DeskResult result =
      OrderBook::Cancel(session_.account().tradeController, id, session_.LastDrawnBar());
  Report(result);
  return result;
}

// --- what the chart draws ------------------------------------------------------------------------

const TradeController& Desk::LedgerToDraw(const TradeController& shown) {
  if (!drag_ || !drag_->moved) {
    previewCopied_ = false;
    return shown;
  }
  using K = ChartLevel::Kind;
  // The whole ledger is copied when the drag begins and whenever the feed changes what is shown
  // while it lasts; otherwise only what a drag changes, so that a long history of closed trades
  // is not copied every frame.
  const bool same = previewCopied_ && preview_.closedTrades.size() == shown.closedTrades.size() &&
                    preview_.openTrades.size() == shown.openTrades.size() &&
                    preview_.pendingOrders.size() == shown.pendingOrders.size() &&
                    preview_.orderEvents.size() == shown.orderEvents.size() &&
                    preview_.currentPrice == shown.currentPrice;
  if (same) {
    preview_.openTrades = shown.openTrades;
    preview_.pendingOrders = shown.pendingOrders;
  } else {
    preview_ = shown;
    previewCopied_ = true;
  }
  const Drag& d = *drag_;
  switch (d.level.kind) {
    case K::kTradeEntry:
    case K::kTradeStop:
    case K::kTradeTarget: {
      const std::optional<size_t> at = TradeDesk::Find(preview_, d.trade);
      if (!at) break;
      Trade& t = preview_.openTrades[*at];
      const bool stop = d.level.kind == K::kTradeStop ||
                        (d.level.kind == K::kTradeEntry && DraggedOutIsStop(t, d.price));
      (stop ? t.stopLoss : t.takeProfit) = d.price;
      break;
    }
    case K::kOrderPrice:
    case K::kOrderStop:
    case K::kOrderTarget:
      for (PendingOrder& o : preview_.pendingOrders) {
        if (o.id != d.level.order) continue;
        if (d.level.kind == K::kOrderPrice) {
          // Its stop and target move with it, as OrderBook::Move moves them.
          const double by = d.price - o.price;
          o.price = d.price;
          if (o.stopLoss != 0) o.stopLoss += by;
          if (o.takeProfit != 0) o.takeProfit += by;
        } else {
          (d.level.kind == K::kOrderStop ? o.stopLoss : o.takeProfit) = d.price;
        }
      }
      break;
  }
  return preview_;
}

const std::vector<DeskLine>& Desk::Lines(const TradeController& shown) {
  lines_.clear();
  const TradingUser& user = session_.account();
  const int decimals = Decimals();
  const double scale = user.instrumentScale;
  const double perLot = TradeConstants::unitsPerLot.at(static_cast<size_t>(
      std::clamp(user.instrumentIndex, 0, TradeConstants::InstrumentCount() - 1)));
  for (const PendingOrder& o : shown.pendingOrders) {
    const bool sell = o.IsSell();
    lines_.push_back({o.price, sell ? kSellOrderLine : kBuyOrderLine,
                      sell ? kSellOrderFill : kBuyOrderFill, kWhite,
                      vocab::Capitalised(OrderName(o.direction, o.type)) + " " +
                          vocab::Lots(o.units / perLot) + " @ " + vocab::Price(o.price, decimals)});
    // What its trade would book at its levels, filled at its price.
    const Trade trade = Trade::Sized(user, o.placedIndex, o.price, o.direction, o.units);
    if (o.stopLoss != 0) {
      lines_.push_back(
          {o.stopLoss, kStopLine, kStopTag, kWhite,
           "Order SL " + vocab::SignedMoney(TradeLevels::MoneyAt(trade, o.stopLoss, scale))});
    }
    if (o.takeProfit != 0) {
      lines_.push_back(
          {o.takeProfit, kTargetLine, kTargetTag, kBlack,
           "Order TP " + vocab::SignedMoney(TradeLevels::MoneyAt(trade, o.takeProfit, scale))});
    }
  }
  if (ticket_ && ticket_->IsOpen()) {
    for (DeskLine& l : ticket_->DraftLines()) lines_.push_back(std::move(l));
  }
  return lines_;
}

}  // namespace pipsim
