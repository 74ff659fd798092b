// Bar time stamps are Unix seconds, UTC, in every timeframe. These turn them into the calendar
// times the player reads and picks (the trade list, going to a date), without the C library's
// time zone machinery, so that nothing depends on the machine's TZ setting.
#pragma once

#include <cstdint>
#include <string>

#include "base/utc_time.h"
#include "market/price_bar.h"

namespace pipsim {

// Calendar times of the bars are the base layer's UTC calendar (no time zone ever applies).
using UtcTime = CivilTime;

// The first bar whose time stamp is at or after `seconds`, or -1 when the history ends before
// it. Time stamps increase with the bar index.
int FirstBarAtOrAfter(const PriceHistory& bars, double seconds);

// "2024-03-05 13:00", or "2024-03-05 13:00:30" when the time has seconds. A stamp that is not
// a finite number reads "?".
std::string FormatBarTime(double seconds);

}  // namespace pipsim
