// The chart as draw-list data: scales, candles, trades, boxes, the equity inset, and the cases
// that would divide by zero; every area keeping its drawing, the main scale holding its
// overlays, the last price wherever the view is, and the trades' marks and tags.
#include "trading_screen/chart_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "trading_screen/equity_inset.h"

namespace pipsim {
namespace {

DataHolder History(int bars, int scroll) {
  PriceHistory data;
  for (int i = 0; i < bars; ++i) {
    const double open = 100 + i;
    const double close = i % 2 == 0 ? open + 0.5 : open - 0.5;  // rising on even bars
    data.push_back({open, open + 1, open - 1, close, 0.1, 0, 900.0 * i});
  }
  return DataHolder(std::move(data), scroll);
}

struct Quad {
  std::array<DrawVertex, 4> v;
};

std::vector<Quad> Quads(const DrawList& draw) {
  std::vector<Quad> quads;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kQuads) continue;
    for (size_t i = 0; i + 3 < b.vertices.size(); i += 4) {
      quads.push_back({{b.vertices[i], b.vertices[i + 1], b.vertices[i + 2], b.vertices[i + 3]}});
    }
  }
  return quads;
}

// The quads inside the plot area (the price scale's tags lie right of it).
std::vector<Quad> PlotQuads(const DrawList& draw) {
  std::vector<Quad> inside;
  for (const Quad& q : Quads(draw)) {
    if (std::max({q.v[0].x, q.v[1].x, q.v[2].x, q.v[3].x}) <= 0.9f + 1e-6f) inside.push_back(q);
  }
  return inside;
}

// Horizontal lines from the plot's left edge to its right edge, by their height.
std::vector<float> LinesAcross(const DrawList& draw, float right) {
  std::vector<float> ys;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kLines) continue;
    for (size_t i = 0; i + 1 < b.vertices.size(); i += 2) {
      const DrawVertex &a = b.vertices[i], &c = b.vertices[i + 1];
      if (a.y == c.y && a.x == 0 && std::fabs(c.x - right) < 1e-6f) ys.push_back(a.y);
    }
  }
  return ys;
}

bool AllFinite(const DrawList& draw) {
  for (const DrawBatch& b : draw.batches()) {
    for (const DrawVertex& v : b.vertices) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    }
  }
  return true;
}

ChartView View(const DataHolder& h, int plotLength) {
  ChartView v;
  v.holder = &h;
  v.plotLength = plotLength;
  v.mainPlotRect = {0, 0.3f, 0.9f, 0.6f};
  v.style.gridLines = false;
  v.pixelWidth = 1280;
  return v;
}

TEST(Chart, CandleBodiesAndWicksFollowTheScale) {
  const DataHolder h = History(20, 20);
  ChartView v = View(h, 10);  // bars 10..19; lowest low 99 + 10 = 109, highest high 120
  DrawList draw;
  ChartResult r = ChartRenderer::Draw(v, draw);
  const std::vector<Quad> quads = PlotQuads(draw);
  ASSERT_EQ(quads.size(), 10u);
  const double yStep = 0.6 / (120.0 - 109.0);
  const float xStep = 0.9f / 10;
  const float w = 1.0f / (10 * 1.5f);
  // Bar 10 rises (open 110, close 110.5): green, from (X, Y(open)) up to (X + w, Y(close)).
  const Quad& q = quads[0];
  EXPECT_EQ(q.v[0].color, ChartRenderer::kGreen);
  EXPECT_FLOAT_EQ(q.v[0].x, 0);
  EXPECT_FLOAT_EQ(q.v[0].y, static_cast<float>(yStep * (110 - 109) + 0.3));
  EXPECT_FLOAT_EQ(q.v[1].y, static_cast<float>(yStep * (110.5 - 109) + 0.3));
  EXPECT_FLOAT_EQ(q.v[2].x, w);
  // Bar 11 falls: red, starting at X(11).
  EXPECT_EQ(quads[1].v[0].color, ChartRenderer::kRed);
  EXPECT_FLOAT_EQ(quads[1].v[0].x, xStep);
  // The last drawn bar and its close, for the price label and the UPL.
  EXPECT_TRUE(r.drewPrice);
  EXPECT_EQ(r.lastClose, h.closeData[19]);
  EXPECT_NEAR(r.lastX, static_cast<double>(xStep) * 9, 1e-9);
}

