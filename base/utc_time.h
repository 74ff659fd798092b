// Calendar arithmetic on Unix seconds (UTC) without the C library's time zone machinery, so that
// results never depend on the machine's TZ setting.
#pragma once

#include <cstdint>
#include <string>

namespace pipsim {

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

inline constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (any year, negative before 1970).
int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromUnix(int64_t seconds);
int64_t UnixFromCivil(const CivilTime& time);
// 0 = Sunday ... 6 = Saturday.
int WeekdayOf(int64_t seconds);
int DaysInMonth(int year, int month);
// Floor division, correct for negative times.
int64_t FloorDiv(int64_t value, int64_t divisor);
// "2025-01-02T01:00:00Z"
std::string FormatUtc(int64_t seconds);

// Bar time stamps are doubles. The calendar time of one, fractions of a second dropped toward
// the past; a stamp that is not finite reads as 1970, and one beyond a few million years is held
// there rather than overflowing.
CivilTime UtcFromSeconds(double seconds);
// The time stamp of a calendar time. Fields outside their ranges carry over as arithmetic gives
// them (month 13 is January of the next year, day 32 of January the 1st of February).
double SecondsFromUtc(const CivilTime& time);

}  // namespace pipsim
