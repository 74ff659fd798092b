/*
 * Walks the bars once, opening a bucket at the first usable bar and merging the bars that follow
 * until one lies at or past the bucket's end. Relies on increasing times, since a bucket is never
 * reopened.
 */
#include "tools/data/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/utc_time.h"

namespace pipsim {

PriceHistory ResampleBars(const PriceHistory& bars, int minutes) {
  PriceHistory out;
  if (bars.empty() || minutes <= 0) return out;
  const int64_t length = static_cast<int64_t>(minutes) * 60;
  size_t i = 0;
  while (i < bars.size()) {
    // Time stamps the caller has not validated (not finite, or beyond any calendar) are dropped
    // rather than turned into an undefined integer conversion.
    if (!(std::fabs(bars[i][bar::kTime]) < 1e15)) {
      ++i;
      continue;
    }
    // For 15 minutes the length is 900, so a bar at 1700 belongs to the bucket from 900 to 1800.
    const int64_t bucket =
        FloorDiv(static_cast<int64_t>(std::floor(bars[i][bar::kTime])), length) * length;
    const int64_t end = bucket + length;
    PriceBar b = bars[i];
    double spreadSum = 0;
    double volumeSum = 0;
    size_t count = 0;
    // Starts again at the bar that opened the bucket, which always passes the test, so count is at
    // least 1 for the division below. A time that is NaN ends the bucket.
    for (; i < bars.size() && bars[i][bar::kTime] < static_cast<double>(end); ++i) {
      const PriceBar& x = bars[i];
      b[bar::kHigh] = std::max(b[bar::kHigh], x[bar::kHigh]);
      b[bar::kLow] = std::min(b[bar::kLow], x[bar::kLow]);
      b[bar::kClose] = x[bar::kClose];
      spreadSum += x[bar::kSpread];
      volumeSum += x[bar::kVolume];
      ++count;
    }
    b[bar::kSpread] = NarrowToStored(spreadSum / static_cast<double>(count));
    b[bar::kVolume] = NarrowToStored(volumeSum);
    b[bar::kTime] = static_cast<double>(bucket);
    for (int c = 0; c < 4; ++c)
      b[static_cast<size_t>(c)] = NarrowToStored(b[static_cast<size_t>(c)]);
    out.push_back(b);
  }
  return out;
}

}  // namespace pipsim
