/*
 * Exercises the static helpers of ArrayOperations on small hand-worked inputs: window scans,
 * averages and deviations, weights, bar columns and a colour table. The windows are index pairs
 * that include the first bar and exclude the last, so a pair of equal indices is an empty window,
 * whose result is the scan's start value, offset 0 or not-a-number. A window reaching outside the
 * data must throw instead. The colour tests build on each other: the table is checked against its
 * rule first, then serves as the expected value for the colormap. The tests share no mutable state
 * and can run in any order.
 */
#include "indicators/array_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace pipsim {
namespace {

using A = ArrayOperations;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

PriceBar Bar(double open, double high, double low, double close) {
  return {open, high, low, close, 0, 0, 0};
}

TEST(ArrayOperationsTest, RangeFunctionsStartFromInfinitiesAndSkipNotANumber) {
  const Series x = {3, kNaN, -2, 7, 1};
  EXPECT_EQ(A::getListMinMax(x, 0, 5), (RangePair{-2, 7}));
  // The window holds indices 3 and 4 only, the values 7 and 1, so the -2 at index 2 must not show.
  EXPECT_EQ(A::getListMinMax(x, 3, 5), (RangePair{1, 7}));
  EXPECT_EQ(A::getListMinMax(x, 2, 2), (RangePair{kInf, -kInf}));
  EXPECT_EQ(A::getBoxMinMax({}), (RangePair{kInf, -kInf}));
  // The minimum comes from the first members and the maximum from the second, so they may stem
  // from different boxes: -3 and 9.
  EXPECT_EQ(A::getBoxMinMax({{1, 4}, {-3, 2}, {0, 9}}), (RangePair{-3, 9}));

  const PriceHistory bars = {Bar(1, 5, 0.5, 2), Bar(2, 6, 1.5, 3), Bar(3, 4, -1, 3.5)};
  EXPECT_EQ(A::getListArrayMinMax(bars, bar::kLow, bar::kHigh, 0, 3), (RangePair{-1, 6}));
  // Leaving out bar 2 drops its low of -1, and the minimum rises to 0.5.
  EXPECT_EQ(A::getListArrayMinMax(bars, bar::kLow, bar::kHigh, 0, 2), (RangePair{0.5, 6}));
  EXPECT_EQ(A::getListArrayMinMax(bars, bar::kLow, bar::kHigh, 1, 1), (RangePair{kInf, -kInf}));
}

TEST(ArrayOperationsTest, ScansStartFromTheirSentinels) {
  const Series x = {4, 9, 9, -3};
  EXPECT_EQ(A::GetMax(x, 0, 4), 9);
  EXPECT_EQ(A::GetMin(x, 0, 4), -3);
  EXPECT_EQ(A::GetMax(x, 2, 2), -999999999);
  EXPECT_EQ(A::GetMin(x, 2, 2), 999999999);
  // Values beyond the sentinels are never taken.
  EXPECT_EQ(A::GetMax({-2e9, -1e9 - 1}, 0, 2), -999999999);
  EXPECT_EQ(A::GetMin({2e9}, 0, 1), 999999999);
}

TEST(ArrayOperationsTest, ExtremeOffsetsTakeTheEarliestTieAndZeroWhenNothingBeatsTheStart) {
  const PriceHistory bars = {Bar(0, 5, 3, 0), Bar(0, 8, 1, 0), Bar(0, 2, 4, 0), Bar(0, 8, 1, 0)};
  EXPECT_EQ(A::maxInd(bars, 0, 4, bar::kHigh), 1);
  EXPECT_EQ(A::minInd(bars, 0, 4, bar::kLow), 1);
  // The highs in the window are 2 and 8, so absolute bar 3 is reported as offset 1.
  EXPECT_EQ(A::maxInd(bars, 2, 4, bar::kHigh), 1);  // an offset from the window start
  EXPECT_EQ(A::maxInd(bars, 2, 2, bar::kHigh), 0);
  EXPECT_EQ(A::minInd(bars, 2, 2, bar::kLow), 0);

  // minInd starts from 1000000000, not 999999999: a bar at 999999999.5 is found; at 1e9 not.
  const PriceHistory high = {Bar(0, 0, 1e9, 0), Bar(0, 0, 999999999.5, 0), Bar(0, 0, 2e9, 0)};
  EXPECT_EQ(A::minInd(high, 0, 3, bar::kLow), 1);
  EXPECT_EQ(A::minInd(high, 2, 3, bar::kLow), 0);
  const PriceHistory low = {Bar(0, -2e9, 0, 0), Bar(0, -999999999, 0, 0)};
  // The second high equals the start value -999999999 and does not exceed it, so the offset stays
  // 0 although that high is the largest.
  EXPECT_EQ(A::maxInd(low, 0, 2, bar::kHigh), 0);
}

TEST(ArrayOperationsTest, MeanAndDeviationsUseTheSampleDivisor) {
  const Series x = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(A::Mean(x, 0, 4), 2.5);
  // The squared distances from 2.5 are 2.25, 0.25, 0.25 and 2.25, which sum to 5 and are divided
  // by n - 1 = 3.
  EXPECT_DOUBLE_EQ(A::StandardDeviation(x, 0, 4), std::sqrt(5.0 / 3.0));
  // The absolute distances sum to 4 and are divided by 3 as well, not by 4.
  EXPECT_DOUBLE_EQ(A::meanAbsoluteDeviation(x, 0, 4), 4.0 / 3.0);
  // One value: 0 / 0. No value: the mean is 0 / 0 as well.
  EXPECT_TRUE(std::isnan(A::StandardDeviation(x, 1, 2)));
  EXPECT_TRUE(std::isnan(A::meanAbsoluteDeviation(x, 1, 2)));
  EXPECT_TRUE(std::isnan(A::Mean(x, 2, 2)));
}

TEST(ArrayOperationsTest, Weights) {
  // Each weight is its index over the index sum 0 + 1 + 2 + 3 = 6, so the oldest value counts for
  // nothing.
  EXPECT_THAT(A::getWeights(4), testing::ElementsAre(0, 1.0 / 6, 2.0 / 6, 3.0 / 6));
  // The raw weights are fourth powers of the index, 0, 1 and 16, over their sum 17.
  EXPECT_THAT(A::getExponentialWeights(3), testing::ElementsAre(0, 1.0 / 17, 16.0 / 17));
  // A single weight is index 0 over the sum 0, which gives not-a-number.
  EXPECT_TRUE(std::isnan(A::getWeights(1)[0]));
  EXPECT_TRUE(std::isnan(A::getExponentialWeights(1)[0]));
  EXPECT_TRUE(A::getWeights(0).empty());

  const std::vector<double> w = A::getExponentialWeights(1000);
  double sum = 0;
  // The cast comes first so that the product is formed in double: from j = 216 on, the fourth
  // power exceeds a 32-bit int.
  for (int j = 0; j < 1000; ++j) sum += static_cast<double>(j) * j * j * j;
  ASSERT_EQ(w.size(), 1000u);
  EXPECT_EQ(w[999], 996005996001.0 / sum);  // 999^4 exactly
  for (double v : w) EXPECT_GE(v, 0);

  std::vector<double> raw = {1, 3};
  std::vector<double>& same = A::normalizeWeights(raw);
  // The weights are scaled in place, and the returned reference is the argument itself.
  EXPECT_EQ(&same, &raw);
  EXPECT_THAT(raw, testing::ElementsAre(0.25, 0.75));
}

TEST(ArrayOperationsTest, SeriesOfBars) {
  const PriceHistory bars = {Bar(1, 6, 0, 3), Bar(2, 9, 3, 6)};
  // The open is left out: (6 + 0 + 3) / 3 = 3 and (9 + 3 + 6) / 3 = 6.
  EXPECT_THAT(A::getTypicalPrice(bars), testing::ElementsAre(3, 6));
  EXPECT_THAT(A::ExtractSubList(bars, bar::kHigh), testing::ElementsAre(6, 9));
  // The result takes the length of the first series, and surplus values in the second are ignored.
  // The reverse case, a second series that is too short, throws.
  EXPECT_THAT(A::SubtractArrays({5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1}),
              testing::ElementsAre(4, 5, 6, 7, 8));
}

TEST(ArrayOperationsTest, WindowsOutsideTheSeriesAreOutOfRangeErrors) {
  const Series x = {1, 2, 3};
  const PriceHistory bars = {Bar(1, 2, 0, 1)};
  EXPECT_THROW(A::GetMax(x, 0, 4), std::out_of_range);
  EXPECT_THROW(A::GetMin(x, -1, 2), std::out_of_range);
  EXPECT_THROW(A::getListMinMax(x, 2, 5), std::out_of_range);
  EXPECT_THROW(A::Mean(x, 0, 4), std::out_of_range);
  EXPECT_THROW(A::StandardDeviation(x, -1, 1), std::out_of_range);
  EXPECT_THROW(A::meanAbsoluteDeviation(x, 1, 4), std::out_of_range);
  EXPECT_THROW(A::maxInd(bars, 0, 2, bar::kHigh), std::out_of_range);
  EXPECT_THROW(A::minInd(bars, 0, 1, 7), std::out_of_range);
  EXPECT_THROW(A::getListArrayMinMax(bars, bar::kLow, bar::kHigh, 0, 2), std::out_of_range);
  EXPECT_THROW(A::ExtractSubList(bars, 9), std::out_of_range);
  EXPECT_THROW(A::SubtractArrays({1, 2}, {1}), std::out_of_range);
}

TEST(ArrayOperationsTest, SpringTableSkipsTheRowForTwenty) {
  const auto& table = A::SpringTable();
  ASSERT_EQ(table.size(), 63u);
  struct Row {
    size_t row;
    float green, blue;
  };
  for (const Row& r : {Row{0, 0, 1}, Row{19, 0.3016f, 0.6984f}, Row{20, 0.3333f, 0.6667f},
                       Row{32, 0.5238f, 0.4762f}, Row{62, 1, 0}}) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(table[r.row][0], 1.0f);
    EXPECT_EQ(table[r.row][1], r.green);
    EXPECT_EQ(table[r.row][2], r.blue);
  }
  // Every row follows the rule k / 63 rounded to four decimals, k running 0..63 without 20.
  for (size_t row = 0; row < 63; ++row) {
    // From row 20 on, k is one ahead of the row: row 20 holds 21 / 63 = 0.3333.
    const int k = row < 20 ? static_cast<int>(row) : static_cast<int>(row) + 1;
    EXPECT_EQ(table[row][1], static_cast<float>(std::round(k * 10000.0 / 63) / 10000)) << row;
    EXPECT_EQ(table[row][2], static_cast<float>(std::round((63 - k) * 10000.0 / 63) / 10000))
        << row;
  }
}

