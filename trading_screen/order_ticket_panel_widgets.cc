// The order ticket's widgets: the panel laid out in one column or two (side and type, the
// fields with how each is given, the preview, the one-click size, the status and the buttons),
// which of its choices are on, and its keys.
#include <algorithm>
#include <cmath>

#include "base/vocabulary.h"
#include "screens/widget_placement.h"
#include "trading_screen/order_ticket_panel.h"

namespace pipsim {
namespace {

constexpr Color kTitle{0.8f, 0.8f, 0.4f, 1};
constexpr Color kText{0.88f, 0.88f, 0.88f, 1};
constexpr Color kRefused{1, 0.4f, 0.35f, 1};
constexpr Color kIdle{0.2f, 0.22f, 0.27f, 1};
constexpr Color kBuyOn{0, 0.45f, 0.12f, 1};
constexpr Color kSellOn{0.55f, 0.08f, 0.08f, 1};
constexpr Color kTypeOn{0.2f, 0.34f, 0.58f, 1};
constexpr Color kPressed{0.35f, 0.5f, 0.75f, 1};

const std::vector<std::string>& SizeItems() {
  static const std::vector<std::string> items = {"lots", "units", "$ at risk", "% at risk"};
  return items;
}
constexpr OrderSize::Kind kSizeKinds[] = {OrderSize::Kind::kLots, OrderSize::Kind::kUnits,
                                          OrderSize::Kind::kRiskMoney,
                                          OrderSize::Kind::kRiskPercent};

using Mode = OrderTicketPanel::LevelMode;
const std::vector<std::string>& StopItems() {
  static const std::vector<std::string> items = {"none", "price", "pips", "$"};
  return items;
}
const std::vector<std::string>& TargetItems() {
  static const std::vector<std::string> items = {"none", "price", "pips", "$", "R"};
  return items;
}
constexpr Mode kModes[] = {Mode::kNone, Mode::kPrice, Mode::kPips, Mode::kMoney, Mode::kR};

size_t IndexOf(Mode mode) {
  return static_cast<size_t>(std::find(std::begin(kModes), std::end(kModes), mode) -
                             std::begin(kModes));
}
size_t IndexOf(OrderSize::Kind kind) {
  return static_cast<size_t>(std::find(std::begin(kSizeKinds), std::end(kSizeKinds), kind) -
                             std::begin(kSizeKinds));
}

}  // namespace

void OrderTicketPanel::Build(const Layout& l, bool two) {
  const int f = l.font;
  const float m = l.margin;
  const float colW = l.ColumnWidth(two);
  const float rightX = l.SecondColumnX(two);
  const auto rowY = [&](int r) { return l.RowY(r); };
  const float h = l.WidgetHeight();
  const float captionW = std::round(colW * 0.28f);
  const float modeW = std::round(colW * 0.24f);
  const float modeX = m + captionW;
  const float boxX = modeX + modeW;
  const float boxW = colW - captionW - modeW;
  const auto field = [&](NumberField& n, const std::string& caption, int row) {
    n.Create(*panel(), caption);
    n.Place(m, captionW, boxX, boxW, rowY(row), h, l.width, l.height, f);
  };

  const std::optional<PendingOrder> order = ShownOrder();
  std::string title = "New order";
  if (orderId_) {
    title = !order
                ? "The order is no longer pending"
                : vocab::Capitalised(OrderName(order->direction, order->type)) + " #" +
                      std::to_string(*orderId_) + ", " + vocab::Lots(order->units / UnitsPerLot());
  }
  title_ = AddText(title, kTitle, TextAlign::kMiddleLeft, f);
  Place(*title_, m, rowY(0), colW, h);

  // Side and type.
  sideButtons_.clear();
  typeButtons_.clear();
  const float toggleW = colW / 5;
  const struct {
    const char* text;
    std::function<void()> act;
    bool side;
  } toggles[] = {
      {"Buy", [this] { SetSide(1); }, true},
      {"Sell", [this] { SetSide(-1); }, true},
      {"Market", [this] { SetType(OrderType::kMarket); }, false},
      {"Limit", [this] { SetType(OrderType::kLimit); }, false},
      {"Stop", [this] { SetType(OrderType::kStop); }, false},
  };
  for (size_t i = 0; i < std::size(toggles); ++i) {
    Button* b = AddButton(toggles[i].text, toggles[i].act, f);
    Place(*b, m + toggleW * static_cast<float>(i), rowY(1), toggleW - 4, h);
    (toggles[i].side ? sideButtons_ : typeButtons_).push_back(b);
  }

  // The price: typed, stepped or picked for a pending order; the market's for a market order.
  field(price_, "Price", 2);
  price_.SetStep(Pip());
  price_.SetFormat([d = Decimals()](double v) { return vocab::TypedNumber(v, d); });
  price_.SetBoxShown(Pending());
  pickButton_ = nullptr;
  marketPrice_ = nullptr;
  if (Pending()) {
    pickButton_ = AddButton(
        "Pick", [this] { StartPicking(); }, f);
    Place(*pickButton_, modeX, rowY(2), modeW - 4, h);
  } else {
    marketPrice_ = AddText("", kText, TextAlign::kMiddleLeft, f);
    Place(*marketPrice_, modeX, rowY(2), colW - captionW, h);
  }

  // Size, stop and target: how each is given, and the number.
  Dropdown* sizeKind = AddChoice(
      "Size", SizeItems(), IndexOf(sizeKind_), [this](size_t i) { SetSizeKind(kSizeKinds[i]); }, f);
  Place(*sizeKind, modeX, rowY(3), modeW - 4, h);
  field(size_, "Size", 3);
  ApplySizeKind();
  // A pending order keeps its size, its trailing distance and its expiry; the title and the
  // preview say them.
  sizeKind->SetActive(!orderId_);
  size_.SetShown(!orderId_);
  Dropdown* stopMode = AddChoice(
      "Stop loss", StopItems(), IndexOf(stopMode_), [this](size_t i) { SetStopMode(kModes[i]); },
      f);
  Place(*stopMode, modeX, rowY(4), modeW - 4, h);
  field(stop_, "Stop loss", 4);
  SetStopMode(stopMode_);
  Dropdown* targetMode = AddChoice(
      "Take profit", TargetItems(), IndexOf(targetMode_),
      [this](size_t i) { SetTargetMode(kModes[i]); }, f);
  Place(*targetMode, modeX, rowY(5), modeW - 4, h);
  field(target_, "Take profit", 5);
  SetTargetMode(targetMode_);
  field(trail_, "Trail (pips)", 6);
  trail_.SetFormat([](double v) { return vocab::TypedNumber(v, 1); });
  trail_.SetShown(!orderId_);
  field(expiry_, "Expiry (days)", 7);
  expiry_.SetFormat([](double v) { return vocab::TypedNumber(v, 0); });
  expiry_.SetShown(Pending() && !orderId_);

  // The preview, the one-click size, what the last action did, and the buttons.
  int right = two ? 0 : 8;
  const int previewRows = two ? 5 : 4;
  previewLabel_ = AddText(previewText_, kText, TextAlign::kUpperLeft, f);
  previewLabel_->shrinkToFit = false;
  previewLabel_->fitWrapped = true;
  Place(*previewLabel_, rightX, rowY(right + previewRows - 1), colW,
        static_cast<float>(previewRows) * l.row - (l.row - h));
  right += previewRows;
  oneClickLabel_ = AddText("", kText, TextAlign::kMiddleLeft, f);
  Place(*oneClickLabel_, rightX, rowY(right), colW, h);
  oneClickLabel_->SetActive(!orderId_);
  ++right;
  Label* status = AddStatus(f);
  Place(*status, rightX, rowY(right), colW, h);
  ++right;
  const float buttonW = colW / 3;
  const int buttonRow = right;
  sendButton_ = AddButton(
      "Send", [this] { Send(); }, f);
  Place(*sendButton_, rightX, rowY(buttonRow), buttonW - 4, h);
  oneClickButton_ = nullptr;
  if (orderId_) {
    Button* cancel = AddButton(
        "Cancel Order", [this] { CancelOrder(); }, f);
    Place(*cancel, rightX + buttonW, rowY(buttonRow), buttonW - 4, h);
  } else {
    oneClickButton_ = AddButton(
        "", [this] { ToggleOneClickSize(); }, f);
    Place(*oneClickButton_, rightX + buttonW, rowY(buttonRow), buttonW - 4, h);
  }
  Button* close = AddButton(
      "Close", [this] { Close(); }, f);
  Place(*close, rightX + 2 * buttonW, rowY(buttonRow), buttonW, h);

  TakeFields({&price_, &size_, &stop_, &target_, &trail_, &expiry_});
  dirty_ = true;
  ShowChoices();
}

void OrderTicketPanel::ShowPreview() {
  if (!previewLabel_) return;
  previewLabel_->text = previewText_;
  previewLabel_->color = previewMade_ ? kText : kRefused;
}

void OrderTicketPanel::ShowChoices() {
  const auto paint = [](Button* b, bool on, Color onColor) {
    if (b) setButtonColors(*b, on ? onColor : kPressed * 0.8f, on ? onColor : kIdle, kPressed);
  };
  if (sideButtons_.size() == 2) {
    paint(sideButtons_[0], side_ == 1, kBuyOn);
    paint(sideButtons_[1], side_ == -1, kSellOn);
  }
  const OrderType types[] = {OrderType::kMarket, OrderType::kLimit, OrderType::kStop};
  for (size_t i = 0; i < typeButtons_.size() && i < 3; ++i) {
    paint(typeButtons_[i], type_ == types[i], kTypeOn);
  }
  paint(pickButton_, picking_, kTypeOn);
  if (sendButton_) {
    const std::string name = vocab::Capitalised(OrderName(side_, type_));
    SetButtonLabel(*sendButton_, orderId_ ? "Change Order" : "Send " + name,
                   sendButton_->label()->fontSize, {1, 1, 1, 1});
    paint(sendButton_, true, side_ == -1 ? kSellOn : kBuyOn);
  }
  const TicketDefaults& d = session_.ticket();
  if (oneClickLabel_) {
    std::string size = "the whole equity";
    if (d.oneClickSize) {
      const OrderSize& s = *d.oneClickSize;
      switch (s.kind) {
        case OrderSize::Kind::kLots:
          size = vocab::Lots(s.value);
          break;
        case OrderSize::Kind::kUnits:
          size = vocab::Units(s.value);
          break;
        case OrderSize::Kind::kRiskMoney:
          size = vocab::TicketMoney(s.value) + " at risk";
          break;
        case OrderSize::Kind::kRiskPercent:
          size = vocab::SharePercent(s.value) + " at risk";
          break;
      }
    }
    oneClickLabel_->text = "Buy and Sell buttons: " + size;
  }
  if (oneClickButton_) {
    const auto size = size_.value();
    const bool same = size && d.oneClickSize && *d.oneClickSize == OrderSize{sizeKind_, *size};
    SetButtonLabel(*oneClickButton_, same ? "Buy/Sell: Equity" : "Size for Buy/Sell",
                   oneClickButton_->label()->fontSize, {1, 1, 1, 1});
  }
}

bool OrderTicketPanel::OnKey(const KeyPress& press) {
  if (press.repeat || press.modifiers.ctrl || press.modifiers.alt) return false;
  if (press.key == Key::kEnter) {
    Send();
    return true;
  }
  // O opened the ticket and O closes it.
  if (press.key == Key::kO) {
    Close();
    return true;
  }
  return false;
}

void OrderTicketPanel::Follow() {
  const MarketQuote quote = session_.Quote();
  const TradeController& ledger = session_.account().tradeController;
  const size_t trades = ledger.openTrades.size() + ledger.closedTrades.size();
  if (dirty_ || quote.index != previewedAt_ || trades != previewedTrades_) UpdatePreview();
  if (marketPrice_) {
    marketPrice_->text = "at the market, " + vocab::Price(quote.price, Decimals());
  }
  ShowChoices();
}

}  // namespace pipsim
