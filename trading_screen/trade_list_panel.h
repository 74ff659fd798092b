// The trade list over the lower part of the trading screen: every open and closed trade, open
// trades first and then the newest closed one, with direction, entry and exit (the times of the
// fills, as a line under the title says), pips, profit and the reason it closed; the pending
// orders above them, and the orders that left the book (and why) before the closed trades. The
// selected open trade can be closed there, and the selected pending order cancelled. Long lists
// scroll (wheel, drag, the arrow buttons, the Up/Down/Page/Home/ End keys; T closes the list);
// selecting a trade shows it on the chart; "Export CSV" writes the list to the data folder and
// says the file's name. The columns are measured so that they fit the screen: on a narrow screen
// each trade takes two lines.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "market/data_holder.h"
#include "market/order_ticket.h"
#include "market/trading_user.h"
#include "trading_screen/trade_list.h"
#include "trading_screen/trade_list_columns.h"

namespace pipsim {

class TradeListPanel {
 public:
  struct Hooks {
    // Why closed trade i (of the trades shown) closed; unset: the ledger's own record.
    TradeList::ReasonOf reasonOf;
    // Moves the chart so that it shows the trade.
    std::function<void(const TradeListRow&)> showTrade;
    // Closes the open trade at this position of the shown ledger; cancels the pending order.
    std::function<DeskResult(size_t position)> closeTrade;
    std::function<DeskResult(int orderId)> cancelOrder;
  };

  // Builds the panel on the host's canvas. `baseFontSize` is the screen's text size; the list
  // may use a smaller one where its columns need it.
  TradeListPanel(Host& host, const DataHolder& holder, int baseFontSize, Hooks hooks);
  ~TradeListPanel();
  TradeListPanel(const TradeListPanel&) = delete;
  TradeListPanel& operator=(const TradeListPanel&) = delete;

  // Every frame while open: follows the ledger (trades close and open while the feed plays) and
  // the screen size, and takes the wheel, drags and keys over the list.
  void Frame(const Input& input);

  // Removes the panel's widgets (the "Close" button does this).
  void Close();
  bool IsOpen() const { return open_; }

  // What the list shows, top first.
  size_t RowCount() const { return rows_.size(); }
  const TradeListRow& DisplayRow(size_t displayIndex) const;
  size_t FirstVisible() const { return top_; }
  size_t SlotCount() const { return slots_.size(); }
  bool TwoLineRows() const { return columns_.lines() == 2; }
  int FontSize() const { return columns_.font(); }
  std::optional<size_t> Selected() const { return selected_; }
  Panel* panel() const { return panel_; }

  // Selects a row (as a tap on it does) and shows the trade on the chart.
  void SelectDisplayRow(size_t displayIndex);
  // Writes the CSV file and says so on the panel; the path written, or nothing when writing
  // failed (the panel then shows why).
  std::optional<std::filesystem::path> Export();
  // Closes the selected open trade or cancels the selected pending order, and says so.
  void ActOnSelected();

  // "trades_EURUSD_1hour_account2.csv": the account's instrument and timeframe and its place in
  // the saved list (counted from 1), so that two accounts never share a file.
  static std::string FileNameFor(const TradingUser& user, int accountNumber);

 private:
  struct Slot {
    Button* button = nullptr;
    std::vector<Label*> cells;  // columns of line 1, then of line 2
  };

  void Refresh();
  void Build();
  void Fill();
  bool VisibleRowsFit();
  void ScrollTo(long long top);
  size_t RowIndex(size_t displayIndex) const;
  std::vector<std::string> DisplayCells(size_t displayIndex) const;
  void Keys(const Input& input);
  void Pointer(const Input& input);
  // Says on the status line what the last action did, or why it was refused.
  void SetStatus(const std::string& text, bool refused);

  Host& host_;
  const DataHolder& holder_;
  int baseFont_;
  Hooks hooks_;
  bool open_ = true;

  // Closing order, then open trades in opening order, pending orders in placing order, and
  // the orders that left the book in the order they left it.
  std::vector<TradeListRow> rows_;
  size_t closedSeen_ = static_cast<size_t>(-1);
  size_t openSeen_ = static_cast<size_t>(-1);
  size_t pendingSeen_ = 0;
  size_t historySeen_ = 0;
  int nextOrderSeen_ = -1;
  int markSeen_ = -1;
  bool heldBackSeen_ = false;  // the last rows were made from a view that held back a close
  int decimals_ = 5;
  int minutesPerBar_ = 60;

  // Layout, for the screen size it was built for.
  int builtWidth_ = 0;
  int builtHeight_ = 0;
  TradeListColumns columns_;  // measured again for a new screen size or a row that does not fit
  float slotHeight_ = 0;
  PixelRect listRect_;

  Panel* panel_ = nullptr;
  Label* title_ = nullptr;
  Label* note_ = nullptr;  // what the times mean
  Label* status_ = nullptr;
  Label* empty_ = nullptr;
  Button* action_ = nullptr;  // "Close Trade" or "Cancel Order" for the selected row
  std::vector<Label*> headers_;
  std::vector<Slot> slots_;
  std::string statusText_;
  Color statusColor_{0.8f, 0.8f, 0.8f, 1};

  size_t top_ = 0;
  std::optional<size_t> selected_;  // display index
  // The selected row, to find it again when the list grows: open flag and position, or the
  // order's id and whether it is pending.
  struct Choice {
    bool open = false;
    size_t position = 0;
    int orderId = 0;
    bool pending = false;
    bool operator==(const Choice&) const = default;
  };
  static Choice ChoiceOf(const TradeListRow& row) {
    return {row.open, row.orderId != 0 ? 0 : row.position, row.orderId, row.pending};
  }
  std::optional<Choice> selectedTrade_;

  // A drag over the list scrolls it; the release of a drag selects nothing.
  bool pressInList_ = false;
  bool dragged_ = false;
  float pressY_ = 0;
  size_t pressTop_ = 0;
};

}  // namespace pipsim