TEST(Chart, TradesAreMarkedInsideTheWindowAndStopsAlways) {
  const DataHolder h = History(30, 30);
  ChartView v = View(h, 10);  // window 20..29: lows from 119, highs to 130
  v.style.candleChart = false;
  TradeController ledger;
  Trade inside;
  inside.entryIndex = 25;
  inside.entryPrice = 125;
  inside.direction = 1;
  inside.stopLoss = 120;
  Trade atLeftEdge = inside;
  atLeftEdge.entryIndex = 20;  // not strictly inside: no mark, but its levels are drawn
  atLeftEdge.takeProfit = 128;
  ledger.openTrades = {inside, atLeftEdge};
  v.ledger = &ledger;
  auto y = [](double price) {
    return static_cast<float>(0.6 / (130.0 - 119.0) * (price - 119) + 0.3);
  };
  for (bool showTrades : {true, false}) {
    v.style.showTrades = showTrades;
    DrawList draw;
    ChartRenderer::Draw(v, draw);
    int entries = 0;
    for (const Quad& q : PlotQuads(draw)) entries += q.v[0].color == Color{0.15f, 1, 0.15f, 1};
    std::vector<float> lines = LinesAcross(draw, 0.9f);
    auto count = [&](double price) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](float ly) { return std::fabs(ly - y(price)) < 1e-5f; });
    };
    // The entry mark only inside the window and only with trades shown; the stops and the
    // target whatever the window and the option.
    EXPECT_EQ(entries, showTrades ? 1 : 0);
    EXPECT_EQ(count(125), showTrades ? 2 : 0);
    EXPECT_EQ(count(120), 2);
    EXPECT_EQ(count(128), 1);
  }
}

// The inset's own drawing is tested with it; here, that the chart draws it over the main chart:
// the curve's points evenly across its plot, inside the inset's area, each at its value.
TEST(Chart, EquityInsetSpreadsTheCurveAcrossItsArea) {
  const DataHolder h = History(20, 20);
  ChartView v = View(h, 10);
  v.style.candleChart = false;
  v.showEquityCurve = true;
  const std::vector<double> curve = {100, 150, 125};
  v.equityCurve = &curve;
  DrawList draw;
  ChartRenderer::Draw(v, draw);
  const DrawBatch* strip = nullptr;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type == PrimitiveType::kLineStrip) strip = &b;
  }
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->vertices.size(), 3u);
  const Rect area = EquityInsetView{}.area;
  EXPECT_GT(strip->vertices[0].x, area.x);  // right of the money axis
  EXPECT_NEAR(strip->vertices[1].x, (strip->vertices[0].x + strip->vertices[2].x) / 2, 1e-5);
  EXPECT_LE(strip->vertices[2].x, area.x + area.width);
  for (const DrawVertex& p : strip->vertices) {
    EXPECT_GT(p.y, area.y);
    EXPECT_LT(p.y, area.y + area.height);
  }
  EXPECT_LT(strip->vertices[0].y, strip->vertices[2].y);
  EXPECT_LT(strip->vertices[2].y, strip->vertices[1].y);
}

// On a narrow chart (a portrait screen) the inset ends where the bars do, so that the trade
// levels' labels in the strip beside them are not covered.
TEST(Chart, EquityInsetEndsWhereTheBarsDo) {
  const DataHolder h = History(20, 20);
  ChartView v = View(h, 10);
  v.mainPlotRect = {0, 0.3f, 0.6f, 0.6f};
  v.showEquityCurve = true;
  const std::vector<double> curve = {100, 150, 125};
  v.equityCurve = &curve;
  DrawList draw;
  ChartRenderer::Draw(v, draw);
  int inset = 0;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kLineStrip) continue;
    ++inset;
    for (const DrawVertex& p : b.vertices) EXPECT_LE(p.x, 0.6f);
  }
  EXPECT_GT(inset, 0);
}

