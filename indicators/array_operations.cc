/*
 * Scans windows of price series and bar lists for extremes, means and deviations, and builds
 * weights and fan colours from a count. No state survives a call, so the functions can be called
 * in any order. The windowed functions pass their bounds through CheckWindow before the first
 * read, either directly or, for the two deviations, through Mean. Empty windows pass that check on
 * purpose, because the scan loop then runs zero times. Both weight builders fill raw weights and
 * leave the scaling to normalizeWeights.
 */
#include "indicators/array_operations.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace pipsim {
namespace {

// Starting a range at (+inf, -inf) lets the first finite value replace both ends, and a result
// whose minimum exceeds its maximum shows that nothing was read.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Throws unless the non-empty window [start, end) lies inside a sequence of `size` elements.
void CheckWindow(int start, int end, size_t size, const char* what) {
  // An empty or reversed window passes whatever its bounds, so [500, 500) on a series of 10 values
  // does not throw.
  if (start >= end) return;
  // The order matters: once start is known not to be negative, end is above zero and its cast to
  // size_t cannot wrap to a huge number.
  if (start < 0 || static_cast<size_t>(end) > size) {
    throw std::out_of_range(std::string(what) + ": window [" + std::to_string(start) + ", " +
                            std::to_string(end) + ") lies outside a series of " +
                            std::to_string(size) + " values");
  }
}

// Bar elements are picked by a runtime index, so this check stands between a wrong index and an
// unchecked array read. The bound comes from the PriceBar type itself and follows it if its size
// changes.
void CheckElement(int element, const char* what) {
  if (element < 0 || element >= static_cast<int>(std::tuple_size_v<PriceBar>)) {
    throw std::out_of_range(std::string(what) + ": a price bar has no element " +
                            std::to_string(element));
  }
}

// Rows k = 0..63 without k = 20, green k/63 and blue 1 - k/63, both rounded to four decimals.
constexpr std::array<std::array<float, 3>, ArrayOperations::kSpringRows> kSpring = {{
    {1.0f, 0.0f, 1.0f},       {1.0f, 0.0159f, 0.9841f}, {1.0f, 0.0317f, 0.9683f},
    {1.0f, 0.0476f, 0.9524f}, {1.0f, 0.0635f, 0.9365f}, {1.0f, 0.0794f, 0.9206f},
    {1.0f, 0.0952f, 0.9048f}, {1.0f, 0.1111f, 0.8889f}, {1.0f, 0.127f, 0.873f},
    {1.0f, 0.1429f, 0.8571f}, {1.0f, 0.1587f, 0.8413f}, {1.0f, 0.1746f, 0.8254f},
    {1.0f, 0.1905f, 0.8095f}, {1.0f, 0.2063f, 0.7937f}, {1.0f, 0.2222f, 0.7778f},
    {1.0f, 0.2381f, 0.7619f}, {1.0f, 0.254f, 0.746f},   {1.0f, 0.2698f, 0.7302f},
    {1.0f, 0.2857f, 0.7143f}, {1.0f, 0.3016f, 0.6984f}, {1.0f, 0.3333f, 0.6667f},
    {1.0f, 0.3492f, 0.6508f}, {1.0f, 0.3651f, 0.6349f}, {1.0f, 0.381f, 0.619f},
    {1.0f, 0.3968f, 0.6032f}, {1.0f, 0.4127f, 0.5873f}, {1.0f, 0.4286f, 0.5714f},
    {1.0f, 0.4444f, 0.5556f}, {1.0f, 0.4603f, 0.5397f}, {1.0f, 0.4762f, 0.5238f},
    {1.0f, 0.4921f, 0.5079f}, {1.0f, 0.5079f, 0.4921f}, {1.0f, 0.5238f, 0.4762f},
    {1.0f, 0.5397f, 0.4603f}, {1.0f, 0.5556f, 0.4444f}, {1.0f, 0.5714f, 0.4286f},
    {1.0f, 0.5873f, 0.4127f}, {1.0f, 0.6032f, 0.3968f}, {1.0f, 0.619f, 0.381f},
    {1.0f, 0.6349f, 0.3651f}, {1.0f, 0.6508f, 0.3492f}, {1.0f, 0.6667f, 0.3333f},
    {1.0f, 0.6825f, 0.3175f}, {1.0f, 0.6984f, 0.3016f}, {1.0f, 0.7143f, 0.2857f},
    {1.0f, 0.7302f, 0.2698f}, {1.0f, 0.746f, 0.254f},   {1.0f, 0.7619f, 0.2381f},
    {1.0f, 0.7778f, 0.2222f}, {1.0f, 0.7937f, 0.2063f}, {1.0f, 0.8095f, 0.1905f},
    {1.0f, 0.8254f, 0.1746f}, {1.0f, 0.8413f, 0.1587f}, {1.0f, 0.8571f, 0.1429f},
    {1.0f, 0.873f, 0.127f},   {1.0f, 0.8889f, 0.1111f}, {1.0f, 0.9048f, 0.0952f},
    {1.0f, 0.9206f, 0.0794f}, {1.0f, 0.9365f, 0.0635f}, {1.0f, 0.9524f, 0.0476f},
    {1.0f, 0.9683f, 0.0317f}, {1.0f, 0.9841f, 0.0159f}, {1.0f, 1.0f, 0.0f},
}};

}  // namespace

