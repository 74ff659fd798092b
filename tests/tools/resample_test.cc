// Resampling: buckets aligned to UTC, only the bars inside a bucket, and what a longer bar's
// spread and volume are.
#include "tools/data/resample.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/utc_time.h"

namespace pipsim {
namespace {

int64_t At(int year, int month, int day, int hour, int minute) {
  return UnixFromCivil({year, month, day, hour, minute, 0});
}

PriceBar Bar(int64_t time, double open, double high, double low, double close, double spread,
             double volume) {
  return {open, high, low, close, spread, volume, static_cast<double>(time)};
}

// Friday 2025-01-10 20:30 and 20:45, then the Sunday 21:00 reopen and the bars to Monday 00:15.
PriceHistory AroundAWeekend() {
  PriceHistory bars;
  bars.push_back(Bar(At(2025, 1, 10, 20, 30), 1.10, 1.12, 1.09, 1.11, 0.0002, 10));
  bars.push_back(Bar(At(2025, 1, 10, 20, 45), 1.11, 1.13, 1.10, 1.12, 0.0004, 20));
  double price = 1.12;
  for (int64_t t = At(2025, 1, 12, 21, 0); t <= At(2025, 1, 13, 0, 15); t += 900) {
    const double open = price;
    price += 0.001;
    bars.push_back(Bar(t, open, price + 0.002, open - 0.001, price, 0.0003, 5));
  }
  return bars;
}

TEST(Resample, BucketsAreAlignedToUtcAndHoldOnlyTheirOwnBars) {
  const PriceHistory base = AroundAWeekend();  // 2 Friday bars, 12 Sunday bars, 2 Monday bars

  const PriceHistory fourHours = ResampleBars(base, 240);
  ASSERT_EQ(fourHours.size(), 3u);
  // Friday 20:00 holds the two Friday bars; it is stamped at the bucket start, not the first bar.
  EXPECT_EQ(fourHours[0][bar::kTime], At(2025, 1, 10, 20, 0));
  EXPECT_EQ(fourHours[0][bar::kOpen], NarrowToStored(1.10));
  EXPECT_EQ(fourHours[0][bar::kHigh], NarrowToStored(1.13));
  EXPECT_EQ(fourHours[0][bar::kLow], NarrowToStored(1.09));
  EXPECT_EQ(fourHours[0][bar::kClose], NarrowToStored(1.12));
  EXPECT_EQ(fourHours[0][bar::kSpread], NarrowToStored(0.0003));  // the mean
  EXPECT_EQ(fourHours[0][bar::kVolume], 30);                      // the sum
  // Sunday 20:00 starts with the 21:00 reopen bar; no bucket for the closed hours between.
  EXPECT_EQ(fourHours[1][bar::kTime], At(2025, 1, 12, 20, 0));
  EXPECT_EQ(fourHours[1][bar::kOpen], NarrowToStored(base[2][bar::kOpen]));
  EXPECT_EQ(fourHours[1][bar::kClose], NarrowToStored(base[13][bar::kClose]));
  EXPECT_EQ(fourHours[1][bar::kVolume], 12 * 5);
  EXPECT_EQ(fourHours[2][bar::kTime], At(2025, 1, 13, 0, 0));
  EXPECT_EQ(fourHours[2][bar::kVolume], 2 * 5);

  const PriceHistory days = ResampleBars(base, 1440);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0][bar::kTime], At(2025, 1, 10, 0, 0));
  EXPECT_EQ(days[1][bar::kTime], At(2025, 1, 12, 0, 0));  // Sunday's short bar
  EXPECT_EQ(days[1][bar::kVolume], 12 * 5);
  EXPECT_EQ(days[2][bar::kTime], At(2025, 1, 13, 0, 0));

  // Same length: each bar stays itself.
  const PriceHistory same = ResampleBars(base, 15);
  ASSERT_EQ(same.size(), base.size());
  EXPECT_EQ(same[5][bar::kTime], base[5][bar::kTime]);
  EXPECT_EQ(same[5][bar::kHigh], NarrowToStored(base[5][bar::kHigh]));
}

TEST(Resample, TimesBeforeNineteenSeventyAndUnusableTimesAreHandled) {
  PriceBar unusable = Bar(0, 1, 1, 1, 1, 0, 1);
  unusable[bar::kTime] = std::numeric_limits<double>::quiet_NaN();
  PriceHistory bars = {Bar(-900, 1, 2, 0.5, 1.5, 0, 1), Bar(0, 1.5, 1.6, 1.4, 1.45, 0, 1),
                       unusable};
  const PriceHistory hours = ResampleBars(bars, 60);
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0][bar::kTime], -3600);  // floor, not truncation towards zero
  EXPECT_EQ(hours[1][bar::kTime], 0);
  EXPECT_TRUE(ResampleBars({}, 60).empty());
}

}  // namespace
}  // namespace pipsim