TEST(Chart, DegenerateScalesDrawSomethingFinite) {
  DataHolder flat = History(20, 20);
  flat = DataHolder(PriceHistory(20, PriceBar{5, 5, 5, 5, 0, 0, 0}), 20);
  ChartView v = View(flat, 10);
  v.style.lineChart = true;
  v.style.priceLine = true;
  v.showEquityCurve = true;
  const std::vector<double> single = {1000};
  v.equityCurve = &single;
  const Rect box{0, 0.3f, 0.9f, 0.2f};
  Indicator constant({Series(20, 3.0), Series(20, std::nan(""))}, {{1, 1, 1, 1}, {1, 1, 1, 1}},
                     "const");
  std::vector<IndicatorBox> boxes = {{std::make_shared<Indicator>(constant), box}};
  Indicator higher({Series(10, 1), Series(10, 2), Series(10, 0.5), Series(10, 1.5), Series(10),
                    Series(10), Series(10)},
                   {}, "1 hour");
  higher.higherTimeframe = true;
  higher.higherTimeFrameIndex = 4;  // fewer than 51 bars before it
  higher.partialBar = {1, 3, 0.2, 2};
  boxes.push_back({std::make_shared<Indicator>(higher), box});
  v.indicatorBoxes = &boxes;
  DrawList draw;
  ChartResult r = ChartRenderer::Draw(v, draw);
  EXPECT_TRUE(AllFinite(draw));
  EXPECT_TRUE(r.drewPrice);
  EXPECT_NEAR(r.lastY, 0.3 + 0.3, 1e-6);  // a flat window sits in the middle of the chart
  EXPECT_GT(draw.VertexCount(), 0u);

  const std::vector<double> equal = {7, 7, 7};
  v.equityCurve = &equal;
  DrawList again;
  ChartRenderer::Draw(v, again);
  EXPECT_TRUE(AllFinite(again));
}

TEST(Chart, HistogramsColourByDirectionalLinesForADX) {
  const DataHolder h = History(10, 10);
  ChartView v = View(h, 4);  // bars 6..9
  v.style.candleChart = false;
  const Series plus = {0, 0, 0, 0, 0, 0, 30, 10, 30, 10};
  const Series minus = {0, 0, 0, 0, 0, 0, 10, 30, 10, 30};
  const Series dx = {0, 0, 0, 0, 0, 0, 50, 50, -5, 0};
  auto adx = std::make_shared<Indicator>(std::vector<Series>{plus, minus, dx},
                                         std::vector<Rgba>{{0, 1, 0, 1}, {1, 0, 0, 1}}, "ADX 14");
  auto macd = std::make_shared<Indicator>(*adx);
  macd->label = "MACD 26 9";
  for (auto ind : {adx, macd}) {
    std::vector<IndicatorBox> boxes = {{ind, Rect{0, 0.3f, 0.9f, 0.2f}}};
    v.indicatorBoxes = &boxes;
    DrawList draw;
    ChartRenderer::Draw(v, draw);
    // Green bars and red ones, each bar one colour.
    std::vector<char> colours;
    for (const Quad& q : Quads(draw)) {
      const Color c = q.v[0].color;
      EXPECT_TRUE(c == q.v[2].color && c.a == 1) << "opaque, in one colour";
      colours.push_back(c.g > 2 * c.r ? 'g' : c.r > 2 * c.g ? 'r' : '?');
    }
    if (ind == adx) {
      EXPECT_EQ(colours, (std::vector<char>{'g', 'r', 'g', 'r'}));
    } else {
      EXPECT_EQ(colours, (std::vector<char>{'g', 'g', 'r', 'r'}));  // by sign, 0 drawn red
    }
  }
  // Two bars to a pixel column: a column of both signs draws both, a column of one sign its
  // larger bar alone, which covers the smaller.
  v.pixelWidth = 2;  // 1.8 pixels for the four bars: bars 6 and 7, then 8 and 9, share one
  const Series mixed = {0, 0, 0, 0, 0, 0, 5, -3, 2, 4};
  auto columns =
      std::make_shared<Indicator>(std::vector<Series>{Series(10, 0), Series(10, 0), mixed},
                                  std::vector<Rgba>{{0, 1, 0, 1}, {1, 0, 0, 1}}, "MACD");
  std::vector<IndicatorBox> boxes = {{columns, Rect{0, 0.3f, 0.9f, 0.2f}}};
  v.indicatorBoxes = &boxes;
  DrawList draw;
  ChartRenderer::Draw(v, draw);
  std::vector<std::pair<float, float>> bars;  // the bars' bottom and top edges
  for (const Quad& q : Quads(draw)) bars.push_back({q.v[0].y, q.v[1].y});
  ASSERT_EQ(bars.size(), 3u);
  const double zero = 0.3 + 0.2 * 3 / 8;  // the box spans -3 to 5
  EXPECT_NEAR(bars[0].second, 0.5, 1e-6) << "5 up";
  EXPECT_NEAR(bars[1].first, 0.3, 1e-6) << "-3 down";
  EXPECT_NEAR(bars[2].first, zero, 1e-6);
  EXPECT_NEAR(bars[2].second, zero + 0.2 * 4 / 8, 1e-6) << "4 alone, over 2";
}