RangePair ArrayOperations::getListArrayMinMax(const PriceHistory& data, int minIndex, int maxIndex,
                                              int startIndex, int endIndex) {
  RangePair range = {kInf, -kInf};
  // Returning here also skips the element checks, so a bad minIndex or maxIndex goes unreported
  // while the window is empty.
  if (startIndex >= endIndex) return range;
  CheckWindow(startIndex, endIndex, data.size(), "getListArrayMinMax");
  CheckElement(minIndex, "getListArrayMinMax");
  CheckElement(maxIndex, "getListArrayMinMax");
  for (int i = startIndex; i < endIndex; ++i) {
    const PriceBar& bar = data[static_cast<size_t>(i)];
    if (bar[static_cast<size_t>(minIndex)] < range[0])
      range[0] = bar[static_cast<size_t>(minIndex)];
    // A separate test rather than an else branch: the first bar normally has to set both ends, and
    // the two elements may differ, such as the low for one and the high for the other.
    if (bar[static_cast<size_t>(maxIndex)] > range[1])
      range[1] = bar[static_cast<size_t>(maxIndex)];
  }
  return range;
}

RangePair ArrayOperations::getListMinMax(const Series& data, int startIndex, int endIndex) {
  RangePair range = {kInf, -kInf};
  CheckWindow(startIndex, endIndex, data.size(), "getListMinMax");
  for (int i = startIndex; i < endIndex; ++i) {
    const double v = data[static_cast<size_t>(i)];
    // Comparisons with not-a-number are false, so such values are passed over; a window holding
    // nothing else returns (+inf, -inf).
    if (v < range[0]) range[0] = v;
    if (v > range[1]) range[1] = v;
  }
  return range;
}

double ArrayOperations::GetMax(const Series& data, int startIndex, int endIndex) {
  CheckWindow(startIndex, endIndex, data.size(), "GetMax");
  double max = kMaxSentinel;
  for (int i = startIndex; i < endIndex; ++i) {
    if (data[static_cast<size_t>(i)] > max) max = data[static_cast<size_t>(i)];
  }
  return max;
}

double ArrayOperations::GetMin(const Series& data, int startIndex, int endIndex) {
  CheckWindow(startIndex, endIndex, data.size(), "GetMin");
  double min = kMinSentinel;
  for (int i = startIndex; i < endIndex; ++i) {
    if (data[static_cast<size_t>(i)] < min) min = data[static_cast<size_t>(i)];
  }
  return min;
}

// A pair of (+inf, -inf) from an empty window changes neither end, so empty boxes can be passed in
// along with filled ones. With no pairs at all the result is that same empty range.
RangePair ArrayOperations::getBoxMinMax(const std::vector<RangePair>& boxMinMaxes) {
  RangePair range = {kInf, -kInf};
  for (const RangePair& box : boxMinMaxes) {
    if (box[0] < range[0]) range[0] = box[0];
    if (box[1] > range[1]) range[1] = box[1];
  }
  return range;
}

Series ArrayOperations::SubtractArrays(const Series& list1, const Series& list2) {
  // Only a shorter second series is refused; surplus values at the end of a longer one are
  // ignored.
  if (list2.size() < list1.size()) {
    throw std::out_of_range("SubtractArrays: the second series has " +
                            std::to_string(list2.size()) + " values, fewer than the first's " +
                            std::to_string(list1.size()));
  }
  Series result(list1.size());
  for (size_t i = 0; i < list1.size(); ++i) result[i] = list1[i] - list2[i];
  return result;
}

double ArrayOperations::Mean(const Series& input, int start, int end) {
  CheckWindow(start, end, input.size(), "Mean");
  double sum = 0;
  for (int i = start; i < end; ++i) sum += input[static_cast<size_t>(i)];
  // The sum is a double, so the division is not truncated; with start equal to end it is 0.0 / 0,
  // which gives not-a-number.
  return sum / (end - start);
}

double ArrayOperations::StandardDeviation(const Series& input, int start, int end) {
  const double mean = Mean(input, start, end);
  double sum = 0;
  for (int i = start; i < end; ++i) {
    const double d = mean - input[static_cast<size_t>(i)];
    sum += d * d;
  }
  // For the values 1, 2, 6 the mean is 3, the squares add up to 4 + 1 + 9 = 14, and the result is
  // the root of 14 / 2. A single finite value gives 0 / 0, not-a-number.
  return std::sqrt(sum / (end - start - 1));
}

