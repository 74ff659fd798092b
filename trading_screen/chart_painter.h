// The drawing primitives the parts of the chart share: a painter that batches lines, quads and
// line strips into the draw list (and skips what cannot be drawn), the grouping of a window's bars
// into the pixel columns they fall in, and a strip through one value per bar.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/draw_list.h"
#include "indicators/array_operations.h"
#include "market/price_bar.h"

namespace pipsim::chart {

inline Color ToColor(const Rgba& c) {
  return {c.r, c.g, c.b, c.a};
}

inline bool Finite(double x, double y) {
  return std::isfinite(static_cast<float>(x)) && std::isfinite(static_cast<float>(y));
}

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
  void Close() { draw_.End(); }

 private:
  // A batch the painter began may have been closed since by a text or a rectangle of the list.
  void Open(PrimitiveType type) {
    if (draw_.batchOpen() && type == type_) return;
    draw_.Begin(type);
    type_ = type;
  }

  DrawList& draw_;
  PrimitiveType type_ = PrimitiveType::kLines;
};

inline double At(const Series& s, int i) {
  return (i >= 0 && static_cast<size_t>(i) < s.size()) ? s[static_cast<size_t>(i)]
                                                       : std::numeric_limits<double>::quiet_NaN();
}

// A line strip through one value per bar; where a pixel column holds several bars, through its
// lowest and highest values in the order of their bars: the column shows the whole range its
// bars span, and the strip goes on from the extreme it ends at, in half the points of one that
// also went through the column's first and last values.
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
    const int first = std::min(lowAt, highAt), second = std::max(lowAt, highAt);
    p.StripPoint(color, X(first), Y(At(s, first)));
    if (second != first) p.StripPoint(color, X(second), Y(At(s, second)));
  }
  p.Close();
}

inline Color BarColor(double yOpen, double yClose, Color falling, Color rising, Color flat) {
  if (yOpen > yClose) return falling;
  if (yClose > yOpen) return rising;
  return flat;
}

// The window of bars drawn: [s0, s1).
struct Window {
  int s0;
  int s1;
};

}  // namespace pipsim::chart