TEST(Chart, NarrowBarsAreDrawnOncePerPixelColumnWithExactExtremes) {
  const DataHolder h = History(4000, 4000);
  ChartView v = View(h, 3999);
  v.pixelWidth = 1000;  // 900 pixel columns for 3,999 bars
  DrawList draw;
  ChartRenderer::Draw(v, draw);
  const std::vector<Quad> quads = Quads(draw);
  EXPECT_LE(quads.size(), 901u);
  float top = -1, bottom = 2;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kLines) continue;
    for (const DrawVertex& vertex : b.vertices) {
      if (vertex.color != ChartRenderer::kGrey) continue;  // wicks only
      top = std::max(top, vertex.y);
      bottom = std::min(bottom, vertex.y);
    }
  }
  // The wicks still reach the window's highest high and lowest low.
  EXPECT_FLOAT_EQ(top, 0.9f);
  EXPECT_FLOAT_EQ(bottom, 0.3f);
}

bool SameRect(const DrawClip& a, const DrawClip& b) {
  return std::fabs(a.x0 - b.x0) < 1e-6f && std::fabs(a.y0 - b.y0) < 1e-6f &&
         std::fabs(a.x1 - b.x1) < 1e-6f && std::fabs(a.y1 - b.y1) < 1e-6f;
}

TEST(Chart, EveryAreaKeepsItsDrawingAndTheMainScaleHoldsItsOverlays) {
  const DataHolder h = History(40, 40);
  ChartView v = View(h, 20);  // bars 20..39: lows from 119, highs to 140
  v.mainPlotRect = {0, 0.6f, 0.9f, 0.3f};
  // A band above the highest high at the newest bar and below the lowest low at the oldest.
  Series upper(40), lower(40);
  for (int i = 0; i < 40; ++i) {
    upper[static_cast<size_t>(i)] = 101 + i + (i == 39 ? 10 : 0);
    lower[static_cast<size_t>(i)] = 99 + i - (i == 20 ? 10 : 0);
  }
  const std::vector<std::shared_ptr<Indicator>> floats = {std::make_shared<Indicator>(
      std::vector<Series>{upper, lower}, std::vector<Rgba>{{1, 0, 1, 1}, {0, 1, 1, 1}}, "band")};
  v.indicatorFloats = &floats;
  Indicator higher({Series(60, 130), Series(60, 150), Series(60, 110), Series(60, 140), Series(60),
                    Series(60), Series(60)},
                   {}, "4 hour");
  higher.higherTimeframe = true;
  higher.higherTimeFrameIndex = 59;
  const std::vector<IndicatorBox> boxes = {
      {std::make_shared<Indicator>(higher), Rect{0, 0.33f, 0.9f, 0.27f}}};
  v.indicatorBoxes = &boxes;
  v.showEquityCurve = true;
  const std::vector<double> curve = {100, 120, 90};
  v.equityCurve = &curve;
  DrawList draw;
  ChartRenderer::Draw(v, draw);

  ASSERT_EQ(draw.panes().size(), 3u);
  EXPECT_EQ(draw.panes()[0].name, "main chart");
  EXPECT_EQ(draw.panes()[1].name, "box 4 hour");
  EXPECT_EQ(draw.panes()[2].name, "equity inset");
  const DrawClip main{0, 0.6f, 0.9f, 0.9f}, box{0, 0.33f, 0.9f, 0.6f};
  EXPECT_TRUE(SameRect(draw.panes()[0].rect, main));
  EXPECT_TRUE(SameRect(draw.panes()[1].rect, box));
  // The band's strips, drawn in the main chart's pane, reach its top and bottom exactly: the
  // scale spans them (111 to 150), not only the bars.
  float top = 0, bottom = 1;
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kLineStrip || b.vertices.empty()) continue;
    const Color c = b.vertices[0].color;
    if (!(c == Color{1, 0, 1, 1} || c == Color{0, 1, 1, 1})) continue;
    EXPECT_TRUE(SameRect(b.clip, main));
    for (const DrawVertex& vertex : b.vertices) {
      top = std::max(top, vertex.y);
      bottom = std::min(bottom, vertex.y);
    }
  }
  EXPECT_FLOAT_EQ(top, 0.9f);
  EXPECT_FLOAT_EQ(bottom, 0.6f);
  // Every candle is drawn in its area, and the higher timeframe's end before the price scale.
  for (const DrawBatch& b : draw.batches()) {
    if (b.type != PrimitiveType::kQuads) continue;
    for (const DrawVertex& vertex : b.vertices) {
      const Color c = vertex.color;
      if (c == ChartRenderer::kGreen || c == ChartRenderer::kRed) {
        EXPECT_TRUE(SameRect(b.clip, main));
      }
      if (c == ChartRenderer::kCyan || c == ChartRenderer::kMagenta) {
        EXPECT_TRUE(SameRect(b.clip, box));
        EXPECT_LE(vertex.x, 0.9f);
      }
    }
  }
}

