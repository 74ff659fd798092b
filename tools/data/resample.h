// Builds bars of a longer timeframe from shorter ones, so that every timeframe of an instrument
// shares one clock and each longer bar is exactly the aggregate of the bars it covers.
#pragma once

#include "market/price_bar.h"

namespace pipsim {

// Groups `bars` (time stamps in Unix seconds, increasing) into buckets of `minutes` aligned to
// 1970-01-01 00:00 UTC (so daily bars start at 00:00 UTC and 4-hour bars at 00:00, 04:00, ...).
// A bucket holds the bars whose time falls in it; empty buckets give no bar. Each result bar has
// the open of its first bar, the highest high, the lowest low, the close of its last bar, the mean
// spread (what a trade in that period typically paid), the summed volume (tick counts add up) and
// the bucket's start as its time. Values are narrowed to float32 as the resource stores them, so
// the result equals what a reader decodes.
PriceHistory ResampleBars(const PriceHistory& bars, int minutes);

// The stored value of a float32 column.
inline double NarrowToStored(double value) {
  return static_cast<double>(static_cast<float>(value));
}

}  // namespace pipsim
