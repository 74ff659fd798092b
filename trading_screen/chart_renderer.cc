#include "trading_screen/chart_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "indicators/array_operations.h"

namespace pipsim {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

Color ToColor(const Rgba& c) {
  return {c.r, c.g, c.b, c.a};
}

bool Finite(double x, double y) {
  return std::isfinite(static_cast<float>(x)) && std::isfinite(static_cast<float>(y));
}

// A scale that maps values to screen y; a flat or empty range is widened so that nothing divides
// by zero: a flat series sits in the middle of its area.
struct VerticalScale {
  double lo = 0;
  double step = 0;
  double yMin = 0;
  bool usable = false;

  VerticalScale(double low, double high, double height, double bottom) : yMin(bottom) {
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) return;
    if (!(high > low)) {
      const double pad = std::max(std::fabs(low) * 1e-4, 1e-9);
      low -= pad;
      high += pad;
    }
    lo = low;
    step = height / (high - low);
    usable = std::isfinite(step);
  }
  double Y(double v) const { return step * (v - lo) + yMin; }
};

// Groups the bars of the window by the pixel column they fall in, when bars are narrower than a
// pixel; otherwise every bar is its own group.
struct Columns {
  struct Group {
    int first;
    int last;  // inclusive
  };
  std::vector<Group> groups;

  Columns(int s0, int s1, double xStep, int pixelWidth) {
    if (s1 <= s0) return;
    const bool decimate = xStep * pixelWidth < 1.0;
    if (!decimate) {
      groups.reserve(static_cast<size_t>(s1 - s0));
      for (int i = s0; i < s1; ++i) groups.push_back({i, i});
      return;
    }
    long long column = -1;
    for (int i = s0; i < s1; ++i) {
      const auto c = static_cast<long long>(std::floor(xStep * (i - s0) * pixelWidth));
      if (c != column || groups.empty()) {
        groups.push_back({i, i});
        column = c;
      } else {
        groups.back().last = i;
      }
    }
  }
  bool Decimated() const {
    return !groups.empty() && std::any_of(groups.begin(), groups.end(),
                                          [](const Group& g) { return g.last > g.first; });
  }
};

class Painter {
 public:
  explicit Painter(DrawList& draw) : draw_(draw) {}

  void Line(Color c, double x0, double y0, double x1, double y1) {
    if (!Finite(x0, y0) || !Finite(x1, y1)) return;
    Open(PrimitiveType::kLines);
    draw_.SetColor(c);
    draw_.Vertex(x0, y0);
    draw_.Vertex(x1, y1);
  }
  // Vertices in the given order.
  void Quad(Color c, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
            double y3) {
    if (!Finite(x0, y0) || !Finite(x1, y1) || !Finite(x2, y2) || !Finite(x3, y3)) return;
    Open(PrimitiveType::kQuads);
    draw_.SetColor(c);
    draw_.Vertex(x0, y0);
    draw_.Vertex(x1, y1);
    draw_.Vertex(x2, y2);
    draw_.Vertex(x3, y3);
  }
  // A point of a line strip; a point that cannot be drawn breaks the strip.
  void StripPoint(Color c, double x, double y) {
    if (!Finite(x, y)) {
      Close();
      return;
    }
    Open(PrimitiveType::kLineStrip);
    draw_.SetColor(c);
    draw_.Vertex(x, y);
  }
  // Ends the current batch (a strip ends here even when the next one is a strip too).
  void Close() {
    if (open_) draw_.End();
    open_ = false;
  }

 private:
  void Open(PrimitiveType type) {
    if (open_ && type == type_ && type != PrimitiveType::kLineStrip) return;
    if (open_ && type == PrimitiveType::kLineStrip && type_ == PrimitiveType::kLineStrip) return;
    Close();
    draw_.Begin(type);
    type_ = type;
    open_ = true;
  }

  DrawList& draw_;
  bool open_ = false;
  PrimitiveType type_ = PrimitiveType::kLines;
};

double At(const Series& s, int i) {
  return (i >= 0 && static_cast<size_t>(i) < s.size()) ? s[static_cast<size_t>(i)]
                                                       : std::numeric_limits<double>::quiet_NaN();
}

