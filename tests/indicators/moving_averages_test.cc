#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/log.h"
#include "indicators/indicator.h"
#include "test_series.h"

namespace pipsim {
namespace {

using testing::ElementsAre;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MovingAverageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
  }
};

const Series kEven = {2, 4, 6, 8};

TEST_F(MovingAverageTest, TheFourAveragesOnTwoFourSixEight) {
  EXPECT_THAT(Indicator::CalculateSimpleMvg(kEven, 2), ElementsAre(2, 3, 5, 7));
  EXPECT_THAT(Indicator::CalculateWeightedMvg(kEven, 2), ElementsAre(2, 4, 4, 6));
  EXPECT_THAT(Indicator::CalculateWeightedMvg(kEven, 3),
              ElementsAre(2, 4, 6, testing::DoubleEq(16.0 / 3)));
  EXPECT_THAT(Indicator::CalculateExponentialMvg(kEven, 3),
              ElementsAre(2, 4, 6, testing::DoubleEq(100.0 / 17)));
}

TEST_F(MovingAverageTest, TheSimpleAverageIsCarriedForwardNotRecomputed) {
  // 0.1 + 0.2 shows the accumulated rounding that a recomputed window sum would not have.
  const Series x = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  const Series out = Indicator::CalculateSimpleMvg(x, 2);
  double previous = (0.1 + 0.2) / 2;
  EXPECT_EQ(out[1], previous);
  for (size_t i = 2; i < x.size(); ++i) {
    previous = (previous + x[i] / 2.0) - x[i - 2] / 2.0;
    EXPECT_EQ(out[i], previous) << i;
  }
  // A not-a-number value stays in the running update for good.
  const Series holed = Indicator::CalculateSimpleMvg({1, 2, kNaN, 4, 5, 6, 7}, 2);
  for (size_t i = 2; i < holed.size(); ++i) EXPECT_TRUE(std::isnan(holed[i])) << i;
}

TEST_F(MovingAverageTest, TheSimpleAverageLogsItsInput) {
  Indicator::CalculateSimpleMvg(kEven, 2.5f);
  EXPECT_TRUE(Log::Contains("datapoints size = 4 period = 2.5"));
}

// With no series at all the average logs it and yields an empty series.
TEST_F(MovingAverageTest, TheSimpleAverageOfNoSeriesIsEmpty) {
  EXPECT_TRUE(Indicator::CalculateSimpleMvg(nullptr, 14).empty());
  EXPECT_TRUE(Log::Contains("data points == null"));
  EXPECT_EQ(Indicator::CalculateSimpleMvg(&kEven, 2), Indicator::CalculateSimpleMvg(kEven, 2));
}

TEST_F(MovingAverageTest, SeriesShorterThanThePeriodGiveStartValuesOnly) {
  const Series x = {5, 7, 3};
  EXPECT_THAT(Indicator::CalculateSimpleMvg(x, 14), ElementsAre(5, 6, 5));
  EXPECT_THAT(Indicator::CalculateWeightedMvg(x, 14), ElementsAre(5, 7, 3));
  EXPECT_THAT(Indicator::CalculateExponentialMvg(x, 14), ElementsAre(5, 7, 3));
  EXPECT_THAT(Indicator::CalculateHullMvg(x, 14), ElementsAre(5, 7, 3));
  EXPECT_TRUE(Indicator::CalculateHullMvg({}, 14).empty());
}

TEST_F(MovingAverageTest, AWeightedStepOfPeriodOneIsNotANumber) {
  const Series x = {1, 2, 3, 4, 5};
  for (const Series& out :
       {Indicator::CalculateWeightedMvg(x, 1), Indicator::CalculateExponentialMvg(x, 1),
        Indicator::CalculateHullMvg(x, 2)}) {
    EXPECT_EQ(out[0], 1);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_TRUE(std::isnan(out[i])) << i;
  }
}

