#include "trading_screen/trade_levels.h"

#include <algorithm>
#include <cmath>

#include "base/number_format.h"

namespace pipsim {
namespace {

constexpr Color kBuyLine{0.15f, 1, 0.15f, 0.85f};
constexpr Color kSellLine{1, 0.15f, 0.15f, 0.85f};
constexpr Color kBuyTag{0.1f, 0.5f, 0.18f, 1};
constexpr Color kSellTag{0.62f, 0.12f, 0.12f, 1};
// Stops in blue and targets in yellow, as their marks always were.
constexpr Color kStopLine{0.3f, 0.5f, 1, 0.9f};
constexpr Color kStopTag{0.12f, 0.3f, 0.9f, 1};
constexpr Color kTargetLine{1, 0.92156863f, 0.015686275f, 0.9f};
constexpr Color kTargetTag{1, 0.92156863f, 0.015686275f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

std::string Money(double dollars) {
  return (dollars > 0 ? "+" : "") + FormatN(dollars, 2) + "$";
}

}  // namespace

double TradeLevels::MoneyAt(const Trade& trade, double price, double instrumentScale) {
  const double move = trade.IsSell() ? trade.entryPrice - price : price - trade.entryPrice;
  return trade.pipScale * move / instrumentScale;
}

std::vector<LevelLine> TradeLevels::Collect(const ChartFrame& frame, const ValueScale& main,
                                            const TradeController& ledger, int decimals,
                                            double instrumentScale, bool showTrades,
                                            std::vector<ScaleTag>& tags) {
  (void)frame;
  std::vector<LevelLine> lines;
  if (!main.usable) return lines;
  const size_t count = ledger.openTrades.size();
  const size_t firstLabelled = count > kLabelledTrades ? count - kLabelledTrades : 0;
  const double top = main.yMin + main.height;
  for (size_t i = 0; i < count; ++i) {
    const Trade& t = ledger.openTrades[i];
    const bool labelled = i >= firstLabelled;
    auto add = [&](LevelLine::Kind kind, double price, Color line, Color fill, Color text,
                   std::string label, int priority) {
      LevelLine l;
      l.kind = kind;
      l.price = price;
      l.y = main.Y(price);
      l.color = line;
      // A level beyond the view says which way it lies, on the scale and on its label.
      const bool below = l.y<main.yMin, above = l.y> top;
      const std::string arrow = above ? "\u25B2 " : below ? "\u25BC " : "";
      l.label = arrow + label;
      l.tag = SIZE_MAX;
      if (labelled && std::isfinite(l.y)) {
        ScaleTag tag;
        tag.level = l.y;
        tag.text = arrow + FormatN(price, decimals);
        tag.fill = fill;
        tag.textColor = text;
        tag.priority = priority;
        l.tag = tags.size();
        tags.push_back(std::move(tag));
      }
      lines.push_back(std::move(l));
    };
    if (showTrades) {
      add(LevelLine::Kind::kEntry, t.entryPrice, t.IsSell() ? kSellLine : kBuyLine,
          t.IsSell() ? kSellTag : kBuyTag, kWhite, t.IsSell() ? "Sell" : "Buy", 2);
    }
    if (t.stopLoss != 0) {
      add(LevelLine::Kind::kStopLoss, t.stopLoss, kStopLine, kStopTag, kWhite,
          "SL " + Money(MoneyAt(t, t.stopLoss, instrumentScale)), 1);
    }
    if (t.takeProfit != 0) {
      add(LevelLine::Kind::kTakeProfit, t.takeProfit, kTargetLine, kTargetTag, kBlack,
          "TP " + Money(MoneyAt(t, t.takeProfit, instrumentScale)), 1);
    }
  }
  return lines;
}

void TradeLevels::Draw(const ChartFrame& frame, const std::vector<LevelLine>& lines,
                       const std::vector<ScaleTag>& tags, int fontSize, DrawList& draw) {
  const double right = frame.PlotRight();
  const double top = frame.main.y + frame.main.height;
  draw.Begin(PrimitiveType::kLines);
  for (const LevelLine& l : lines) {
    if (!(l.y >= frame.main.y && l.y <= top)) continue;  // beyond the view: the tag's arrow says so
    draw.SetColor(l.color);
    draw.Vertex(static_cast<double>(frame.main.x), l.y);
    draw.Vertex(right, l.y);
  }
  draw.End();
  // Labels at the right end of their lines, on the lines (stacked only where two would meet; a
  // level off the view has its label at the edge, as its tag).
  std::vector<ScaleTag> labels;
  for (const LevelLine& l : lines) {
    if (l.tag >= tags.size()) continue;
    ScaleTag t = tags[l.tag];
    t.level = l.y;
    t.text = l.label;
    labels.push_back(std::move(t));
  }
  PriceScale::PlaceTags(labels, PriceScale::TagHeight(frame, fontSize), frame.main.y, top);
  const double pad = frame.Px(std::round(0.3 * fontSize));
  const double margin = frame.Px(std::round(0.5 * fontSize));
  for (const ScaleTag& label : labels) {
    const double w = frame.Px(frame.TextWidth(label.text, fontSize)) + 2 * pad;
    const double x1 = right - margin, x0 = x1 - w;
    draw.FillRect(static_cast<float>(x0), static_cast<float>(label.y0), static_cast<float>(x1),
                  static_cast<float>(label.y1), label.fill);
    DrawTextItem text;
    text.text = label.text;
    text.x0 = static_cast<float>(x0 + pad);
    text.x1 = static_cast<float>(x1 - pad);
    text.y0 = static_cast<float>(label.y0);
    text.y1 = static_cast<float>(label.y1);
    text.fontSize = fontSize;
    text.color = label.textColor;
    text.layer = 1;
    draw.Text(std::move(text));
  }
}

const Trade* TradeLevels::ClosedTradeAt(const ChartFrame& frame, const ValueScale& main,
                                        const TradeController& ledger, double x, double y) {
  if (!main.usable) return nullptr;
  // The marks are 0.02 wide and 0.02 high from their bar's left edge; a little slack around them
  // so that a finger finds them.
  const double slack = 0.01;
  auto near = [&](int index, double price) {
    const double mx = frame.X(index), my = main.Y(price);
    return x >= mx - slack && x <= mx + 0.02 + slack && y >= my - 0.01 - slack &&
           y <= my + 0.01 + slack;
  };
  // The latest trade first: it is drawn over the older ones.
  for (auto it = ledger.closedTrades.rbegin(); it != ledger.closedTrades.rend(); ++it) {
    const Trade& t = *it;
    if (!(frame.s0 < t.entryIndex && t.entryIndex < frame.s1 && frame.s0 < t.exitIndex &&
          t.exitIndex < frame.s1)) {
      continue;
    }
    if (near(t.entryIndex, t.entryPrice) || near(t.exitIndex, t.exitPrice)) return &t;
  }
  return nullptr;
}

std::string TradeLevels::Result(const Trade& trade, double instrumentScale) {
  const double pips =
      (trade.exitPrice - trade.entryPrice) * (trade.IsSell() ? -1 : 1) / instrumentScale;
  return std::string(trade.IsSell() ? "Closed sell: " : "Closed buy: ") +
         Money(MoneyAt(trade, trade.exitPrice, instrumentScale)) + " (" + FormatN(pips, 1) +
         " pips)";
}

}  // namespace pipsim
