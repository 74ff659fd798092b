#include "trading_screen/trade_levels.h"

#include <algorithm>
#include <cmath>

#include "base/vocabulary.h"
#include "trading_screen/chart_painter.h"

namespace pipsim {
namespace {

constexpr Color kBuyLine{0.15f, 1, 0.15f, 0.85f};
constexpr Color kSellLine{1, 0.15f, 0.15f, 0.85f};
// An entry's tag is a frame in its side's colour on the chart's own dark, with its text in that
// colour: beside the last price's solid tag (red or green by its bar) it never merges into one
// block.
constexpr Color kEntryFill{0.06f, 0.07f, 0.09f, 1};
constexpr Color kBuyFrame{0.25f, 0.9f, 0.3f, 1};
constexpr Color kSellFrame{1, 0.35f, 0.35f, 1};
using namespace level_colours;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

// The marks: an open trade's entry in its side's full colour, a closed one's paler; the exit by
// what the trade made.
constexpr Color kOpenBuy{0.15f, 1, 0.15f, 1};
constexpr Color kOpenSell{1, 0.15f, 0.15f, 1};
constexpr Color kClosedBuy{0.35f, 0.8f, 0.35f, 1};
constexpr Color kClosedSell{0.8f, 0.35f, 0.35f, 1};
constexpr Color kWin{0.3f, 0.95f, 0.45f, 1};
constexpr Color kLoss{1, 0.3f, 0.25f, 1};
constexpr Color kEven{0.7f, 0.7f, 0.7f, 1};
constexpr Color kMarkEdge{0.03f, 0.03f, 0.04f, 1};

// The strip's margin either side of a label, in pixels at the label's size.
double Margin(const ChartFrame& frame, int fontSize) {
  return frame.Px(std::round(0.3 * fontSize));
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
                   Color outline, std::string label, double money) {
      LevelLine l;
      l.kind = kind;
      l.price = price;
      l.y = main.Y(price);
      l.color = line;
      l.money = money;
      // A level beyond the view says which way it lies, on the scale and on its label.
      const bool below = l.y<main.yMin, above = l.y> top;
      const std::string arrow = above ? "\u25B2 " : below ? "\u25BC " : "";
      l.label = arrow + label;
      l.tag = SIZE_MAX;
      if (labelled && std::isfinite(l.y)) {
        ScaleTag tag;
        tag.level = l.y;
        tag.text = arrow + vocab::Price(price, decimals);
        tag.fill = fill;
        tag.textColor = text;
        tag.outline = outline;
        // Trades opened at one price share their tags.
        const auto same = std::find_if(tags.begin(), tags.end(), [&](const ScaleTag& t) {
          return t.text == tag.text && t.fill == tag.fill && t.outline == tag.outline &&
                 t.level == tag.level;
        });
        l.tag = static_cast<size_t>(same - tags.begin());
        if (same == tags.end()) tags.push_back(std::move(tag));
      }
      lines.push_back(std::move(l));
    };
    if (showTrades) {
      const Color frameColor = t.IsSell() ? kSellFrame : kBuyFrame;
      add(LevelLine::Kind::kEntry, t.entryPrice, t.IsSell() ? kSellLine : kBuyLine, kEntryFill,
          frameColor, frameColor, t.IsSell() ? "Sell" : "Buy", 0);
    }
    if (t.stopLoss != 0) {
      const double money = MoneyAt(t, t.stopLoss, instrumentScale);
      add(LevelLine::Kind::kStopLoss, t.stopLoss, kStopLine, kStopTag, kWhite, {0, 0, 0, 0},
          "SL " + vocab::SignedMoney(money), money);
    }
    if (t.takeProfit != 0) {
      const double money = MoneyAt(t, t.takeProfit, instrumentScale);
      add(LevelLine::Kind::kTakeProfit, t.takeProfit, kTargetLine, kTargetTag, kBlack, {0, 0, 0, 0},
          "TP " + vocab::SignedMoney(money), money);
    }
  }
  return lines;
}

std::vector<std::string> TradeLevels::Labels(const std::vector<LevelLine>& lines,
                                             const std::vector<ScaleTag>& tags) {
  std::vector<std::string> labels(tags.size());
  for (size_t k = 0; k < tags.size(); ++k) {
    const LevelLine* first = nullptr;
    int trades = 0;
    double money = 0;
    for (const LevelLine& l : lines) {
      if (l.tag != k) continue;
      if (!first) first = &l;
      ++trades;
      money += l.money;
    }
    if (!first) continue;
    // The arrow of a level beyond the view, as the line's own label has it.
    std::string arrow;
    for (const char* a : {"\u25B2 ", "\u25BC "}) {
      if (first->label.rfind(a, 0) == 0) arrow = a;
    }
    switch (first->kind) {
      case LevelLine::Kind::kEntry: {
        // "Buy", or "Buy ×2" for two trades entered at one price.
        labels[k] = first->label + (trades > 1 ? " \u00D7" + std::to_string(trades) : "");
        break;
      }
      case LevelLine::Kind::kStopLoss:
        labels[k] = arrow + "SL " + vocab::SignedMoney(money);
        break;
      case LevelLine::Kind::kTakeProfit:
        labels[k] = arrow + "TP " + vocab::SignedMoney(money);
        break;
    }
  }
  return labels;
}

double TradeLevels::StripWidth(const ChartFrame& frame, int fontSize) {
  const double needed =
      frame.Px(frame.TextWidth("SL -123.45$", fontSize)) + 4 * Margin(frame, fontSize);
  return std::clamp(needed, 0.08 * frame.main.width, 0.18 * frame.main.width);
}