// A line strip through one value per bar, drawing each pixel column's first, extreme and last
// values when columns hold several bars.
template <typename XOf, typename YOf>
void SeriesStrip(Painter& p, Color color, const Series& s, const Columns& columns, XOf X, YOf Y) {
  for (const Columns::Group& g : columns.groups) {
    if (g.first == g.last) {
      p.StripPoint(color, X(g.first), Y(At(s, g.first)));
      continue;
    }
    int lowAt = g.first, highAt = g.first;
    for (int i = g.first; i <= g.last; ++i) {
      const double v = At(s, i);
      if (v < At(s, lowAt) || std::isnan(At(s, lowAt))) lowAt = i;
      if (v > At(s, highAt) || std::isnan(At(s, highAt))) highAt = i;
    }
    int order[4] = {g.first, std::min(lowAt, highAt), std::max(lowAt, highAt), g.last};
    int previous = -1;
    for (int i : order) {
      if (i == previous) continue;
      p.StripPoint(color, X(i), Y(At(s, i)));
      previous = i;
    }
  }
  p.Close();
}

Color BarColor(double yOpen, double yClose, Color falling, Color rising, Color flat) {
  if (yOpen > yClose) return falling;
  if (yClose > yOpen) return rising;
  return flat;
}

struct Window {
  int s0;
  int s1;
};