TEST(Chart, TheLastPriceIsThatOfTheLastDrawnBarWhereverTheViewIs) {
  // The market rises to bar 29, then falls back: scrolled back to bars 10..19, the live bar 40's
  // last drawn bar (39) lies inside the view's range or above it.
  PriceHistory bars;
  for (int i = 0; i < 41; ++i) {
    const double open = i < 30 ? 100 + i : 159 - i;
    bars.push_back({open, open + 1, open - 1, open + 0.5, 0.1, 0, 900.0 * i});
  }
  DataHolder h(bars, 40);
  h.currentDataScrollPoint = 20;
  ChartView v = View(h, 10);
  v.liveIndex = 40;
  v.style.priceLine = true;
  v.style.showRealPrice = true;
  v.priceDecimals = 2;
  auto magentaAt = [](const DrawList& draw) {
    std::vector<float> ys;
    for (const DrawBatch& b : draw.batches()) {
      for (size_t i = 0; i + 1 < b.vertices.size(); i += 2) {
        if (b.type == PrimitiveType::kLines && b.vertices[i].color == ChartRenderer::kMagenta) {
          ys.push_back(b.vertices[i].y);
        }
      }
    }
    return ys;
  };
  {
    // Bars 10..19 span 109 to 120; bar 39 closes at 120.5, above them.
    DrawList draw;
    const ChartResult r = ChartRenderer::Draw(v, draw);
    EXPECT_EQ(r.lastClose, 120.5);
    EXPECT_EQ(r.priceTag.text, "\u25B2 120.50");
    EXPECT_NEAR(r.priceTag.y1, 0.9, 1e-6) << "at the top of the view, where the price lies";
    for (float y : magentaAt(draw)) EXPECT_GT(y, 0.9f) << "beyond the view: clipped away";
  }
  {
    // Bars 11..20 span 110 to 121: the last price lies in the view, and so does its line.
    h.currentDataScrollPoint = 21;
    DrawList draw;
    const ChartResult r = ChartRenderer::Draw(v, draw);
    EXPECT_EQ(r.priceTag.text, "120.50");
    const double y = 0.3 + 0.6 * (120.5 - 110) / (121 - 110);
    ASSERT_EQ(magentaAt(draw).size(), 1u);
    EXPECT_NEAR(magentaAt(draw)[0], y, 1e-6);
    EXPECT_NEAR(r.lastY, y, 1e-6);
  }
}