void TradeLevels::Draw(const ChartFrame& frame, const std::vector<LevelLine>& lines,
                       const std::vector<ScaleTag>& tags, const std::vector<std::string>& labels,
                       int fontSize, DrawList& draw) {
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
  // Each label in the strip, level with its tag and against it, so that the two read as one
  // row: what the level is and what it books, then its price. The tags never overlap, so
  // neither do the labels.
  const double strip = right - frame.BarsRight() - frame.Px(1);
  for (size_t k = 0; k < tags.size() && k < labels.size(); ++k) {
    if (labels[k].empty()) continue;
    const ScaleTag& tag = tags[k];
    int size = fontSize;
    auto width = [&](int s) {
      return frame.Px(frame.TextWidth(labels[k], s)) + 2 * Margin(frame, s);
    };
    // Smaller to fit the strip, but not so small that it stops being read.
    const int least = std::max(9, static_cast<int>(std::lround(0.8 * fontSize)));
    while (size > least && width(size) > strip) --size;
    const double margin = Margin(frame, size);
    const double x1 = right - frame.Px(1);
    const double x0 = std::max(x1 - width(size), static_cast<double>(frame.main.x));
    PriceScale::DrawBlock(frame, x0, tag.y0, x1, tag.y1, tag.fill, tag.outline, draw);
    DrawTextItem text;
    text.text = labels[k];
    text.x0 = static_cast<float>(x0 + margin);
    text.x1 = static_cast<float>(x1 - margin);
    text.y0 = static_cast<float>(tag.y0);
    text.y1 = static_cast<float>(tag.y1);
    text.fontSize = size;
    text.color = tag.textColor;
    text.align = TextAlignH::kRight;
    text.layer = 1;
    draw.Text(std::move(text));
  }
}

TradeLevels::MarkSize TradeLevels::Marks(const ChartFrame& frame) {
  // About half a letter wide and two thirds of one tall: they show where a trade was without
  // hiding the candles around it.
  return {frame.Px(std::max(3.0, 0.3 * frame.fontSize)),
          frame.Py(std::max(5.0, 0.6 * frame.fontSize))};
}

void TradeLevels::DrawMarks(const ChartFrame& frame, const ValueScale& main,
                            const TradeController& ledger, chart::Painter& p) {
  if (!main.usable) return;
  const MarkSize m = Marks(frame);
  const double middle = frame.BodyWidth() / 2;
  const double edgeX = frame.Px(1), edgeY = frame.Py(1);
  // A triangle with its tip at the entry price: under the price pointing up for a buy, over it
  // pointing down for a sell; a dark edge keeps it apart from the candles.
  auto entry = [&](const Trade& t, Color c) {
    const double x = frame.X(t.entryIndex) + middle, y = main.Y(t.entryPrice);
    const double d = t.IsSell() ? 1 : -1;
    const double ey = d * edgeY;
    p.Quad(kMarkEdge, x, y - ey, x, y - ey, x + m.halfWidth + edgeX, y + d * m.height + ey,
           x - m.halfWidth - edgeX, y + d * m.height + ey);
    p.Quad(c, x, y, x, y, x + m.halfWidth, y + d * m.height, x - m.halfWidth, y + d * m.height);
  };
  auto diamond = [&](double x, double y, double hw, double hh, Color c) {
    p.Quad(c, x, y - hh, x - hw, y, x, y + hh, x + hw, y);
  };
  for (const Trade& t : ledger.openTrades) {
    if (frame.s0 < t.entryIndex && t.entryIndex < frame.s1) {
      entry(t, t.IsSell() ? kOpenSell : kOpenBuy);
    }
  }
  for (const Trade& t : ledger.closedTrades) {
    if (!(frame.s0 < t.entryIndex && t.entryIndex < frame.s1 && frame.s0 < t.exitIndex &&
          t.exitIndex < frame.s1)) {
      continue;
    }
    const double made = t.IsSell() ? t.entryPrice - t.exitPrice : t.exitPrice - t.entryPrice;
    const Color result = made > 0 ? kWin : made < 0 ? kLoss : kEven;
    const double xe = frame.X(t.entryIndex) + middle, ye = main.Y(t.entryPrice);
    const double xx = frame.X(t.exitIndex) + middle, yx = main.Y(t.exitPrice);
    p.Line({result.r, result.g, result.b, 0.6f}, xe, ye, xx, yx);
    entry(t, t.IsSell() ? kClosedSell : kClosedBuy);
    diamond(xx, yx, m.halfWidth + edgeX, m.height / 2 + edgeY, kMarkEdge);
    diamond(xx, yx, m.halfWidth, m.height / 2, result);
  }
}

const Trade* TradeLevels::ClosedTradeAt(const ChartFrame& frame, const ValueScale& main,
                                        const TradeController& ledger, double x, double y) {
  if (!main.usable) return nullptr;
  // A little slack around the marks, so that a finger finds them.
  const MarkSize m = Marks(frame);
  const double slackX = frame.Px(0.5 * frame.fontSize), slackY = frame.Py(0.5 * frame.fontSize);
  const double middle = frame.BodyWidth() / 2;
  auto near = [&](int index, double price) {
    const double mx = frame.X(index) + middle, my = main.Y(price);
    return std::fabs(x - mx) <= m.halfWidth + slackX && std::fabs(y - my) <= m.height + slackY;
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
         vocab::SignedMoney(MoneyAt(trade, trade.exitPrice, instrumentScale)) + " (" +
         vocab::Pips(pips) + " pips)";
}

}  // namespace pipsim
