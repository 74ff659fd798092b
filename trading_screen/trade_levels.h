// The account's trades on the chart as a trader reads them: every open trade's entry, stop loss
// and take profit as a line across the main chart, tagged on the price scale with its price and
// labelled in a strip of its own between the newest bar and the scale (what it is, and for the
// stop and the target the money made or lost if the price gets there), so that no label covers a
// candle. A level above or below the view becomes a tag at the scale's edge with an arrow. Trades
// are marked where they entered and, once closed, where they left, the exit mark coloured by
// what the trade made; a closed trade's result shows under the pointer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/draw_list.h"
#include "market/trade_controller.h"
#include "trading_screen/chart_geometry.h"
#include "trading_screen/chart_scales.h"

namespace pipsim {

namespace chart {
class Painter;
}

// Stops in blue and targets in yellow, solid: a trade's and a pending order's alike.
namespace level_colours {
inline constexpr Color kStopLine{0.3f, 0.5f, 1, 0.9f};
inline constexpr Color kStopTag{0.12f, 0.3f, 0.9f, 1};
inline constexpr Color kTargetLine{1, 0.92156863f, 0.015686275f, 0.9f};
inline constexpr Color kTargetTag{1, 0.92156863f, 0.015686275f, 1};
}  // namespace level_colours

struct LevelLine {
  enum class Kind { kEntry, kStopLoss, kTakeProfit };
  Kind kind = Kind::kEntry;
  double price = 0;
  double y = 0;  // the level on the screen (may lie beyond the main chart)
  Color color;
  std::string label;  // "Buy", "SL -200.00$", ...
  double money = 0;   // what a stop or target books if the price gets there
  size_t tag = 0;     // its tag among the scale's tags
};

class TradeLevels {
 public:
  // Trades of the ledger whose levels are labelled: the most recent ones (a margin-eating stack
  // of thousands gets lines but not thousands of labels).
  static constexpr size_t kLabelledTrades = 5;

  // The levels of every open trade: lines for all, tags (appended to `tags`) and labels for the
  // most recent kLabelledTrades. Entries only when `showTrades`; stops and targets always. An
  // entry's tag is a frame in its side's colour, a stop's and a target's a solid block.
  static std::vector<LevelLine> Collect(const ChartFrame& frame, const ValueScale& main,
                                        const TradeController& ledger, int decimals,
                                        double instrumentScale, bool showTrades,
                                        std::vector<ScaleTag>& tags);
  // The labels as they are drawn: one for each tag that labelled lines point to, saying once
  // what the trades at that level share ("Buy", "Buy \u00D72") and booking their money together
  // ("SL -35.14$"). Parallel to `tags` (empty where a tag has no label).
  static std::vector<std::string> Labels(const std::vector<LevelLine>& lines,
                                         const std::vector<ScaleTag>& tags);
  // The width (screen fraction) of the strip at the plot's right, right of the newest bar, that
  // holds the labels: room for a stop's label of three figures ("SL -123.45$") at `fontSize`,
  // and between 8 % and 18 % of the plot's width whatever the screen. It is there with or
  // without trades, so that the bars do not move when a trade opens.
  static double StripWidth(const ChartFrame& frame, int fontSize);
  // The lines across the plot area (a level off the view draws none), and in the strip at the
  // plot's right edge the labels, each level with its placed tag and in the tag's colours. A
  // label too long for the strip is set smaller, and reaches left of it over the bars only when
  // even that is not enough (or when there is no strip).
  static void Draw(const ChartFrame& frame, const std::vector<LevelLine>& lines,
                   const std::vector<ScaleTag>& tags, const std::vector<std::string>& labels,
                   int fontSize, DrawList& draw);

  // How large a trade's marks are: an entry is a triangle `halfWidth` either side of its bar's
  // middle and `height` tall, its tip at the entry price (pointing up for a buy, down for a
  // sell); an exit is a diamond as wide and as tall around the exit price.
  struct MarkSize {
    double halfWidth = 0;
    double height = 0;
  };
  static MarkSize Marks(const ChartFrame& frame);
  // The entry marks of the open trades and the entry and exit marks of the closed ones, of the
  // trades with their marks inside the window (open: the entry; closed: both ends), a closed
  // trade's two marks joined by a line; the exit mark green for a win, red for a loss.
  static void DrawMarks(const ChartFrame& frame, const ValueScale& main,
                        const TradeController& ledger, chart::Painter& painter);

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