TEST(Chart, TradeMarksAreSmallAndAnExitSaysWhetherItWonOrLost) {
  const DataHolder h = History(30, 30);
  ChartView v = View(h, 20);  // bars 10..29 at 1280 x 720
  v.pixelHeight = 720;
  v.style.candleChart = false;
  TradeController ledger;
  auto closed = [](int entry, double entryPrice, int direction, int exit, double exitPrice) {
    Trade t;
    t.entryIndex = entry;
    t.entryPrice = entryPrice;
    t.direction = direction;
    t.exitIndex = exit;
    t.exitPrice = exitPrice;
    return t;
  };
  const Trade win = closed(12, 112, 1, 20, 120);    // a buy closed higher
  const Trade loss = closed(14, 114, -1, 22, 122);  // a sell closed higher
  ledger.closedTrades = {win, loss};
  v.ledger = &ledger;
  DrawList draw;
  ChartRenderer::Draw(v, draw);
  const double yStep = 0.6 / (130.0 - 109.0);
  // The diamond of each exit: four corners around the exit price, none of them shared.
  std::vector<Quad> diamonds;
  for (const Quad& q : PlotQuads(draw)) {
    const bool upright = q.v[0].x == q.v[1].x || q.v[0].y == q.v[1].y;
    if (!upright && q.v[1].x < q.v[0].x) diamonds.push_back(q);
  }
  auto at = [&](double price) {
    const Quad* mark = nullptr;
    for (const Quad& q : diamonds) {
      const double middle = (q.v[0].y + q.v[2].y) / 2;
      if (std::fabs(middle - (0.3 + yStep * (price - 109))) < 1e-5 && q.v[0].color.a == 1 &&
          (mark == nullptr || q.v[3].x - q.v[1].x < mark->v[3].x - mark->v[1].x)) {
        mark = &q;  // the smaller of the two: the mark over its dark edge
      }
    }
    return mark;
  };
  const Quad* won = at(120);
  const Quad* lost = at(122);
  ASSERT_NE(won, nullptr);
  ASSERT_NE(lost, nullptr);
  EXPECT_GT(won->v[0].color.g, won->v[0].color.r) << "a win is green";
  EXPECT_GT(lost->v[0].color.r, lost->v[0].color.g) << "a loss is red";
  for (const Quad* q : {won, lost}) {
    // A dozen pixels at the most, where the boxes of old were 26 by 14.
    EXPECT_LE((q->v[3].x - q->v[1].x) * 1280, 12);
    EXPECT_LE((q->v[2].y - q->v[0].y) * 720, 12);
  }
}

TEST(Chart, ASellsEntryTagAndTheLastPriceTagStayApartAndLookApart) {
  // A sell entered at the last close of a falling bar: the two tags want the same level.
  const DataHolder h = History(20, 20);  // bar 19 falls
  ChartView v = View(h, 10);
  v.pixelHeight = 720;
  TradeController ledger;
  Trade sell;
  sell.entryIndex = 19;
  sell.entryPrice = h.closeData[19];
  sell.direction = -1;
  ledger.openTrades = {sell};
  v.ledger = &ledger;
  DrawList draw;
  const ChartResult r = ChartRenderer::Draw(v, draw);
  ASSERT_TRUE(r.priceTag.shown);
  // The tags' blocks on the scale, top first.
  std::vector<Quad> tags;
  for (const Quad& q : Quads(draw)) {
    if (std::fabs(q.v[0].x - 0.9f) < 1e-6f && std::fabs(q.v[2].x - 1) < 1e-6f) tags.push_back(q);
  }
  ASSERT_EQ(tags.size(), 2u);
  std::sort(tags.begin(), tags.end(),
            [](const Quad& a, const Quad& b) { return a.v[0].y > b.v[0].y; });
  const float gap =
      std::min(tags[0].v[0].y, tags[0].v[1].y) - std::max(tags[1].v[0].y, tags[1].v[1].y);
  EXPECT_GE(gap * 720, 1.5f) << "a gap between them";
  auto light = [](Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; };
  const Color a = tags[0].v[0].color, b = tags[1].v[0].color;
  EXPECT_GT(std::fabs(light(a) - light(b)), 0.1f) << "one a frame on the dark, the other solid";
}

}  // namespace
}  // namespace pipsim
