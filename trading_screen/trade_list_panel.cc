#include "trading_screen/trade_list_panel.h"

#include <algorithm>
#include <cmath>

#include "market/drawn_ledger.h"
#include "market/live_feed.h"
#include "market/trade_constants.h"

namespace pipsim {

TradeListPanel::TradeListPanel(Host& host, const DataHolder& holder, int baseFontSize, Hooks hooks)
    : host_(host), holder_(holder), baseFont_(std::max(8, baseFontSize)), hooks_(std::move(hooks)) {
  const TradingUser& user = *TradingUser::currentUser;
  decimals_ = TradeList::PriceDecimals(user.instrumentIndex);
  minutesPerBar_ = TradeConstants::timeFrameInts.at(static_cast<size_t>(user.timeFrameIndex));
  Refresh();
  Build();
}

TradeListPanel::~TradeListPanel() {
  Close();
}

void TradeListPanel::Close() {
  if (panel_ != nullptr) panel_->Destroy();
  panel_ = nullptr;
  slots_.clear();
  headers_.clear();
  title_ = note_ = status_ = empty_ = nullptr;
  action_ = nullptr;
  open_ = false;
}

const TradeListRow& TradeListPanel::DisplayRow(size_t displayIndex) const {
  return rows_.at(RowIndex(displayIndex));
}

size_t TradeListPanel::RowIndex(size_t d) const {
  // Pending orders first, then open trades, then the orders that left the book, then closed
  // trades; each newest first.
  const size_t closed = closedSeen_;
  const size_t pending = pendingSeen_;
  const size_t history = historySeen_;
  const size_t open = rows_.size() - closed - pending - history;
  if (d < pending) return closed + open + (pending - 1 - d);
  d -= pending;
  if (d < open) return closed + (open - 1 - d);
  d -= open;
  if (d < history) return closed + open + pending + (history - 1 - d);
  d -= history;
  return closed - 1 - d;
}

std::vector<std::string> TradeListPanel::DisplayCells(size_t displayIndex) const {
  return TradeList::Cells(DisplayRow(displayIndex), decimals_);
}

void TradeListPanel::Refresh() {
  // The trades as they stood at the right-most bar the chart draws at the live edge, where the
  // open ones are marked too: the list never tells of a bar the chart has not drawn.
  const TradingUser& user = *TradingUser::currentUser;
  const int mark = LiveFeed::LastDrawnBar(holder_);
  const DrawnLedger drawn(user.tradeController, user.accountEquity, mark);
  const TradeController& ledger = drawn.trades();
  if (ledger.closedTrades.size() == closedSeen_ && ledger.openTrades.size() == openSeen_ &&
      mark == markSeen_ && ledger.pendingOrders.size() == pendingSeen_ &&
      ledger.orderEvents.size() == historySeen_ && ledger.nextOrderId == nextOrderSeen_) {
    return;
  }
  const double scale = user.instrumentScale;
  // Closed trades only grow and never change: their rows are kept, the new ones added; the open
  // trades' rows are made again (their marks move with the feed). After a view that held back a
  // close of the live bar, the order of the newest closes may differ, so all are made again.
  const size_t closedKept = ledger.closedTrades.size() >= closedSeen_ &&
                                    closedSeen_ != static_cast<size_t>(-1) && !heldBackSeen_
                                ? closedSeen_
                                : 0;
  heldBackSeen_ = drawn.hidesAnything();
  const TradeList::ReasonOf reasonOf = hooks_.reasonOf ? hooks_.reasonOf : [&ledger](size_t i) {
    return std::string(CloseReasonName(ledger.ReasonOf(i)));
  };
  rows_.resize(std::min(rows_.size(), closedKept));
  for (size_t i = rows_.size(); i < ledger.closedTrades.size(); ++i) {
    rows_.push_back(
        TradeList::ClosedRow(ledger, i, scale, holder_.dataPoints, minutesPerBar_, reasonOf));
  }
  for (TradeListRow& row :
       TradeList::OpenRows(ledger, scale, holder_.dataPoints, minutesPerBar_, mark)) {
    rows_.push_back(std::move(row));
  }
  for (TradeListRow& row : TradeList::PendingRows(ledger, holder_.dataPoints, minutesPerBar_)) {
    rows_.push_back(std::move(row));
  }
  for (TradeListRow& row :
       TradeList::OrderHistoryRows(ledger, holder_.dataPoints, minutesPerBar_)) {
    rows_.push_back(std::move(row));
  }
  closedSeen_ = ledger.closedTrades.size();
  openSeen_ = ledger.openTrades.size();
  pendingSeen_ = ledger.pendingOrders.size();
  historySeen_ = ledger.orderEvents.size();
  nextOrderSeen_ = ledger.nextOrderId;
  markSeen_ = mark;
  // The selection follows its trade; a trade that closed since is found among the closed ones
  // no more (its open position is gone), so the selection is dropped.
  selected_.reset();
  if (selectedTrade_) {
    for (size_t d = 0; d < rows_.size(); ++d) {
      if (ChoiceOf(DisplayRow(d)) == *selectedTrade_) selected_ = d;
    }
    if (!selected_) selectedTrade_.reset();
  }
}

void TradeListPanel::ScrollTo(long long top) {
  const long long last = std::max<long long>(
      0, static_cast<long long>(rows_.size()) - static_cast<long long>(slots_.size()));
  top_ = static_cast<size_t>(std::clamp<long long>(top, 0, last));
  Fill();
}

void TradeListPanel::SelectDisplayRow(size_t displayIndex) {
  if (displayIndex >= rows_.size()) return;
  selected_ = displayIndex;
  const TradeListRow& row = DisplayRow(displayIndex);
  selectedTrade_ = ChoiceOf(row);
  // Keep the selected row in view.
  if (displayIndex < top_) {
    top_ = displayIndex;
  } else if (!slots_.empty() && displayIndex >= top_ + slots_.size()) {
    top_ = displayIndex + 1 - slots_.size();
  }
  ScrollTo(static_cast<long long>(top_));
  if (hooks_.showTrade) hooks_.showTrade(row);
}

void TradeListPanel::Keys(const Input& input) {
  for (const KeyPress& k : input.keys) {
    // T opened the list and T closes it.
    if (k.key == Key::kT && !k.repeat && !k.modifiers.ctrl && !k.modifiers.alt) {
      Close();
      return;
    }
    if (rows_.empty()) continue;
    const size_t last = rows_.size() - 1;
    const size_t page = std::max<size_t>(1, slots_.size());
    const size_t at = selected_.value_or(0);
    switch (k.key) {
      case Key::kDown:
        SelectDisplayRow(selected_ ? std::min(last, at + 1) : 0);
        break;
      case Key::kUp:
        SelectDisplayRow(at == 0 ? 0 : at - 1);
        break;
      case Key::kPageDown:
        SelectDisplayRow(std::min(last, at + page));
        break;
      case Key::kPageUp:
        SelectDisplayRow(at > page ? at - page : 0);
        break;
      case Key::kHome:
        SelectDisplayRow(0);
        break;
      case Key::kEnd:
        SelectDisplayRow(last);
        break;
      default:
        break;
    }
  }
}

void TradeListPanel::Pointer(const Input& input) {
  if (panel_ == nullptr) return;
  const PixelRect& p = panel_->rect();
  const PixelRect list{p.x + listRect_.x, p.y + listRect_.y, listRect_.width, listRect_.height};
  if (input.wheelClicks != 0 && p.Contains(input.pointer)) {
    // Away from the player shows the rows above.
    ScrollTo(static_cast<long long>(top_) - 3LL * input.wheelClicks);
  }
  if (input.pointerDown) {
    pressInList_ = list.Contains(input.pointer);
    dragged_ = false;
    pressY_ = input.pointer.y;
    pressTop_ = top_;
  } else if (input.pointerHeld && pressInList_ && slotHeight_ > 0) {
    const float dy = input.pointer.y - pressY_;
    if (std::fabs(dy) > host_.DragSlop()) dragged_ = true;
    if (dragged_) {
      // The rows follow the finger: moving it up brings the rows below into view.
      const auto rows = static_cast<long long>(std::lround(dy / slotHeight_));
      ScrollTo(static_cast<long long>(pressTop_) + rows);
    }
  }
  if (!input.pointerHeld && !input.pointerDown) {
    pressInList_ = false;
    dragged_ = false;
  }
}

void TradeListPanel::Frame(const Input& input) {
  if (!open_) return;
  if (host_.screenWidth() != builtWidth_ || host_.screenHeight() != builtHeight_) {
    Refresh();
    Build();
  } else {
    Refresh();
    // A new trade may need a wider column than any measured so far (a bigger profit): the
    // layout is measured again rather than letting a cell wrap.
    if (VisibleRowsFit()) {
      Fill();
    } else {
      Build();
    }
  }
  Keys(input);
  Pointer(input);
}

}  // namespace pipsim
