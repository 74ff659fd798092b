#include "trading_screen/chart_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/vocabulary.h"
#include "host/widget.h"
#include "indicators/array_operations.h"
#include "trading_screen/chart_boxes.h"
#include "trading_screen/chart_crosshair.h"
#include "trading_screen/chart_geometry.h"
#include "trading_screen/chart_painter.h"
#include "trading_screen/chart_scales.h"
#include "trading_screen/desk_lines.h"
#include "trading_screen/equity_inset.h"
#include "trading_screen/trade_levels.h"

namespace pipsim {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using chart::At;
using chart::BarColor;
using chart::Columns;
using chart::Painter;
using chart::SeriesStrip;
using chart::ToColor;

// The main chart's price range: the bars' lows and highs and every value of its indicators over
// the window, so that a band or an average is drawn where the scale can say what it is.
std::array<double, 2> MainRange(const DataHolder& h, int s0, int s1,
                                const std::vector<std::shared_ptr<Indicator>>* floats) {
  std::array<double, 2> range = ArrayOperations::getListArrayMinMax(h.dataPoints, 2, 1, s0, s1);
  if (!floats) return range;
  for (const auto& ind : *floats) {
    for (const Series& series : ind->data) {
      const int end = std::min(s1, static_cast<int>(series.size()));
      for (int i = s0; i < end; ++i) {
        const double v = series[static_cast<size_t>(i)];
        if (!std::isfinite(v)) continue;
        range[0] = std::min(range[0], v);
        range[1] = std::max(range[1], v);
      }
    }
  }
  return range;
}

}  // namespace

