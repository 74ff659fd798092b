// The order ticket: a panel over the lower part of the trading screen where the player makes an
// order as a desk does. Side and type (market, limit, stop; a limit or stop order's price typed,
// stepped, or picked by tapping the chart), the size three ways (lots or units, dollars at risk,
// or a share of the equity at risk), the stop loss and take profit each as a price, pips or
// dollars (the take profit also as a multiple of the stop's distance), a trailing stop and an
// expiry. Before the order is sent it shows what the market's rules make of it: the size, the
// margin it takes, the money at its stop and target, reward to risk and the margin left, or why
// it is refused. The same panel changes a pending order (its price, stop and target) and cancels
// it. The Buy and Sell buttons can take the ticket's size instead of the whole equity.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "market/order_ticket.h"
#include "trading_screen/desk_lines.h"
#include "trading_screen/desk_panel.h"
#include "trading_screen/trading_session.h"

namespace pipsim {

class OrderTicketPanel : public DeskPanel {
 public:
  // How a stop loss or take profit is given in the ticket: a market level, or (a take profit
  // only) a multiple of the stop's distance.
  enum class LevelMode { kNone, kPrice, kPips, kMoney, kR };

  struct Hooks {
    // An order was sent, changed or cancelled (the ticket then closes), or refused (it stays
    // open and says why).
    std::function<void(const DeskResult& result)> acted;
  };

  // A new order with the account's ticket defaults, or (with `orderId`) the pending order with
  // that id as the player sees it.
  OrderTicketPanel(Host& host, TradingSession& session, int fontSize, std::optional<int> orderId,
                   Hooks hooks);

  // --- what the player sets (the buttons and lists call these; so can a test)
  void SetSide(float direction);
  void SetType(OrderType type);
  void SetSizeKind(OrderSize::Kind kind);
  void SetStopMode(LevelMode mode);
  void SetTargetMode(LevelMode mode);
  // Waits for a tap on the chart: the next price given is the order's.
  void StartPicking();
  bool picking() const { return picking_; }
  void PickPrice(double price);

  // --- what it makes of them
  // The order the fields describe, or nothing with why not in `why`.
  std::optional<OrderRequest> Request(std::string* why = nullptr) const;
  const OrderPreview& preview() const { return preview_; }
  // The preview in words, as the panel shows it.
  const std::string& previewText() const { return previewText_; }
  std::optional<int> orderId() const { return orderId_; }
  float side() const { return side_; }
  OrderType type() const { return type_; }

  // Sends the order (changes the pending one); the Send button and Enter.
  void Send();
  // Cancels the pending order being changed.
  void CancelOrder();
  // The ticket's size becomes the Buy and Sell buttons' (or, when it is theirs already, they go
  // back to the whole equity).
  void ToggleOneClickSize();

  // The order being made, as dashed lines on the chart (its price, stop and target).
  std::vector<DeskLine> DraftLines() const;

 private:
  int RowsInOneColumn() const override { return 15; }
  int RowsInTwoColumns() const override { return 8; }
  void Build(const Layout& layout, bool twoColumns) override;
  bool OnKey(const KeyPress& press) override;
  void Follow() override;

  void TakeDefaults();
  void TakeOrder(const PendingOrder& order);
  bool Pending() const { return type_ != OrderType::kMarket; }
  // The market's decimals and pip for this account's instrument.
  int Decimals() const;
  double Pip() const;
  void Changed() { dirty_ = true; }
  void UpdatePreview();
  // The preview's words on the panel, in the colour of a refusal when the market takes no order.
  void ShowPreview();
  void ShowChoices();
  // The pending order being changed, as the player sees it; nothing once it has left the book.
  std::optional<PendingOrder> ShownOrder() const;
  double UnitsPerLot() const;
  void ApplySizeKind();

  TradingSession& session_;
  Hooks hooks_;
  std::optional<int> orderId_;

  float side_ = 1;
  OrderType type_ = OrderType::kMarket;
  OrderSize::Kind sizeKind_ = OrderSize::Kind::kLots;
  LevelMode stopMode_ = LevelMode::kNone;
  LevelMode targetMode_ = LevelMode::kNone;
  bool picking_ = false;
  std::optional<double> orderExpiry_;  // the pending order's, which the ticket does not change

  NumberField price_;
  NumberField size_;
  NumberField stop_;
  NumberField target_;
  NumberField trail_;
  NumberField expiry_;

  bool dirty_ = true;
  int previewedAt_ = -1;
  size_t previewedTrades_ = 0;
  OrderPreview preview_;
  bool previewMade_ = false;  // the fields make an order the market takes
  std::string previewText_;
  std::string why_;  // the fields do not make an order: why

  Label* title_ = nullptr;
  Label* previewLabel_ = nullptr;
  Label* oneClickLabel_ = nullptr;
  Label* marketPrice_ = nullptr;
  std::vector<Button*> sideButtons_;
  std::vector<Button*> typeButtons_;
  Button* pickButton_ = nullptr;
  Button* sendButton_ = nullptr;
  Button* oneClickButton_ = nullptr;
};

}  // namespace pipsim
