// Stateless helpers over price series: windowed extremes, means and deviations, the weights of the
// weighted averages, typical prices, columns of a bar list and the colours of a fan of averages.
// These are the plain definitions that walk their window on every call; the indicator
// computations use faster equivalents of their own, and the chart uses the range functions once
// per frame over the visible bars.
//
// Windows are half-open [start, end). A window that reaches outside its series is a caller error
// and throws std::out_of_range; an empty window reads nothing and yields the function's start
// value (the sentinels below, or not-a-number for the averages).
#pragma once

#include <array>
#include <vector>

#include "market/price_bar.h"

namespace pipsim {

// A colour as the draw list takes it: red, green, blue, alpha in 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// Element 0 the minimum, element 1 the maximum.
using RangePair = std::array<double, 2>;

struct ArrayOperations {
  // Start values of the scans: a window with no larger (smaller) value returns them unchanged.
  static constexpr double kMaxSentinel = -999999999.0;     // GetMax, maxInd
  static constexpr double kMinSentinel = 999999999.0;      // GetMin
  static constexpr double kMinIndSentinel = 1000000000.0;  // minInd

  // Smallest element `minIndex` and largest element `maxIndex` of the bars in the window; (+inf,
  // -inf) when the window is empty.
  static RangePair getListArrayMinMax(const PriceHistory& data, int minIndex, int maxIndex,
                                      int startIndex, int endIndex);
  static RangePair getListMinMax(const Series& data, int startIndex, int endIndex);
  // Largest value, replacing the start value -999999999 only on "greater than".
  static double GetMax(const Series& data, int startIndex, int endIndex);
  // Smallest value, replacing the start value 999999999 only on "less than".
  static double GetMin(const Series& data, int startIndex, int endIndex);
  // Smallest element 0 and largest element 1 over all pairs.
  static RangePair getBoxMinMax(const std::vector<RangePair>& boxMinMaxes);

  // list1[i] - list2[i] for every i of list1; list2 must be at least as long.
  static Series SubtractArrays(const Series& list1, const Series& list2);

  static double Mean(const Series& input, int start, int end);
  // Sample standard deviation (divisor end - start - 1) around Mean of the same window.
  static double StandardDeviation(const Series& input, int start, int end);
  // Sum of |mean - x| divided by end - start - 1, the same divisor as the sample deviation.
  static double meanAbsoluteDeviation(const Series& input, int start, int end);

  // Divides every element in place by the sum of all elements and returns the same array.
  static std::vector<double>& normalizeWeights(std::vector<double>& weights);
  // Weights proportional to 0, 1, ..., n - 1 (empty for n <= 0; not-a-number for n = 1).
  static std::vector<double> getWeights(int n);
  // Weights proportional to the fourth powers 0, 1, 16, ..., (n - 1)^4.
  static std::vector<double> getExponentialWeights(int n);

  // Offset from `start` of the bar whose element `subIndex` is largest (smallest); the earliest bar
  // wins a tie, and a window with nothing above -999999999 (below 1000000000) gives 0.
  static int maxInd(const PriceHistory& data, int start, int end, int subIndex);
  static int minInd(const PriceHistory& data, int start, int end, int subIndex);

  // (high + low + close) / 3 of every bar.
  static Series getTypicalPrice(const PriceHistory& mainData);
  // Element `index` of every bar, in bar order.
  static Series ExtractSubList(const PriceHistory& mainData, int index);

  // `nPoints` colours from magenta towards yellow, for a fan of averages.
  static std::vector<Rgba> SpringColormap(int nPoints);

  // The spring colour table the fan picks from: 63 rows of (red, green, blue).
  static constexpr int kSpringRows = 63;
  static const std::array<std::array<float, 3>, kSpringRows>& SpringTable();
};

}  // namespace pipsim
