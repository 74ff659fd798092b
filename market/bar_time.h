// Bar time stamps are Unix seconds, UTC, in every timeframe. These turn them into the calendar
// times the player reads and picks (the trade list, going to a date), without the C library's
// time zone machinery, so that nothing depends on the machine's TZ setting.
#pragma once

#include <cstdint>
#include <string>

#include "market/price_bar.h"

namespace pipsim {

struct UtcTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const UtcTime&) const = default;
};

// The calendar time of a time stamp (fractions of a second dropped, toward the past).
UtcTime UtcFromSeconds(double seconds);
// The time stamp of a calendar time. Fields outside their ranges carry over as arithmetic gives
// them (day 32 of January is the 1st of February).
double SecondsFromUtc(const UtcTime& time);
int DaysInMonth(int year, int month);

// The first bar whose time stamp is at or after `seconds`, or -1 when the history ends before
// it. Time stamps increase with the bar index.
int FirstBarAtOrAfter(const PriceHistory& bars, double seconds);

// "2024-03-05 13:00", or "2024-03-05 13:00:30" when the time has seconds. A stamp that is not
// a finite number reads "?".
std::string FormatBarTime(double seconds);

}  // namespace pipsim
