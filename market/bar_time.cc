#include "market/bar_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pipsim {
int FirstBarAtOrAfter(const PriceHistory& bars, double seconds) {
  if (std::isnan(seconds)) return -1;
  const auto it = std::partition_point(
      bars.begin(), bars.end(), [seconds](const PriceBar& b) { return b[bar::kTime] < seconds; });
  return it == bars.end() ? -1 : static_cast<int>(it - bars.begin());
}

std::string FormatBarTime(double seconds) {
  if (!std::isfinite(seconds)) return "?";
  const UtcTime t = UtcFromSeconds(seconds);
  char text[48];
  if (t.second != 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
  }
  return text;
}

}  // namespace pipsim