void DrawHigherTimeframe(Painter& p, const Indicator& ind) {
  const Rect& r = ind.rect;
  if (ind.data.size() < 4) return;
  const int count = static_cast<int>(ind.data[0].size());
  // No higher bar has begun by the last drawn base bar: every bar of it lies in the future.
  if (count == 0 || ind.higherTimeFrameIndex < 0) return;
  const int h = std::clamp(ind.higherTimeFrameIndex, 0, count - 1);
  const int first = std::max(0, h - 50);
  auto value = [&](int series, int j) {
    if (j == h && ind.partialBar.size() >= 4) return ind.partialBar[static_cast<size_t>(series)];
    return At(ind.data[static_cast<size_t>(series)], j);
  };
  double lo = kInf, hi = -kInf;
  for (int j = first; j <= h; ++j) {
    for (int s = 0; s < 4; ++s) {
      const double v = value(s, j);
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (ind.minMax) {
    if (!(lo < (*ind.minMax)[0])) lo = (*ind.minMax)[0];
    if (!(hi > (*ind.minMax)[1])) hi = (*ind.minMax)[1];
  }
  VerticalScale scale(lo, hi, r.height, r.y);
  if (!scale.usable) return;
  const float xH = r.width / 50;
  const int base = h - 50;  // slots keep their places when fewer than 51 bars exist
  for (int j = first; j <= h; ++j) {
    const double x = static_cast<double>(xH) * (j - base) + 0.0066666668f;
    p.Line(ChartRenderer::kGrey, x, scale.Y(value(1, j)), x, scale.Y(value(2, j)));
  }
  for (int j = first; j <= h; ++j) {
    const double x = static_cast<double>(xH) * (j - base);
    const double yo = scale.Y(value(0, j));
    const double yc = scale.Y(value(3, j));
    const Color c =
        BarColor(yo, yc, ChartRenderer::kMagenta, ChartRenderer::kCyan, ChartRenderer::kGrey);
    const double w = 0.013333334f;
    p.Quad(c, x, yo, x, yc, x + w, yc, x + w, yo);
  }
}

void DrawBox(Painter& p, const Indicator& ind, Window w, int plotLength, int pixelWidth,
             ChartResult& result) {
  const Rect& r = ind.rect;
  result.captions.push_back({ind.paramText, r.x, r.y + r.height});
  if (ind.higherTimeframe) {
    p.Close();
    DrawHigherTimeframe(p, ind);
    return;
  }
  std::vector<std::array<double, 2>> ranges;
  for (const Series& s : ind.data) {
    const int end = std::min(w.s1, static_cast<int>(s.size()));
    const int start = std::min(w.s0, end);
    ranges.push_back(ArrayOperations::getListMinMax(s, start, end));
  }
  std::array<double, 2> range = ArrayOperations::getBoxMinMax(ranges);
  double lo = range[0], hi = range[1];
  if (ind.minMax) {
    if (!(lo < (*ind.minMax)[0])) lo = (*ind.minMax)[0];
    if (!(hi > (*ind.minMax)[1])) hi = (*ind.minMax)[1];
  }
  VerticalScale scale(lo, hi, r.height, r.y);
  if (!scale.usable) return;
  const float xB = r.width / static_cast<float>(plotLength);
  auto XB = [&](int i) { return static_cast<double>(xB) * (i - w.s0); };
  auto YB = [&](double v) { return scale.Y(v); };

  if (ind.thresholdLines) {
    for (float level : *ind.thresholdLines) {
      p.Line({0.6f, 0.6f, 0.3f, 1}, 0, YB(level), static_cast<double>(xB) * plotLength, YB(level));
    }
  }
  const Columns columns(w.s0, w.s1, xB, pixelWidth);
  const bool adx = ind.label.rfind("ADX", 0) == 0;
  for (size_t k = 0; k < ind.data.size(); ++k) {
    const Series& s = ind.data[k];
    if (k < 2) {
      const Color c = k < ind.lineColors.size() ? ToColor(ind.lineColors[k]) : Color{1, 1, 1, 1};
      SeriesStrip(p, c, s, columns, XB, YB);
      continue;
    }
    const double z = YB(0);
    const Color up{0, 0.8f, 0.2f, 0.5f};
    const Color down{0.8f, 0, 0.2f, 0.5f};
    for (const Columns::Group& g : columns.groups) {
      // A column draws its largest and its smallest bar; a single bar draws itself.
      int picks[2] = {g.first, g.first};
      for (int i = g.first; i <= g.last; ++i) {
        if (At(s, i) > At(s, picks[0])) picks[0] = i;
        if (At(s, i) < At(s, picks[1])) picks[1] = i;
      }
      const int x0i = g.first;
      const double width = static_cast<double>(xB) * (g.last - g.first + 1);
      for (int n = 0; n < (picks[0] == picks[1] ? 1 : 2); ++n) {
        const int i = picks[n];
        const double v = At(s, i);
        Color c;
        if (adx && ind.data.size() >= 2) {
          c = At(ind.data[0], i) > At(ind.data[1], i) ? up : down;
        } else {
          c = v > 0 ? up : down;
        }
        const double x = XB(x0i);
        if (v > 0) {
          p.Quad(c, x, z, x, YB(v), x + width, YB(v), x + width, z);
        } else {
          p.Quad(c, x, YB(v), x, z, x + width, z, x + width, YB(v));
        }
      }
    }
  }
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
  const int s1 = std::clamp(h.currentDataScrollPoint, 0, bars);
  const int s0 = std::clamp(s1 - v.plotLength, 0, s1);
  const Window window{s0, s1};
  const Rect& main = v.mainPlotRect;

  const std::array<double, 2> range =
      ArrayOperations::getListArrayMinMax(h.dataPoints, 2, 1, s0, s1);
  const VerticalScale scale(range[0], range[1], main.height, main.y);
  const float xStep = main.width / static_cast<float>(v.plotLength);
  auto X = [&](int i) { return static_cast<double>(xStep) * (i - s0); };
  auto Y = [&](double value) { return scale.Y(value); };
  auto bar = [&](int i) -> const PriceBar& { return h.dataPoints[static_cast<size_t>(i)]; };
  const Columns columns(s0, s1, xStep, v.pixelWidth);

  if (v.gridLines) {
    const Color grid{0.25f, 0.25f, 0.25f, 1};
    for (int k = 0; k < 10; ++k) {
      const double x = k * static_cast<double>(main.width / 10);
      p.Line(grid, x, main.y, x, main.y + main.height);
      const double y = main.y + static_cast<double>(main.height) * k / 10;
      p.Line(grid, main.x, y, main.x + main.width, y);
    }
  }

  if (!scale.usable) {
    p.Close();
    return result;
  }

  if (v.entryTriggers && v.exitTriggers && v.showAutotraderSignals) {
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

  auto recordLast = [&] {
    if (s1 <= s0) return;
    result.drewPrice = true;
    result.lastClose = bar(s1 - 1)[bar::kClose];
    result.lastX = X(s1 - 1);
    result.lastY = Y(result.lastClose);
  };

  if (v.lineChart) {
    SeriesStrip(p, kRed, h.closeData, columns, X, Y);
    recordLast();
  }

  const float w = 1.0f / (static_cast<float>(v.plotLength) * 1.5f);
  if (v.candleChart) {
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
    recordLast();
  }

  if (v.barChart) {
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
    recordLast();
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

  if (v.ledger) {
    auto mark = [&](Color c, int index, double price) {
      const double x = X(index), y = Y(price);
      p.Quad(c, x, y - 0.01, x, y + 0.01, x + 0.02, y + 0.01, x + 0.02, y - 0.01);
    };
    if (v.showTrades) {
      for (const Trade& t : v.ledger->openTrades) {
        if (s0 < t.entryIndex && t.entryIndex < s1) {
          mark(t.IsSell() ? Color{1, 0.15f, 0.15f, 1} : Color{0.15f, 1, 0.15f, 1}, t.entryIndex,
               t.entryPrice);
        }
      }
    }
    const double right = static_cast<double>(xStep) * v.plotLength;
    for (const Trade& t : v.ledger->openTrades) {
      if (t.stopLoss != 0) {
        const double y = Y(t.stopLoss);
        p.Quad(kBlue, right - 0.01, y - 0.005, right - 0.01, y + 0.005, right + 0.05, y + 0.005,
               right + 0.05, y - 0.005);
      }
      if (t.takeProfit != 0) {
        const double y = Y(t.takeProfit);
        p.Quad(kYellow, right - 0.01, y - 0.005, right - 0.01, y + 0.005, right + 0.05, y + 0.005,
               right + 0.05, y - 0.005);
      }
    }
    if (v.showTrades) {
      for (const Trade& t : v.ledger->closedTrades) {
        if (!(s0 < t.entryIndex && t.entryIndex < s1 && s0 < t.exitIndex && t.exitIndex < s1)) {
          continue;
        }
        const Color c = t.IsSell() ? Color{0.8f, 0.35f, 0.35f, 1} : Color{0.35f, 0.8f, 0.35f, 1};
        mark(c, t.entryIndex, t.entryPrice);
        mark(c, t.exitIndex, t.exitPrice);
        p.Line(c, X(t.exitIndex), Y(t.exitPrice) - 0.01, X(t.entryIndex), Y(t.entryPrice) - 0.01);
      }
    }
  }

  if (v.indicatorBoxes) {
    for (const auto& ind : *v.indicatorBoxes)
      DrawBox(p, *ind, window, v.plotLength, v.pixelWidth, result);
  }

  if (v.priceLine) {
    const double y = result.drewPrice ? result.lastY : 0;
    p.Line(kMagenta, 0, y, 1, y);
  }

  if (v.showEquityCurve) {
    p.Quad({0.15f, 0.15f, 0.15f, 1}, 0, 0.5, 0, 0.75, 0.75, 0.75, 0.75, 0.5);
    if (v.equityCurve && !v.equityCurve->empty()) {
      const std::vector<double>& curve = *v.equityCurve;
      const size_t n = curve.size();
      const auto [lowIt, highIt] = std::minmax_element(curve.begin(), curve.end());
      VerticalScale inset(*lowIt, *highIt, 0.25, 0.5);
      if (n == 1) {
        // One value: a level line across the inset.
        p.Line(kGreen, 0, inset.Y(curve[0]), 0.75, inset.Y(curve[0]));
      } else if (inset.usable) {
        p.Close();
        for (size_t j = 0; j < n; ++j) {
          p.StripPoint(kGreen, 0.75 / static_cast<double>(n - 1) * static_cast<double>(j),
                       inset.Y(curve[j]));
        }
      }
    }
  }
  p.Close();
  return result;
}

}  // namespace pipsim
