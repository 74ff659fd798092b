#include "market/bar_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pipsim {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date, by eras of 400 years (146097 days).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

UtcTime UtcFromSeconds(double seconds) {
  // Beyond a few million years the calendar means nothing to a trader; clamp rather than
  // overflow.
  const double clamped = std::isfinite(seconds) ? std::fmax(-1e14, std::fmin(1e14, seconds)) : 0;
  const auto whole = static_cast<int64_t>(std::floor(clamped));
  const int64_t days = FloorDiv(whole, kSecondsPerDay);
  const int64_t rest = whole - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  UtcTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

double SecondsFromUtc(const UtcTime& t) {
  // Months outside 1..12 carry into the year first, so that the day count stays exact.
  const int64_t months = static_cast<int64_t>(t.year) * 12 + (t.month - 1);
  const int64_t year = FloorDiv(months, 12);
  const int64_t month = months - year * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + (t.day - 1);
  return static_cast<double>(days * kSecondsPerDay + int64_t{t.hour} * 3600 +
                             int64_t{t.minute} * 60 + t.second);
}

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