double ArrayOperations::meanAbsoluteDeviation(const Series& input, int start, int end) {
  const double mean = Mean(input, start, end);
  double sum = 0;
  for (int i = start; i < end; ++i) sum += std::fabs(mean - input[static_cast<size_t>(i)]);
  // For 1, 2, 6 this is (2 + 1 + 3) / 2 = 3.
  return sum / (end - start - 1);
}

std::vector<double>& ArrayOperations::normalizeWeights(std::vector<double>& weights) {
  double sum = 0;
  for (double w : weights) sum += w;
  // The sum must be complete before this loop starts, since the elements are overwritten in place.
  // A sum of zero turns zero weights into not-a-number.
  for (double& w : weights) w /= sum;
  return weights;
}

std::vector<double> ArrayOperations::getWeights(int n) {
  // The test on n comes before the cast, because a negative count would become an enormous size.
  std::vector<double> weights(n > 0 ? static_cast<size_t>(n) : 0);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<double>(i);
  // For n = 4 the raw weights 0, 1, 2, 3 add up to 6 and become 0, 1/6, 1/3, 1/2. The reference
  // that comes back refers to the local vector, and returning by value copies it before that
  // vector is destroyed.
  return normalizeWeights(weights);
}

std::vector<double> ArrayOperations::getExponentialWeights(int n) {
  std::vector<double> weights(n > 0 ? static_cast<size_t>(n) : 0);
  for (size_t i = 0; i < weights.size(); ++i) {
    // Products of integers below 2^53 are exact, so these are the true fourth powers.
    const double j = static_cast<double>(i);
    weights[i] = j * j * j * j;
  }
  // For n = 4 the raw weights 0, 1, 16, 81 are divided by 98, so the last one carries about 83
  // percent of the total.
  return normalizeWeights(weights);
}

int ArrayOperations::maxInd(const PriceHistory& data, int start, int end, int subIndex) {
  if (start >= end) return 0;
  CheckWindow(start, end, data.size(), "maxInd");
  CheckElement(subIndex, "maxInd");
  double max = kMaxSentinel;
  int index = 0;
  for (int i = start; i < end; ++i) {
    const double v = data[static_cast<size_t>(i)][static_cast<size_t>(subIndex)];
    if (v > max) {
      max = v;
      // The index is relative to the window: with start 10 and the largest value at bar 13 the
      // result is 3, and the caller adds start to reach the bar.
      index = i - start;
    }
  }
  return index;
}

int ArrayOperations::minInd(const PriceHistory& data, int start, int end, int subIndex) {
  if (start >= end) return 0;
  CheckWindow(start, end, data.size(), "minInd");
  CheckElement(subIndex, "minInd");
  double min = kMinIndSentinel;
  int index = 0;
  for (int i = start; i < end; ++i) {
    const double v = data[static_cast<size_t>(i)][static_cast<size_t>(subIndex)];
    if (v < min) {
      min = v;
      index = i - start;
    }
  }
  // A result of 0 can mean the first bar of the window, an empty window, or no value below the
  // start value; the caller cannot tell these apart.
  return index;
}

Series ArrayOperations::getTypicalPrice(const PriceHistory& mainData) {
  Series result(mainData.size());
  for (size_t i = 0; i < mainData.size(); ++i) {
    const PriceBar& b = mainData[i];
    result[i] = (b[bar::kHigh] + b[bar::kLow] + b[bar::kClose]) / 3;
  }
  return result;
}

Series ArrayOperations::ExtractSubList(const PriceHistory& mainData, int index) {
  Series result(mainData.size());
  // An empty history returns before the element check, so a bad index throws only when there are
  // bars to read.
  if (mainData.empty()) return result;
  CheckElement(index, "ExtractSubList");
  for (size_t i = 0; i < mainData.size(); ++i) result[i] = mainData[i][static_cast<size_t>(index)];
  return result;
}

// The reference points at a constant with static storage, so it stays valid for the whole run of
// the program.
const std::array<std::array<float, 3>, ArrayOperations::kSpringRows>&
ArrayOperations::SpringTable() {
  return kSpring;
}

std::vector<Rgba> ArrayOperations::SpringColormap(int nPoints) {
  std::vector<Rgba> colours;
  // This guard keeps zero out of the division below and a negative count out of reserve.
  if (nPoints <= 0) return colours;
  colours.reserve(static_cast<size_t>(nPoints));
  const float step = 64.0f / static_cast<float>(nPoints);
  for (int i = 0; i < nPoints; ++i) {
    // From 64 points on the rows would run past the table; such fans keep the last colour,
    // yellow, for their longest averages.
    const double row = std::floor(static_cast<double>(i) * static_cast<double>(step));
    // With 10 points the step is 6.4, so point 3 lands on 19.2 and takes row 19, and point 9 takes
    // row 57. With 64 points the step is 1, and point 63 would ask for row 63, one past the end,
    // so it is held to row 62.
    const size_t r = row < kSpringRows ? static_cast<size_t>(row) : kSpringRows - 1;
    colours.push_back({kSpring[r][0], kSpring[r][1], kSpring[r][2], 1.0f});
  }
  return colours;
}

}  // namespace pipsim
