// The account's trades on the chart as a trader reads them: every open trade's entry, stop loss
// and take profit as a line across the main chart, labelled on the line (what it is, and for the
// stop and the target the money made or lost if the price gets there) and tagged on the price
// scale with its price. A level above or below the view becomes a tag at the scale's edge with
// an arrow. Closed trades keep their entry and exit marks; their result shows under the pointer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/draw_list.h"
#include "market/trade_controller.h"
#include "trading_screen/chart_geometry.h"
#include "trading_screen/chart_scales.h"

namespace pipsim {

struct LevelLine {
  enum class Kind { kEntry, kStopLoss, kTakeProfit };
  Kind kind = Kind::kEntry;
  double price = 0;
  double y = 0;  // the level on the screen (may lie beyond the main chart)
  Color color;
  std::string label;  // "Buy", "SL -200.00$", ...
  size_t tag = 0;     // its tag among the scale's tags
};

class TradeLevels {
 public:
  // Trades of the ledger whose levels are labelled: the most recent ones (a margin-eating stack
  // of thousands gets lines but not thousands of labels).
  static constexpr size_t kLabelledTrades = 5;

  // The levels of every open trade: lines for all, tags (appended to `tags`) and labels for the
  // most recent kLabelledTrades. Entries only when `showTrades`; stops and targets always.
  static std::vector<LevelLine> Collect(const ChartFrame& frame, const ValueScale& main,
                                        const TradeController& ledger, int decimals,
                                        double instrumentScale, bool showTrades,
                                        std::vector<ScaleTag>& tags);
  // The lines across the plot area (a level off the view draws none) and the labels on them, in
  // their tags' colours; labels that would meet are set side by side.
  static void Draw(const ChartFrame& frame, const std::vector<LevelLine>& lines,
                   const std::vector<ScaleTag>& tags, int fontSize, DrawList& draw);

  // The closed trade whose entry or exit mark lies under the screen point, among those the chart
  // marks (both ends inside the window).
  static const Trade* ClosedTradeAt(const ChartFrame& frame, const ValueScale& main,
                                    const TradeController& ledger, double x, double y);
  // "Closed buy: +12.30$ (8.5 pips)"
  static std::string Result(const Trade& trade, double instrumentScale);

  // The profit (or loss, negative) in dollars of an open trade closed at `price`, as the ledger
  // books it, for an instrument whose pip is `instrumentScale` (the chart reads no account).
  static double MoneyAt(const Trade& trade, double price, double instrumentScale);
};

}  // namespace pipsim
