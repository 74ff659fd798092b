// Calendar times of bar time stamps, checked against dates worked out independently, across the
// leap-year rules and on both sides of 1970.
#include "market/bar_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pipsim {
namespace {

TEST(BarTime, StampsReadAsTheirUtcCalendarTimes) {
  struct Case {
    double seconds;
    UtcTime time;
    const char* text;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}, "1970-01-01 00:00"},
      {951782400, {2000, 2, 29, 0, 0, 0}, "2000-02-29 00:00"},  // a leap century
      {1704114900, {2024, 1, 1, 13, 15, 0}, "2024-01-01 13:15"},
      {1735689599, {2024, 12, 31, 23, 59, 59}, "2024-12-31 23:59:59"},
      {-1, {1969, 12, 31, 23, 59, 59}, "1969-12-31 23:59:59"},
      {4107456000, {2100, 2, 28, 0, 0, 0}, "2100-02-28 00:00"},  // 2100 is no leap year
      {1e10, {2286, 11, 20, 17, 46, 40}, "2286-11-20 17:46:40"},
      {1704114900.75, {2024, 1, 1, 13, 15, 0}, "2024-01-01 13:15"},  // fractions drop
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UtcFromSeconds(c.seconds), c.time) << c.text;
    EXPECT_EQ(FormatBarTime(c.seconds), c.text);
    EXPECT_EQ(SecondsFromUtc(c.time), std::floor(c.seconds)) << c.text;
  }
  EXPECT_EQ(FormatBarTime(std::numeric_limits<double>::quiet_NaN()), "?");
  EXPECT_EQ(FormatBarTime(std::numeric_limits<double>::infinity()), "?");
}

TEST(BarTime, OutOfRangeFieldsCarryOver) {
  EXPECT_EQ(SecondsFromUtc({2024, 2, 30, 0, 0, 0}), SecondsFromUtc({2024, 3, 1, 0, 0, 0}));
  EXPECT_EQ(SecondsFromUtc({2024, 3, 1, 0, 0, 0}), 1709251200);
  EXPECT_EQ(SecondsFromUtc({2023, 13, 1, 0, 0, 0}), SecondsFromUtc({2024, 1, 1, 0, 0, 0}));
  EXPECT_EQ(SecondsFromUtc({2100, 2, 29, 0, 0, 0}), 4107542400) << "1 March 2100";
}

TEST(BarTime, DaysInEveryMonth) {
  const int normal[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(DaysInMonth(2023, m), normal[m - 1]);
    EXPECT_EQ(DaysInMonth(2024, m), m == 2 ? 29 : normal[m - 1]);
  }
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(BarTime, EveryDayOfFourCenturiesRoundTrips) {
  UtcTime previous = UtcFromSeconds(SecondsFromUtc({1899, 12, 31, 0, 0, 0}));
  for (double s = SecondsFromUtc({1900, 1, 1, 12, 0, 0}); s < SecondsFromUtc({2300, 1, 1});
       s += 86400) {
    const UtcTime t = UtcFromSeconds(s);
    ASSERT_EQ(SecondsFromUtc(t), s);
    ASSERT_EQ(t.hour, 12);
    // Consecutive days: the next day of the month, or the 1st of the next month.
    const bool nextDay = t.day == previous.day + 1 && t.month == previous.month;
    const bool nextMonth = t.day == 1 && previous.day == DaysInMonth(previous.year, previous.month);
    ASSERT_TRUE(nextDay || nextMonth) << FormatBarTime(s);
    previous = t;
  }
}

TEST(BarTime, TheFirstBarAtOrAfterATime) {
  PriceHistory bars;
  for (int i = 0; i < 5; ++i) bars.push_back({1, 1, 1, 1, 0, 0, 3600.0 * i});
  struct Case {
    double seconds;
    int bar;
  };
  const Case cases[] = {{-100, 0}, {0, 0}, {1, 1}, {3600, 1}, {3601, 2}, {14400, 4}, {14401, -1}};
  for (const Case& c : cases) EXPECT_EQ(FirstBarAtOrAfter(bars, c.seconds), c.bar) << c.seconds;
  EXPECT_EQ(FirstBarAtOrAfter({}, 0), -1);
  EXPECT_EQ(FirstBarAtOrAfter(bars, std::numeric_limits<double>::quiet_NaN()), -1);
}

}  // namespace
}  // namespace pipsim
