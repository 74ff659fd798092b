// A price bar and the series built from price history.
#pragma once

#include <array>
#include <vector>

namespace pipsim {

// open, high, low, close, spread (price units), an unread value (tick volume in our data), time
// stamp (bar open time, Unix seconds UTC).
using PriceBar = std::array<double, 7>;
using PriceHistory = std::vector<PriceBar>;
using Series = std::vector<double>;

namespace bar {
inline constexpr int kOpen = 0;
inline constexpr int kHigh = 1;
inline constexpr int kLow = 2;
inline constexpr int kClose = 3;
inline constexpr int kSpread = 4;
inline constexpr int kVolume = 5;
inline constexpr int kTime = 6;
}  // namespace bar

}  // namespace pipsim
