// The desk: the trading screen's room for trading as a desk does, over the market's desk rules
// (market/order_ticket.h, order_book.h, trade_management.h). It holds the order ticket and the
// panel of a chosen trade, the row of buttons under Buy and Sell (the ticket, break-even, close
// all) and their keys, and the chart's levels in the player's hands: a tap on a trade's or a
// pending order's line opens its panel, a drag moves it (a trade's stop or target, a stop or
// target drawn out of its entry line, a pending order and its levels), the label showing the
// money at the level while it moves. Every action trades at the last drawn bar; what the player
// sees of the ledger is the shown one (DrawnLedger), and a refusal says why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "trading_screen/chart_renderer.h"
#include "trading_screen/desk_lines.h"
#include "trading_screen/order_ticket_panel.h"
#include "trading_screen/panel_stack.h"
#include "trading_screen/trade_panel.h"
#include "trading_screen/trading_session.h"

namespace pipsim {

// What the desk asks of the trading screen.
class DeskScreen {
 public:
  // A refusal the player must read.
  virtual void ShowMessage(const std::string& text) = 0;
  // The margin refusal, as the Buy and Sell buttons show it.
  virtual void CreateMarginText() = 0;
  // After an action: the notices of what it did (an order cancelled, a trade closed).
  virtual void ShowDeskChanges() = 0;
  virtual bool leaving() const = 0;

  // What the player reads of a refused action: the margin text, or the refusal's own words.
  void ShowRefusal(const DeskResult& result) {
    if (result.refusal == Refusal::kNoMargin) {
      CreateMarginText();
    } else if (!result.ok() && !result.message.empty()) {
      ShowMessage(result.message);
    }
  }

 protected:
  ~DeskScreen() = default;
};

// The desk's keys on the chart.
enum class DeskCommand { kNone, kTicket, kCloseAll, kBreakEven };
struct DeskKeys {
  // O: the order ticket; Shift+X: close every trade; E: every trade that can take it to
  // break-even. A held key's repeats do nothing.
  static DeskCommand CommandFor(const KeyPress& press);
};

class Desk : public ChartOverlay {
 public:
  Desk(Host& host, TradingSession& session, DeskScreen& screen);
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // The row under Buy and Sell: "Order Ticket", "Break-even", "Close All".
  void CreateButtons(int fontSize);

  // --- the panels ------------------------------------------------------------------------------
  // The ticket for a new order, or for the pending order with `orderId`.
  void OpenTicket(std::optional<int> orderId = std::nullopt);
  void ToggleTicket();
  // The panel of the open trade the player sees as `shown`.
  void OpenTradePanel(const Trade& shown);
  // Closes the desk's panel of that kind; false when it is not the desk's or not open.
  bool ClosePanel(PanelKind kind);
  OrderTicketPanel* ticket() const { return ticket_.get(); }
  TradePanel* tradePanel() const { return tradePanel_.get(); }
  bool panelOpen() const { return ticket_ || tradePanel_; }
  // The field with this caption on the open ticket or trade panel (the driver's way to type).
  NumberField* Field(const std::string& caption) const;

  // --- the frame -------------------------------------------------------------------------------
  // The panels' frame; whether one was open when it began (it had the keys).
  bool FramePanels(const Input& input);
  // The frame's keys while the chart has the keyboard.
  void Keys(const Input& input);
  // The pointer over the chart: a press on a level, its drag and its release, a tap that picks
  // the ticket's price, a press on the desk's panels. Whether the desk took the pointer (the
  // chart's own gestures then leave it alone). New presses only while `chartFree`.
  bool Pointer(const Input& input, bool chartFree);
  // How the chart drew its prices, for the next frame's pointer.
  void Drawn(const ChartResult& result) { scale_ = result.mainScale; }
  const ValueScale& chartScale() const { return scale_; }
  // The levels the pointer can take, where the chart last drew them.
  std::vector<ChartLevel> Levels() const;

  // --- the actions (the keys, the buttons, the trade list) -------------------------------------
  void CloseAll();
  void BreakEvenAll();
  // Closes the open trade at `position` of the shown ledger.
  DeskResult CloseShownTrade(size_t position);
  DeskResult CancelOrder(int id);

  // The level being dragged and where it is now (nothing while none moves).
  struct Dragging {
    ChartLevel level;
    double price = 0;
  };
  std::optional<Dragging> dragging() const;

  // --- ChartOverlay ----------------------------------------------------------------------------
  const TradeController& LedgerToDraw(const TradeController& shown) override;
  const std::vector<DeskLine>& Lines(const TradeController& shown) override;

 private:
  struct Drag {
    ChartLevel level;
    Trade trade;  // the trade the level is of (the shown one)
    double startY = 0;
    double price = 0;
    bool moved = false;
  };

  void Report(const DeskResult& result);
  // The open trades the player sees, or nothing (said) when there are none.
  std::optional<std::vector<Trade>> ShownOpenTrades();
  void Tap(const ChartLevel& level);
  void Drop(const Drag& drag);
  // Whether the point lies on one of the desk's panels.
  bool OverPanel(Vec2 p) const;
  int Decimals() const;

  Host& host_;
  TradingSession& session_;
  DeskScreen& screen_;
  int fontSize_ = 14;

  std::unique_ptr<OrderTicketPanel> ticket_;
  std::unique_ptr<TradePanel> tradePanel_;
  Button* ticketButton_ = nullptr;
  Button* breakEvenButton_ = nullptr;
  Button* closeAllButton_ = nullptr;

  ValueScale scale_;
  std::optional<Drag> drag_;
  bool pressTaken_ = false;  // the press under way is the desk's (a panel's, or a pick)
  TradeController preview_;  // the shown ledger with the dragged level where it is
  bool previewCopied_ = false;
  std::vector<DeskLine> lines_;
};

}  // namespace pipsim