TEST_F(MovingAverageTest, TheHullAverageComposesThreeWeightedAverages) {
  // Long series are computed a stretch of bars at a time: the values must not show where the
  // stretches meet, nor a gap or infinity inside one. Periods on both sides of the direct sums'
  // limit, with smoothing averages of both kinds (200 smooths over 15 bars).
  const Series euro = sample::Closes(sample::MakeBars(sample::Shape::kEuro, 40000));
  Series gaps = euro;
  for (size_t i : {3u, 9000u, 16383u, 16384u, 30001u}) gaps[i] = std::nan("");
  gaps[20000] = std::numeric_limits<double>::infinity();
  gaps[25000] = -std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Series x;
    std::vector<float> periods;
  } cases[] = {
      {"short", sample::Closes(sample::MakeBars(sample::Shape::kEuro, 60)), {4, 9, 10}},
      {"long", euro, {4, 5, 9, 14, 17, 20, 50, 81, 200, 14.5f}},
      {"long with gaps", gaps, {14, 50, 200}},
  };
  for (const auto& c : cases) {
    for (float p : c.periods) {
      Series a = Indicator::CalculateWeightedMvg(c.x, std::ceil(p * 0.5f));
      for (double& v : a) v *= 2;
      Series expected;
      try {
        const Series d =
            ArrayOperations::SubtractArrays(a, Indicator::CalculateWeightedMvg(c.x, p));
        expected = Indicator::CalculateWeightedMvg(d, std::ceil(std::sqrt(p)));
      } catch (const std::out_of_range&) {
        EXPECT_THROW(Indicator::CalculateHullMvg(c.x, p), std::out_of_range) << c.name << p;
        continue;
      }
      const Series hull = Indicator::CalculateHullMvg(c.x, p);
      ASSERT_EQ(hull.size(), expected.size()) << c.name << " " << p;
      for (size_t i = 0; i < hull.size(); ++i) {
        // Bit for bit, not-a-number included.
        ASSERT_EQ(std::bit_cast<uint64_t>(hull[i]), std::bit_cast<uint64_t>(expected[i]))
            << c.name << " period " << p << " bar " << i << ": " << hull[i] << " vs "
            << expected[i];
      }
    }
  }
}

TEST_F(MovingAverageTest, CreateMvgDispatchesOnTheExactTypeName) {
  const Series x = sample::Closes(sample::MakeBars(sample::Shape::kTrend, 50));
  EXPECT_EQ(Indicator::CreateMvg("simple", 5, x), Indicator::CalculateSimpleMvg(x, 5));
  EXPECT_EQ(Indicator::CreateMvg("weighted", 5, x), Indicator::CalculateWeightedMvg(x, 5));
  EXPECT_EQ(Indicator::CreateMvg("exponential", 5, x), Indicator::CalculateExponentialMvg(x, 5));
  EXPECT_EQ(Indicator::CreateMvg("hull", 5, x), Indicator::CalculateHullMvg(x, 5));
  EXPECT_FALSE(Indicator::CreateMvg("Simple", 5, x).has_value());
  EXPECT_FALSE(Indicator::CreateMvg("", 5, x).has_value());
}

TEST_F(MovingAverageTest, AFanHoldsOneAveragePerStepShortestFirst) {
  const Series x = sample::Closes(sample::MakeBars(sample::Shape::kEuro, 80));
  const std::vector<Series> fan = Indicator::CreateMultipleMvg("simple", 5, 3, x);
  ASSERT_EQ(fan.size(), 3u);
  EXPECT_EQ(fan[0], Indicator::CalculateSimpleMvg(x, 5));
  EXPECT_EQ(fan[1], Indicator::CalculateSimpleMvg(x, 10));
  EXPECT_EQ(fan[2], Indicator::CalculateSimpleMvg(x, 15));
  // k runs while k <= number; the periods are k * interval in single precision.
  const std::vector<Series> halves = Indicator::CreateMultipleMvg("simple", 2.5f, 2.9f, x);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0], Indicator::CalculateSimpleMvg(x, 2.5f));
  EXPECT_EQ(halves[1], Indicator::CalculateSimpleMvg(x, 5));
  const std::vector<Series> hulls = Indicator::CreateMultipleMvg("hull", 3, 2, x);
  ASSERT_EQ(hulls.size(), 2u);
  EXPECT_EQ(hulls[1], Indicator::CalculateHullMvg(x, 6));
  EXPECT_TRUE(Indicator::CreateMultipleMvg("ema", 5, 3, x).empty());
}

TEST_F(MovingAverageTest, BollingerBands) {
  for (double level : {1.1, 60000.0}) {
    const std::vector<Series> flat = Indicator::CreateBollingerBands(3, 2, Series(10, level));
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0], flat[1]);  // no deviation at all, not a rounding residue
    EXPECT_THAT(flat[0], testing::Each(testing::DoubleNear(level, 1e-12 * level)));
  }

  const Series x = sample::Closes(sample::MakeBars(sample::Shape::kBitcoin, 60));
  const std::vector<Series> bands = Indicator::CreateBollingerBands(20, 2.5f, x);
  const Series middle = Indicator::CalculateSimpleMvg(x, 20);
  ASSERT_EQ(bands[0].size(), x.size());
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(bands[0][i], x[i]);
    EXPECT_EQ(bands[1][i], x[i]);
  }
  // Bar 20 takes the deviation of bars 0..19, not of 1..20.
  const double s = ArrayOperations::StandardDeviation(x, 0, 20);
  EXPECT_NEAR(bands[0][20], middle[20] + s * 2.5, 1e-9);
  EXPECT_NEAR(bands[1][20], middle[20] - s * 2.5, 1e-9);
}

