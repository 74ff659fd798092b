#include <algorithm>

#include "indicators/indicator.h"

namespace pipsim {

Indicator::Indicator(std::vector<Series> dataIn, Rect rectIn, std::vector<Rgba> lineColorsIn,
                     std::string labelIn)
    : label(std::move(labelIn)),
      data(std::move(dataIn)),
      rect(rectIn),
      lineColors(std::move(lineColorsIn)) {}

void Indicator::UpdateHigherTimeframe(const PriceHistory& base, int baseTimeFrameIndex) {
  if (base.empty() || data.size() < 7 || data[0].empty()) {
    higherTimeFrameIndex = 0;
    partialBar.clear();
    return;
  }
  const int lastBase = static_cast<int>(base.size()) - 1;
  const int b = std::clamp(baseTimeFrameIndex, 0, lastBase);
  const Series& T = data[bar::kTime];
  const int count = static_cast<int>(std::min(data[0].size(), T.size()));
  const double t = base[static_cast<size_t>(b)][bar::kTime];

  // The higher-timeframe bar that holds base bar b: T[k] <= t < T[k + 1]. The times increase, so
  // a binary search finds the same k the linear scan would.
  int index = 0;
  double next = count >= 2 ? T[static_cast<size_t>(count - 1)] : 0;
  if (count >= 2) {
    auto upper = std::upper_bound(T.begin(), T.begin() + count, t);
    const auto k = static_cast<int>(upper - T.begin()) - 1;
    if (k >= 0 && k < count - 1) {
      index = k;
      next = T[static_cast<size_t>(k + 1)];
    }
  }
  higherTimeFrameIndex = index;

  // The last base bar before the next higher-timeframe bar, at most 2400 bars ahead. Past the end
  // of the base history the bar is still forming, so the last base bar stands in for it.
  int j = 2401;
  for (int step = 0; step <= 2400; ++step) {
    if (b + step + 1 > lastBase) {
      j = lastBase - b;
      break;
    }
    if (base[static_cast<size_t>(b + step + 1)][bar::kTime] >= next &&
        base[static_cast<size_t>(b + step)][bar::kTime] < next) {
      j = step;
      break;
    }
  }
  const int ratio = baseTimeFrameUnit > 0 ? higherTimeFrameUnit / baseTimeFrameUnit : 1;
  const int start = std::clamp(b + j - ratio, 0, b);

  const PriceBar& first = base[static_cast<size_t>(start)];
  double high = first[bar::kHigh];
  double low = first[bar::kLow];
  for (int i = start; i < b; ++i) {
    high = std::max(high, base[static_cast<size_t>(i)][bar::kHigh]);
    low = std::min(low, base[static_cast<size_t>(i)][bar::kLow]);
  }
  partialBar = {first[bar::kOpen], high, low, base[static_cast<size_t>(b)][bar::kClose]};
}

}  // namespace pipsim