TEST(ArrayOperationsTest, SpringColormapPicksRowsByTheSinglePrecisionStep) {
  struct Case {
    int points;
    std::vector<size_t> lastRows;
  };
  // The expected rows match k * 64 / points cut down to a whole number: for 10 points the step is
  // 6.4, and k = 7, 8, 9 give 44.8, 51.2 and 57.6, hence rows 44, 51 and 57.
  for (const Case& c : {Case{1, {0}}, Case{2, {0, 32}}, Case{3, {0, 21, 42}},
                        Case{10, {44, 51, 57}}, Case{60, {60, 61, 62}}, Case{63, {61, 62}}}) {
    SCOPED_TRACE(c.points);
    const std::vector<Rgba> colours = A::SpringColormap(c.points);
    ASSERT_EQ(colours.size(), static_cast<size_t>(c.points));
    EXPECT_EQ(colours[0], (Rgba{1, 0, 1, 1}));
    for (size_t k = 0; k < c.lastRows.size(); ++k) {
      const auto& row = A::SpringTable()[c.lastRows[k]];
      // The listed rows are aligned with the end of the colours, so a case may name just its last
      // few.
      EXPECT_EQ(colours[colours.size() - c.lastRows.size() + k], (Rgba{row[0], row[1], row[2], 1}));
    }
  }
  EXPECT_TRUE(A::SpringColormap(0).empty());
  EXPECT_TRUE(A::SpringColormap(-3).empty());
  EXPECT_EQ(A::SpringColormap(2)[1], (Rgba{1, 0.5238f, 0.4762f, 1}));
}

// Beyond 63 points the step would reach row 63, past the table: the longest averages of such a
// fan stay on the last colour, yellow.
TEST(ArrayOperationsTest, SpringColormapBeyondTheTableKeepsTheLastRow) {
  for (int points : {64, 100, 1000}) {
    const std::vector<Rgba> colours = A::SpringColormap(points);
    ASSERT_EQ(colours.size(), static_cast<size_t>(points));
    EXPECT_EQ(colours.back(), (Rgba{1, 1, 0, 1})) << points;
    EXPECT_EQ(colours.front(), (Rgba{1, 0, 1, 1})) << points;
  }
  // 64 points step by exactly one row until the table ends.
  const std::vector<Rgba> colours = A::SpringColormap(64);
  EXPECT_EQ(colours[61].g, A::SpringTable()[61][1]);
  // Index 62 reaches the last row by its own step, and index 63 is held there.
  EXPECT_EQ(colours[62], colours[63]);
}

}  // namespace
}  // namespace pipsim