// A series not longer than the period is all start: both bands carry the raw values.
TEST_F(MovingAverageTest, BollingerBandsOfAShortSeriesAreTheRawValues) {
  const Series x = {3, 1, 4, 1, 5};
  for (float period : {5.0f, 20.0f}) {
    const std::vector<Series> bands = Indicator::CreateBollingerBands(period, 2, x);
    EXPECT_EQ(bands[0], x);
    EXPECT_EQ(bands[1], x);
  }
}

TEST_F(MovingAverageTest, MACDIsFastMinusSlowWithASimpleSignal) {
  const std::vector<Series> flat = Indicator::CreateMACD(26, 12, 9, Series(40, 60000));
  ASSERT_EQ(flat.size(), 3u);
  for (const Series& s : flat) EXPECT_THAT(s, testing::Each(testing::DoubleNear(0, 1e-9)));

  const Series x = sample::Closes(sample::MakeBars(sample::Shape::kTrend, 100));
  const std::vector<Series> macd = Indicator::CreateMACD(30, 12, 10, x);
  const Series line = ArrayOperations::SubtractArrays(Indicator::CalculateSimpleMvg(x, 12),
                                                      Indicator::CalculateSimpleMvg(x, 30));
  EXPECT_EQ(macd[0], line);
  EXPECT_EQ(macd[1], Indicator::CalculateSimpleMvg(line, 10));
  EXPECT_EQ(macd[2], ArrayOperations::SubtractArrays(line, macd[1]));
  EXPECT_GT(macd[0].back(), 0);  // a rising series: the short average leads
}

TEST_F(MovingAverageTest, EveryOutputHasTheLengthOfTheInput) {
  const Series x = sample::Closes(sample::MakeBars(sample::Shape::kEuro, 37));
  for (float p : {1.0f, 2.0f, 14.0f, 36.0f, 37.0f, 200.0f}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Indicator::CalculateWeightedMvg(x, p).size(), x.size());
    EXPECT_EQ(Indicator::CalculateExponentialMvg(x, p).size(), x.size());
    EXPECT_EQ(Indicator::CalculateHullMvg(x, p).size(), x.size());
  }
  // The simple average takes fractional periods too, and so do the bands and the MACD built on
  // it; the bands then start with the ceil(period) raw values and keep the input's length.
  for (float p : {1.0f, 2.5f, 14.0f, 36.0f, 37.0f, 200.0f}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Indicator::CalculateSimpleMvg(x, p).size(), x.size());
    for (const Series& s : Indicator::CreateBollingerBands(p, 2, x)) EXPECT_EQ(s.size(), x.size());
    for (const Series& s : Indicator::CreateMACD(p, 2, 3, x)) EXPECT_EQ(s.size(), x.size());
  }
  const std::vector<Series> fractional = Indicator::CreateBollingerBands(2.5f, 2, x);
  EXPECT_EQ(fractional[0][2], x[2]);
  const Series middle = Indicator::CalculateSimpleMvg(x, 2.5f);
  const double s = ArrayOperations::StandardDeviation(x, 1, 3);  // the two values before bar 3
  EXPECT_NEAR(fractional[0][3], middle[3] + 2 * s, 1e-12);
}

// Periods that leave no window inside the series are caller errors, reported, never read.
TEST_F(MovingAverageTest, PeriodsWithoutAValidWindowAreOutOfRangeErrors) {
  const Series x = {1, 2, 3, 4, 5, 6};
  EXPECT_THROW(Indicator::CalculateSimpleMvg(x, 0), std::out_of_range);
  EXPECT_THROW(Indicator::CalculateSimpleMvg(x, -3), std::out_of_range);
  EXPECT_THROW(Indicator::CalculateSimpleMvg(x, kNaN), std::out_of_range);
  EXPECT_THROW(Indicator::CreateBollingerBands(0, 2, x), std::out_of_range);
  // A fractional weighted period walks one weight more than it has.
  EXPECT_THROW(Indicator::CalculateWeightedMvg(x, 2.5), std::out_of_range);
  EXPECT_THROW(Indicator::CalculateExponentialMvg(x, 0.5f), std::out_of_range);
  // ... unless no bar gets that far.
  EXPECT_EQ(Indicator::CalculateWeightedMvg(x, 6.5), x);
  // A weighted period of 0 walks no weight at all and reads nothing: the empty sum, 0.
  EXPECT_THAT(Indicator::CalculateWeightedMvg(x, 0), testing::Each(0.0));
  EXPECT_TRUE(Indicator::CalculateSimpleMvg(Series{}, 0).empty());
}

}  // namespace
}  // namespace pipsim
