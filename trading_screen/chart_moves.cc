#include "trading_screen/chart_moves.h"

#include <algorithm>
#include <cmath>

namespace pipsim {

ChartMoves::Bounds ChartMoves::BoundsFor(const DataHolder& holder, int plotLength) {
  Bounds b;
  b.highest = holder.currentDataPoint;
  b.lowest = std::max(plotLength + 1, holder.scrollLimit + 1);
  if (b.lowest > b.highest) b.lowest = b.highest;
  return b;
}

int ChartMoves::Clamp(const DataHolder& holder, int plotLength, long long scroll) {
  const Bounds b = BoundsFor(holder, plotLength);
  return static_cast<int>(std::clamp<long long>(scroll, b.lowest, b.highest));
}

int ChartMoves::StepFor(int plotLength) {
  return std::max(1, plotLength / 10);
}

int ChartMoves::ScrollToShow(const DataHolder& holder, int plotLength, int first, int last) {
  if (last < first) std::swap(first, last);
  // The window's middle bar at the middle of the trade.
  const long long middle = (static_cast<long long>(first) + last) / 2;
  return Clamp(holder, plotLength, middle + plotLength / 2 + 1);
}

ChartMoves::Window ChartMoves::WheelZoom(const DataHolder& holder, int plotLength, int clicks,
                                         double at) {
  at = std::isfinite(at) ? std::clamp(at, 0.0, 1.0) : 1.0;
  const int live = holder.currentDataPoint;
  // Each step a tenth; at least one bar, so that a short window still zooms.
  double wanted = plotLength;
  const int steps = std::clamp(clicks, -1000, 1000);
  for (int i = 0; i < std::abs(steps); ++i) {
    const double next = steps > 0 ? wanted * 0.9 : wanted / 0.9;
    wanted = steps > 0 ? std::min(next, wanted - 1) : std::max(next, wanted + 1);
    if (wanted <= kMinBars || wanted >= kMaxBars) break;
  }
  int length =
      static_cast<int>(std::lround(std::clamp(wanted, double{kMinBars}, double{kMaxBars})));
  // The window cannot hold more bars than lie before the live edge.
  length = std::max(kMinBars, std::min(length, live - 1));
  const double anchor = holder.currentDataScrollPoint - plotLength + at * plotLength;
  const long long scroll = std::llround(anchor + (1 - at) * length);
  Window w;
  w.plotLength = length;
  w.scroll = Clamp(holder, length, scroll);
  return w;
}

}  // namespace pipsim