ChartResult ChartRenderer::Draw(const ChartView& v, DrawList& draw) {
  ChartResult result;
  Painter p(draw);
  const Color header{0.3f, 0.3f, 0.3f, 1};
  p.Line(header, 0, 0.975, 1, 0.975);
  p.Line(header, 0, 0.95, 1, 0.95);
  p.Line(header, 0.5, 1, 0.5, 0.95);
  if (!v.holder || v.plotLength <= 0) {
    p.Close();
    return result;
  }
  const DataHolder& h = *v.holder;
  const int bars = static_cast<int>(h.dataPoints.size());
  int s1 = std::clamp(h.currentDataScrollPoint, 0, bars);
  if (v.liveIndex >= 0) s1 = std::min(s1, v.liveIndex);
  const int s0 = std::clamp(s1 - v.plotLength, 0, s1);
  const Rect& main = v.mainPlotRect;
  auto bar = [&](int i) -> const PriceBar& { return h.dataPoints[static_cast<size_t>(i)]; };
  // The last bar the feed has drawn: the market as it stands, wherever the view is. The window
  // may end earlier, scrolled back.
  const int lastDrawn =
      v.liveIndex >= 0 ? std::min(v.liveIndex, bars) - 1 : (s1 > s0 ? s1 - 1 : -1);

  const std::array<double, 2> range = MainRange(h, s0, s1, v.indicatorFloats);
  const ValueScale scale(range[0], range[1], main.height, main.y);
  auto Y = [&](double value) { return scale.Y(value); };

  ChartFrame frame;
  frame.s0 = s0;
  frame.s1 = s1;
  frame.plotLength = v.plotLength;
  frame.main = main;
  frame.xStep = main.width / static_cast<float>(v.plotLength);
  frame.pixelWidth = std::max(1, v.pixelWidth);
  frame.pixelHeight = std::max(1, v.pixelHeight);
  frame.fontSize = chart::FontSize(frame.pixelWidth, frame.pixelHeight);
  frame.metrics = v.metrics;
  result.fontSize = frame.fontSize;

  // The last price on the scale, as the price or as "hidden"; with an arrow when the view,
  // scrolled back, does not reach it.
  const bool drawsPrice =
      (v.style.lineChart || v.style.candleChart || v.style.barChart) && lastDrawn >= 0 && s1 > s0;
  std::string lastText;
  double lastY = 0;
  if (drawsPrice) {
    const double close = bar(lastDrawn)[bar::kClose];
    lastY = Y(close);
    const std::string arrow = lastY > main.y + main.height ? "\u25B2 "
                              : lastY < main.y             ? "\u25BC "
                                                           : "";
    lastText =
        v.style.showRealPrice ? arrow + vocab::Price(close, v.priceDecimals) : arrow + "hidden";
  }
  // The trade levels with their tags; their labels take a strip of their own at the plot's
  // right, where the bars end.
  std::vector<ScaleTag> tags;
  std::vector<LevelLine> levels;
  if (v.ledger && scale.usable) {
    levels = TradeLevels::Collect(frame, scale, *v.ledger, v.priceDecimals, v.instrumentScale,
                                  v.style.showTrades, tags);
  }
  // The desk's pending orders and the ticket's draft take their places among them.
  if (v.deskLines && scale.usable) {
    DeskLines::Collect(scale, *v.deskLines, v.priceDecimals, levels, tags);
  }
  result.mainScale = scale;
  // One text size for the main chart's scale: the size at which its widest text fits.
  std::vector<std::string> scaleTexts{lastText};
  for (const ScaleTag& t : tags) scaleTexts.push_back(t.text);
  Ticks ticks = PriceScale::AreaTicks(frame, scale, frame.fontSize);
  for (double t : ticks.values) scaleTexts.push_back(vocab::Price(t, v.priceDecimals));
  const int scaleFont = PriceScale::FittingFontSize(frame, scaleTexts);
  if (scaleFont != frame.fontSize) ticks = PriceScale::AreaTicks(frame, scale, scaleFont);
  const std::vector<std::string> labels = TradeLevels::Labels(levels, tags);
  // Sized by the screen alone, so that the bars keep their places whatever the tags say.
  const double strip = v.levelStrip ? TradeLevels::StripWidth(frame, frame.fontSize) : 0;
  frame.xStep = static_cast<float>((main.width - strip) / v.plotLength);
  result.barsRight = static_cast<float>(frame.BarsRight());
  const float xStep = frame.xStep;
  auto X = [&](int i) { return static_cast<double>(xStep) * (i - s0); };
  const Columns columns(s0, s1, xStep, v.pixelWidth);

  // The time scale, with the grid's lines through every area of the band.
  std::vector<chart::Span> areas;
  if (v.style.gridLines) {
    areas.push_back({main.y, main.y + main.height});
    if (v.indicatorBoxes) {
      for (const IndicatorBox& box : *v.indicatorBoxes) {
        areas.push_back({box.rect.y, box.rect.y + box.rect.height});
      }
    }
  }
  TimeScale::Draw(frame, h.dataPoints, areas, draw);

  if (!scale.usable) {
    p.Close();
    return result;
  }

  // Everything of the main chart stays in its area: a band beyond the range, a signal's mark at
  // the top, a candle of the newest bar.
  draw.PushPane("main chart", main.x, main.y, static_cast<float>(frame.PlotRight()),
                main.y + main.height);
  if (v.style.gridLines) PriceScale::DrawGrid(frame, scale, ticks, draw);

  if (v.entryTriggers && v.exitTriggers && v.style.showAutotraderSignals) {
    auto square = [&](Color c, int i, double side) {
      const double x = X(i), y = Y(bar(i)[bar::kClose]);
      p.Quad(c, x, y, x, y + side, x + side, y + side, x + side, y);
    };
    for (int i = s0; i < s1; ++i) {
      const double entry = At(*v.entryTriggers, i);
      const double exit = At(*v.exitTriggers, i);
      if (entry == 1) square(kBlue, i, 0.02);
      if (entry == -1) square({1, 0.5f, 0, 1}, i, 0.02);
      if (exit == 1) square(kCyan, i, 0.01);
      if (exit == -1) square(kMagenta, i, 0.01);
    }
  }

  if (v.style.lineChart) SeriesStrip(p, kRed, h.closeData, columns, X, Y);

  const double w = frame.BodyWidth();
  if (v.style.candleChart) {
    for (const Columns::Group& g : columns.groups) {
      double low = kInf, high = -kInf;
      for (int i = g.first; i <= g.last; ++i) {
        low = std::min(low, bar(i)[bar::kLow]);
        high = std::max(high, bar(i)[bar::kHigh]);
      }
      const double x = X(g.first) + w / 2.0;
      p.Line(kGrey, x, Y(low), x, Y(high));
    }
    for (const Columns::Group& g : columns.groups) {
      const double open = bar(g.first)[bar::kOpen];
      const double close = bar(g.last)[bar::kClose];
      const Color c = BarColor(Y(open), Y(close), kRed, kGreen, kGrey);
      double y0 = Y(open), y1 = Y(close);
      if (g.last > g.first) {  // the column's body spans every body in it
        double lowBody = kInf, highBody = -kInf;
        for (int i = g.first; i <= g.last; ++i) {
          lowBody = std::min({lowBody, bar(i)[bar::kOpen], bar(i)[bar::kClose]});
          highBody = std::max({highBody, bar(i)[bar::kOpen], bar(i)[bar::kClose]});
        }
        y0 = Y(lowBody);
        y1 = Y(highBody);
      }
      const double x0 = X(g.first);
      const double x1 = X(g.last) + w;
      p.Quad(c, x0, y0, x0, y1, x1, y1, x1, y0);
    }
  }

  if (v.style.barChart) {
    const double t = w / 2.0;
    for (const Columns::Group& g : columns.groups) {
      double low = kInf, high = -kInf;
      for (int i = g.first; i <= g.last; ++i) {
        low = std::min(low, bar(i)[bar::kLow]);
        high = std::max(high, bar(i)[bar::kHigh]);
      }
      const double yo = Y(bar(g.first)[bar::kOpen]);
      const double yc = Y(bar(g.last)[bar::kClose]);
      const Color c = BarColor(yo, yc, kRed, kGreen, kGrey);
      const double x = X(g.first) + t;
      p.Line(c, x, Y(low), x, Y(high));
      p.Line(c, x, yo, x - t, yo);
      p.Line(c, x + t, yc, x, yc);
    }
  }
  if (drawsPrice) {
    result.drewPrice = true;
    result.lastClose = bar(lastDrawn)[bar::kClose];
    result.lastX = X(lastDrawn);
    result.lastY = lastY;
  }

  if (v.indicatorFloats) {
    for (const auto& ind : *v.indicatorFloats) {
      for (size_t k = 0; k < ind->data.size(); ++k) {
        const Color c =
            k < ind->lineColors.size() ? ToColor(ind->lineColors[k]) : Color{1, 1, 1, 1};
        SeriesStrip(p, c, ind->data[k], columns, X, Y);
      }
    }
  }

  if (v.ledger && v.style.showTrades) TradeLevels::DrawMarks(frame, scale, *v.ledger, p);
  p.Close();

  // The main chart's scale: the last price (which never moves), the trade levels stacked around
  // it a pixel apart, and the round ticks where no tag covers them.
  if (result.drewPrice) {
    ScaleTag tag;
    tag.level = result.lastY;
    tag.text = lastText;
    const PriceBar& b = bar(lastDrawn);
    tag.fill = b[bar::kClose] > b[bar::kOpen]   ? Color{0.1f, 0.5f, 0.22f, 1}
               : b[bar::kClose] < b[bar::kOpen] ? Color{0.62f, 0.13f, 0.13f, 1}
                                                : Color{0.35f, 0.35f, 0.35f, 1};
    tag.pinned = true;
    tag.drawText = false;  // the screen's price label shows it
    tags.push_back(std::move(tag));
  }
  PriceScale::PlaceTags(tags, PriceScale::TagHeight(frame, scaleFont), main.y, main.y + main.height,
                        frame.Py(2));
  if (v.deskLines) DeskLines::DrawDashes(frame, scale, *v.deskLines, draw);
  TradeLevels::Draw(frame, levels, tags, labels, scaleFont, draw);

  if (v.style.priceLine && result.drewPrice) {
    p.Line(kMagenta, main.x, result.lastY, frame.PlotRight(), result.lastY);
  }
  p.Close();
  draw.PopClip();

  PriceScale::DrawTags(frame, tags, scaleFont, 1, draw);
  PriceScale::DrawLabels(frame, scale, ticks, v.priceDecimals, scaleFont, tags, draw);
  if (result.drewPrice) {
    const ScaleTag& t = tags.back();
    result.priceTag = {true,
                       static_cast<float>(frame.PlotRight()),
                       static_cast<float>(t.y0),
                       chart::kScaleRight,
                       static_cast<float>(t.y1),
                       t.text,
                       scaleFont};
  }

  std::vector<BoxArea> boxAreas;
  if (v.indicatorBoxes) {
    for (const IndicatorBox& box : *v.indicatorBoxes) {
      boxAreas.push_back({box.indicator.get(),
                          chart::DrawBox(p, box, frame, v, draw, result),
                          {box.rect.y, box.rect.y + box.rect.height}});
    }
  }

  if (v.showEquityCurve) {
    p.Close();
    EquityInsetView inset;
    inset.curve = v.equityCurve;
    inset.byBar = v.equityCurveByBar;
    inset.start = v.equityCurveStart;
    inset.fontSize = frame.fontSize;
    inset.pixelWidth = frame.pixelWidth;
    inset.pixelHeight = frame.pixelHeight;
    inset.metrics = v.metrics;
    // It ends where the bars do, so that the trade levels' labels beside them stay readable.
    inset.area.width =
        std::min(inset.area.width, static_cast<float>(frame.BarsRight()) - inset.area.x);
    EquityInset::Draw(inset, draw);
  }
  p.Close();

  if (v.crosshair && !frame.Empty()) {
    CrosshairInput in;
    in.x = v.crosshairX;
    in.y = v.crosshairY;
    in.bars = &h.dataPoints;
    in.decimals = v.priceDecimals;
    in.instrumentScale = v.instrumentScale;
    in.indicatorFloats = v.indicatorFloats;
    in.boxes = std::move(boxAreas);
    in.ledger = v.ledger;
    in.showTrades = v.style.showTrades;
    result.crosshairBar = Crosshair::Draw(frame, scale, in, draw);
  }
  return result;
}

}  // namespace pipsim
