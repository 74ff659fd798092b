// The trade list's widgets: the panel laid out for the screen's size (the title, the column
// titles, a button a row, the status line and the buttons under it), and what the rows show.
#include <algorithm>
#include <cmath>

#include "screens/widget_placement.h"
#include "trading_screen/trade_list_panel.h"

namespace pipsim {
namespace {

// The panel covers the controls and the lower part of the chart, so that the chart above it
// still shows the trade the player selects.
constexpr Vec2 kPanelTopRight{1, 0.55f};
constexpr Vec2 kPanelBottomLeft{0, 0};

constexpr Color kPanelColor{0.09f, 0.1f, 0.13f, 1};
constexpr Color kText{0.85f, 0.85f, 0.85f, 1};
constexpr Color kHeader{0.8f, 0.8f, 0.4f, 1};
constexpr Color kGain{0.3f, 0.95f, 0.4f, 1};
constexpr Color kLoss{1, 0.35f, 0.3f, 1};
constexpr Color kRowEven{0.13f, 0.14f, 0.18f, 1};
constexpr Color kRowOdd{0.1f, 0.11f, 0.14f, 1};
constexpr Color kHeaderBand{0.16f, 0.17f, 0.13f, 1};
constexpr Color kRowSelected{0.2f, 0.34f, 0.58f, 1};
constexpr Color kRowPressed{0.3f, 0.45f, 0.7f, 1};

Color CellColor(int field, const TradeListRow& row) {
  if (field == 6 || field == 7) {
    const double v = field == 6 ? row.pips : row.profit;
    if (v > 0) return kGain;
    if (v < 0) return kLoss;
  }
  return kText;
}

}  // namespace

void TradeListPanel::Build() {
  if (panel_ != nullptr) panel_->Destroy();
  slots_.clear();
  headers_.clear();
  const int width = host_.screenWidth();
  const int height = host_.screenHeight();
  builtWidth_ = width;
  builtHeight_ = height;

  panel_ = host_.canvas().AddPanel("Panel");
  AdjustRect(*panel_, kPanelTopRight, kPanelBottomLeft);
  panel_->color = kPanelColor;
  const float panelW = static_cast<float>(width) * (kPanelTopRight.x - kPanelBottomLeft.x);
  const float panelH = static_cast<float>(height) * (kPanelTopRight.y - kPanelBottomLeft.y);
  TextMetrics& metrics = host_.metrics();

  // The columns' font and the lines a row takes, measured over every row the list holds.
  const float margin = std::round(static_cast<float>(baseFont_) * 0.5f);
  const float room = panelW - 2 * margin;
  std::vector<std::vector<std::string>> cells;
  for (size_t d = 0; d < rows_.size(); ++d) cells.push_back(DisplayCells(d));
  columns_ = TradeListColumns::Fit(metrics, cells, baseFont_, room);
  const int font = columns_.font();
  const int lines = columns_.lines();

  const float rowH = std::round(static_cast<float>(font) * 1.6f);
  slotHeight_ = rowH * static_cast<float>(lines);
  const float titleH = std::round(static_cast<float>(baseFont_) * 1.8f);
  const float buttonsH = std::round(static_cast<float>(baseFont_) * 2.6f);
  const float statusH = rowH;
  const float headerH = slotHeight_;
  // Pixel rectangles inside the panel, turned into fractions of it.
  auto place = [&](Widget& w, float x, float y, float wpx, float hpx) {
    AdjustRect(w, {(x + wpx) / panelW, (y + hpx) / panelH}, {x / panelW, y / panelH});
  };
  auto label = [&](Widget& parent, const std::string& text, int size, Color color,
                   TextAlign align) {
    Label* l = parent.AddLabel("InfoText");
    l->text = text;
    l->fontSize = size;
    l->color = color;
    l->alignment = align;
    return l;
  };

  const float titleY = panelH - titleH;
  title_ = label(*panel_, "", baseFont_, kHeader, TextAlign::kMiddleLeft);
  place(*title_, margin, titleY, room, titleH);
  // Under the title, what the times of the rows are.
  const int noteFont = std::max(8, baseFont_ * 4 / 5);
  const float noteH = std::round(static_cast<float>(noteFont) * 1.5f);
  const float noteY = titleY - noteH;
  note_ = label(*panel_, TradeList::TimesNote(), noteFont, kText, TextAlign::kMiddleLeft);
  note_->shrinkToFit = true;
  note_->minFontSize = 8;
  place(*note_, margin, noteY, room, noteH);

  const float headerY = noteY - headerH;
  const float listTop = headerY;
  const float listBottom = buttonsH + statusH;
  const int slotCount = std::max(1, static_cast<int>((listTop - listBottom) / slotHeight_));
  listRect_ = {margin, listTop - slotHeight_ * static_cast<float>(slotCount), room,
               slotHeight_ * static_cast<float>(slotCount)};

  // Column titles on a band of their own, in the places of the cells below them.
  Panel* head = panel_->AddPanel("Panel");
  place(*head, margin, headerY, room, headerH);
  head->color = kHeaderBand;
  const std::vector<std::string>& titles = TradeList::Headers();
  for (const TradeListColumns::Place& p : columns_.places()) {
    Label* h = label(*panel_, titles[static_cast<size_t>(p.field)], font, kHeader,
                     p.number ? TextAlign::kMiddleRight : TextAlign::kMiddleLeft);
    const float y = headerY + rowH * static_cast<float>(lines - 1 - p.line);
    const float inset = columns_.Inset(p);
    place(*h, columns_.ColumnX(p.column, margin) + inset, y, columns_.SpanWidth(p) - inset, rowH);
    headers_.push_back(h);
  }

  for (int s = 0; s < slotCount; ++s) {
    Slot slot;
    slot.button = CreateButton(*panel_, {1, 1}, {0, 0}, "IndicatorButton");
    const float y = listTop - slotHeight_ * static_cast<float>(s + 1);
    place(*slot.button, margin, y, room, slotHeight_);
    if (slot.button->label()) slot.button->label()->text.clear();
    for (const TradeListColumns::Place& p : columns_.places()) {
      Label* cell = label(*slot.button, "", font, kText,
                          p.number ? TextAlign::kMiddleRight : TextAlign::kMiddleLeft);
      // In fractions of the row button.
      const float inset = columns_.Inset(p);
      const float x = columns_.ColumnX(p.column, margin) - margin + inset;
      const float ly = rowH * static_cast<float>(lines - 1 - p.line);
      AdjustRect(*cell, {(x + columns_.SpanWidth(p) - inset) / room, (ly + rowH) / slotHeight_},
                 {x / room, ly / slotHeight_});
      slot.cells.push_back(cell);
    }
    const size_t index = static_cast<size_t>(s);
    slot.button->onClick = [this, index] {
      if (dragged_) return;  // the end of a drag over the list
      SelectDisplayRow(top_ + index);
    };
    slots_.push_back(std::move(slot));
  }
  empty_ = label(*panel_, "No trades yet.", baseFont_, kText, TextAlign::kMiddleCenter);
  place(*empty_, margin, listTop - slotHeight_, room, slotHeight_);

  status_ = label(*panel_, statusText_, baseFont_, statusColor_, TextAlign::kMiddleLeft);
  place(*status_, margin, buttonsH, room, statusH);

  // The buttons: page up and down, export, close.
  struct ButtonSpec {
    const char* text;
    float from, to;  // fractions of the panel's width
    std::function<void()> action;
    Button** field = nullptr;
  };
  // The action is sized for the longer of its texts; it shows only for a row it can act on.
  action_ = nullptr;
  const ButtonSpec buttons[] = {
      {"\u25B2", 0, 0.12f, [this] { ScrollTo(static_cast<long long>(top_) - SlotCount()); }},
      {"\u25BC", 0.12f, 0.24f, [this] { ScrollTo(static_cast<long long>(top_ + SlotCount())); }},
      {"Cancel Order", 0.24f, 0.5f, [this] { ActOnSelected(); }, &action_},
      {"Export CSV", 0.5f, 0.75f, [this] { Export(); }},
      {"Close", 0.75f, 1, [this] { Close(); }},
  };
  for (const ButtonSpec& b : buttons) {
    Button* button =
        CreateButton(*panel_, {b.to, buttonsH / panelH}, {b.from, 0}, "IndicatorButton");
    const float w = panelW * (b.to - b.from);
    int size = baseFont_;
    while (size > 8 && metrics.Width(b.text, size) > w * 0.85f) size = size * 9 / 10;
    SetButtonLabel(*button, b.text, size, {1, 1, 1, 1});
    button->onClick = b.action;
    if (b.field) *b.field = button;
  }
  ScrollTo(static_cast<long long>(top_));
}

bool TradeListPanel::VisibleRowsFit() {
  for (size_t s = 0; s < slots_.size() && top_ + s < rows_.size(); ++s) {
    if (!columns_.Fits(host_.metrics(), DisplayCells(top_ + s))) return false;
  }
  return true;
}

void TradeListPanel::SetStatus(const std::string& text, bool refused) {
  statusText_ = text;
  statusColor_ = refused ? kLoss : kGain;
  if (status_ == nullptr) return;
  status_->text = text;
  status_->color = statusColor_;
  // A long file name on a narrow screen shrinks rather than wraps out of its line.
  const float room = status_->rect().width > 0 ? status_->rect().width
                                               : static_cast<float>(host_.screenWidth()) * 0.9f;
  int size = baseFont_;
  while (size > 8 && host_.metrics().Width(text, size) + 0.7f * static_cast<float>(size) > room) {
    size = size * 9 / 10;
  }
  status_->fontSize = size;
}

void TradeListPanel::Fill() {
  if (!open_ || panel_ == nullptr) return;
  const size_t closed = closedSeen_;
  title_->text =
      "Trades: " + std::to_string(closed) + " closed, " + std::to_string(openSeen_) + " open";
  if (pendingSeen_ > 0) title_->text += "; " + std::to_string(pendingSeen_) + " pending";
  // A list longer than the panel says which of its rows show, as a scroll bar would.
  if (rows_.size() > slots_.size()) {
    title_->text += "; rows " + std::to_string(top_ + 1) + " to " +
                    std::to_string(std::min(rows_.size(), top_ + slots_.size())) + " of " +
                    std::to_string(rows_.size());
  }
  empty_->SetActive(rows_.empty());
  if (action_ != nullptr) {
    const TradeListRow* row =
        selected_ && *selected_ < rows_.size() ? &DisplayRow(*selected_) : nullptr;
    const bool closable = row && row->open && hooks_.closeTrade;
    const bool cancellable = row && row->pending && hooks_.cancelOrder;
    action_->SetActive(closable || cancellable);
    if (action_->label()) action_->label()->text = cancellable ? "Cancel Order" : "Close Trade";
  }
  const std::vector<TradeListColumns::Place>& places = columns_.places();
  for (size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const size_t d = top_ + s;
    if (d >= rows_.size()) {
      slot.button->Hide();
      continue;
    }
    slot.button->Show();
    const TradeListRow& row = DisplayRow(d);
    const std::vector<std::string> cells = TradeList::Cells(row, decimals_);
    for (size_t k = 0; k < places.size(); ++k) {
      slot.cells[k]->text = cells[static_cast<size_t>(places[k].field)];
      slot.cells[k]->color = CellColor(places[k].field, row);
    }
    const bool chosen = selected_ && *selected_ == d;
    const Color normal = chosen ? kRowSelected : (d % 2 == 0 ? kRowEven : kRowOdd);
    setButtonColors(*slot.button, chosen ? kRowSelected : kRowPressed * 0.8f, normal, kRowPressed);
  }
}

}  // namespace pipsim
