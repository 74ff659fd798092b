// Oscillators and range indicators over whole price bars: RSI, Aroon, CCI, Williams %R, the
// stochastic, the average true range and the directional index.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/log.h"
#include "indicators/indicator.h"
#include "indicators/sliding_window.h"

namespace pipsim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The CCI scale, a single-precision constant widened to double.
constexpr double kCCIScale = static_cast<double>(66.66667f);

void CheckPeriod(int period, const char* name) {
  if (period < 0) {
    throw std::out_of_range(std::string(name) + ": period " + std::to_string(period) +
                            " reaches before the first bar");
  }
}

// `value` if `keep`, else +0, through a mask: the sign of a price change is a coin toss, and a
// branch on it would be mispredicted half the time.
double KeepIf(bool keep, double value) {
  const uint64_t mask = -static_cast<uint64_t>(keep);
  return std::bit_cast<double>(std::bit_cast<uint64_t>(value) & mask);
}

double At(const PriceHistory& bars, int index, int element) {
  return bars[static_cast<size_t>(index)][static_cast<size_t>(element)];
}

// Highest high and lowest low of the period + 1 bars t - period .. t for every bar t >= period,
// as GetMax and GetMin report them (sentinels included): highs[t] and lows[t] of the two series
// passed in (the other bars are left alone).
void Ranges(const PriceHistory& bars, int period, Series& highs, Series& lows) {
  const int n = static_cast<int>(bars.size());
  const int w = period + 1;
  window::ForEachWindowBest<std::greater<>>(
      0, n - w, w, ArrayOperations::kMaxSentinel, [&](int k) { return At(bars, k, bar::kHigh); },
      [&](int s, int best) {
        highs[static_cast<size_t>(s + period)] =
            best < 0 ? ArrayOperations::kMaxSentinel : At(bars, best, bar::kHigh);
      });
  window::ForEachWindowBest<std::less<>>(
      0, n - w, w, ArrayOperations::kMinSentinel, [&](int k) { return At(bars, k, bar::kLow); },
      [&](int s, int best) {
        lows[static_cast<size_t>(s + period)] =
            best < 0 ? ArrayOperations::kMinSentinel : At(bars, best, bar::kLow);
      });
}

// Mean absolute deviation of every window of w >= 2 values, without rescanning the window.
//
// The windows that start in one block of w indices lie within that block and the next. For each
// such pair of blocks the values are ranked once (each block is sorted once and the two merged),
// and the window's values are kept by rank, with a Fenwick tree of their counts and sums. Given
// the count and sum of the values at or below the window mean,
// sum |x - mean| = (sum above - count above * mean) + (count below * mean - sum below).
// The mean moves little from one window to the next, so the boundary rank is walked from where
// it was; a walk longer than kWalk ranks descends the tree instead, so a bar costs O(log w) at
// worst and O(1) as a rule.
//
// The sums are exact: each value enters as an integer multiple of a power-of-two quantum, taken
// relative to the median of the first block of the pair, with the quantum 2^-48 of that block's
// spread (far below the rounding of the prices themselves). Exact integers make every result
// independent of the tree's shape and of the walk, which depend on the later values of the pair:
// a deviation depends only on its own window and on earlier bars, bit for bit. A later value too
// far out for the integers (2^14 times the block's spread) sends the windows holding it to the
// direct sum, as do infinities and not-a-number.
class MeanAbsoluteDeviations {
 public:
  MeanAbsoluteDeviations(const Series& values, int w) : x_(values), w_(w) {}

  // Calls emit(s, deviation) for every window [s, s + w) with s <= last.
  template <class Emit>
  void ForEach(int last, const Emit& emit) {
    int runStart = 0;  // where the run of equal values ending at the newest window value began
    int runEnd = 0;    // the newest index the run covers
    SortBlock(0, firstSorted_);
    for (int block = 0; block <= last; block += w_) {
      const int stop = std::min(block + w_ - 1, last);
      SortBlock(block + w_, secondSorted_);
      BuildPair(block, stop + w_);
      for (int s = block; s <= stop; ++s) {
        const int end = s + w_;
        while (runEnd < end - 1) {
          ++runEnd;
          if (!(x_[static_cast<size_t>(runEnd)] == x_[static_cast<size_t>(runEnd - 1)])) {
            runStart = runEnd;
          }
        }
        emit(s, Deviation(s, end, runStart));
        if (s < stop) {
          Move(s, -1);
          Move(end, +1);
        }
      }
      std::swap(firstSorted_, secondSorted_);
    }
  }

 private:
  __extension__ using Wide = __int128;

  static constexpr int kQuantumBits = 48;                    // below the block's spread
  static constexpr double kLargest = 4611686018427387904.0;  // 2^62: |value / quantum| limit
  static constexpr int kWalk = 24;                           // longest walk of the boundary

  struct Keyed {
    double value;
    int index;
    bool operator<(const Keyed& other) const {
      return value < other.value || (value == other.value && index < other.index);
    }
  };

  // The finite values of the block of w starting at `block` (as far as the series goes), as
  // indices in value order.
  void SortBlock(int block, std::vector<int>& sorted) {
    keyed_.clear();
    const long long end =
        std::min(static_cast<long long>(block) + w_, static_cast<long long>(x_.size()));
    for (int k = block; k < end; ++k) {
      const double v = x_[static_cast<size_t>(k)];
      if (std::isfinite(v)) keyed_.push_back({v, k});
    }
    std::sort(keyed_.begin(), keyed_.end());
    sorted.clear();
    for (const Keyed& entry : keyed_) sorted.push_back(entry.index);
  }

  // Quantises the values of [block, end) (the two sorted blocks, merged), ranks them, and loads
  // the window [block, block + w).
  void BuildPair(int block, int end) {
    pairStart_ = block;
    // Median and spread of the first block, which every window of the pair follows.
    double centre = 0, spread = 0;
    if (!firstSorted_.empty()) {
      centre = x_[static_cast<size_t>(firstSorted_[firstSorted_.size() / 2])];
      spread = std::max(centre - x_[static_cast<size_t>(firstSorted_.front())],
                        x_[static_cast<size_t>(firstSorted_.back())] - centre);
    }
    spread = std::max(spread, std::fabs(centre) * 0x1.0p-24);
    if (!(spread > 0)) spread = 1;  // a block of zeros
    const int exponent = std::ilogb(spread) + 1 - kQuantumBits;
    quantum_ = std::ldexp(1.0, exponent);
    const double inverse = std::ldexp(1.0, -exponent);  // exact: a power of two

    const size_t span = static_cast<size_t>(end - block);
    rank_.assign(span, 0);
    unranked_.assign(span, 1);
    sorted_.assign(1, std::numeric_limits<int64_t>::min());  // rank 0: below everything
    auto take = [&](int k) {
      if (k >= end) return;
      // Truncation keeps the order of the values; its error stays below one quantum.
      const double scaled = (x_[static_cast<size_t>(k)] - centre) * inverse;
      if (!(std::fabs(scaled) < kLargest)) return;  // too far out: left to the direct sum
      const size_t at = static_cast<size_t>(k - block);
      sorted_.push_back(static_cast<int64_t>(scaled));
      rank_[at] = static_cast<int>(sorted_.size() - 1);
      unranked_[at] = 0;
    };
    size_t a = 0, b = 0;
    while (a < firstSorted_.size() || b < secondSorted_.size()) {
      const bool fromFirst =
          b == secondSorted_.size() ||
          (a < firstSorted_.size() && !(x_[static_cast<size_t>(secondSorted_[b])] <
                                        x_[static_cast<size_t>(firstSorted_[a])]));
      take(fromFirst ? firstSorted_[a++] : secondSorted_[b++]);
    }
    // A tree of a power-of-two size lets the descent run without bounds tests; the ranks beyond
    // the values are never at or below any mean.
    size_t size = 1;
    while (size < sorted_.size() - 1) size <<= 1;
    sorted_.resize(size + 2, std::numeric_limits<int64_t>::max());
    topStep_ = size;
    treeSum_.assign(size + 1, 0);
    treeCount_.assign(size + 1, 0);
    present_.assign(size + 2, 0);
    total_ = 0;
    unrankedInWindow_ = 0;
    for (int k = block; k < block + w_; ++k) {
      const size_t at = static_cast<size_t>(k - block);
      unrankedInWindow_ += unranked_[at];
      const size_t r = static_cast<size_t>(rank_[at]);
      if (r == 0) continue;
      treeSum_[r] += sorted_[r];
      treeCount_[r] += 1;
      present_[r] = 1;
      total_ += sorted_[r];
    }
    for (size_t i = 1; i <= size; ++i) {
      const size_t parent = i + (i & (~i + 1));
      if (parent <= size) {
        treeSum_[parent] += treeSum_[i];
        treeCount_[parent] += treeCount_[i];
      }
    }
    boundary_ = 0;
    sumBelow_ = 0;
    countBelow_ = 0;
  }

  // Adds (sign +1) or removes (-1) the value at index k of the current pair.
  void Move(int k, int sign) {
    const size_t at = static_cast<size_t>(k - pairStart_);
    unrankedInWindow_ += sign * unranked_[at];
    const size_t r = static_cast<size_t>(rank_[at]);
    if (r == 0) return;
    const Wide dy = sign > 0 ? Wide{sorted_[r]} : -Wide{sorted_[r]};
    total_ += dy;
    present_[r] = sign > 0;
    if (r <= boundary_) {
      sumBelow_ += dy;
      countBelow_ += sign;
    }
    for (size_t i = r; i < treeSum_.size(); i += i & (~i + 1)) {
      treeSum_[i] += dy;
      treeCount_[i] += sign;
    }
  }

  // Sets boundary_ to the last rank whose level is at or below the mean total_ / w, and the count
  // and sum of the window's levels up to it.
  void PlaceBoundary() {
    const Wide w = w_;
    int steps = 0;
    while (steps < kWalk && w * sorted_[boundary_ + 1] <= total_) {
      ++boundary_;
      ++steps;
      if (present_[boundary_]) {
        sumBelow_ += sorted_[boundary_];
        countBelow_ += 1;
      }
    }
    while (steps < kWalk && w * sorted_[boundary_] > total_) {
      if (present_[boundary_]) {
        sumBelow_ -= sorted_[boundary_];
        countBelow_ -= 1;
      }
      --boundary_;
      ++steps;
    }
    if (steps < kWalk) return;
    // A long way: descend the tree, without branches.
    size_t pos = 0;
    Wide below = 0;
    long long count = 0;
    for (size_t step = topStep_; step > 0; step >>= 1) {
      const size_t next = pos + step;
      const bool go = w * sorted_[next] <= total_;
      const Wide mask = -static_cast<Wide>(go);
      pos = go ? next : pos;
      below += treeSum_[next] & mask;
      count += treeCount_[next] & static_cast<long long>(mask);
    }
    boundary_ = pos;
    sumBelow_ = below;
    countBelow_ = count;
  }

  double Deviation(int s, int end, int runStart) {
    if (unrankedInWindow_ > 0) {
      // Not a number or infinite values make the mean and some |mean - x| so; values beyond the
      // integers take the direct sum.
      return ArrayOperations::meanAbsoluteDeviation(x_, s, end);
    }
    if (runStart <= s) {
      // All values equal: the direct sum may leave the mean an ulp off the value, and whether the
      // deviation is exactly zero decides between a division by zero and a finite CCI; take it
      // from the direct definition, once per run of such windows.
      const double value = x_[static_cast<size_t>(s)];
      if (!constantValid_ || !(constantValue_ == value)) {
        constantValue_ = value;
        constantDeviation_ = ArrayOperations::meanAbsoluteDeviation(x_, s, end);
        constantValid_ = true;
      }
      return constantDeviation_;
    }
    // In units of quantum / w: the mean is total_, a value of level q is w * q.
    PlaceBoundary();
    const Wide w = w_;
    const Wide above = total_ - sumBelow_;
    const long long countAbove = w_ - countBelow_;
    const Wide absolute = w * (above - sumBelow_) - total_ * (countAbove - countBelow_);
    return static_cast<double>(absolute) * quantum_ /
           (static_cast<double>(w_) * static_cast<double>(w_ - 1));
  }

  const Series& x_;
  const int w_;
  std::vector<Keyed> keyed_;
  std::vector<int> firstSorted_, secondSorted_;  // the pair's two blocks in value order
  int pairStart_ = 0;
  double quantum_ = 1;
  std::vector<int64_t> sorted_;  // the pair's levels in rank order, between two sentinels
  std::vector<int> rank_;        // rank of each index of the pair, 0 when it has no level
  std::vector<int> unranked_;    // 1 where a value has no level (not finite, or too far out)
  std::vector<char> present_;    // 1 for the ranks of the window's values
  std::vector<Wide> treeSum_;    // Fenwick tree over the ranks: sums of the window's levels
  std::vector<int> treeCount_;   // ... and their counts
  size_t topStep_ = 1;
  Wide total_ = 0;  // sum of the window's levels
  int unrankedInWindow_ = 0;
  size_t boundary_ = 0;  // the last rank at or below the mean when last placed
  Wide sumBelow_ = 0;    // sum and count of the window's levels up to boundary_
  long long countBelow_ = 0;
  bool constantValid_ = false;
  double constantValue_ = 0;
  double constantDeviation_ = 0;
};

// Element i of the list the ATR averages: the signed change to the next close for the first
// `period` bars, then the true range. A bar list not longer than the period stays in its start;
// its last bar has no next close and counts as unchanged.
double TrueRange(const PriceHistory& bars, int period, int i) {
  const int n = static_cast<int>(bars.size());
  if (i < period || n <= period) {
    return i + 1 < n ? At(bars, i + 1, bar::kClose) - At(bars, i, bar::kClose) : 0.0;
  }
  const double previousClose = At(bars, i - 1, bar::kClose);
  const double hl = At(bars, i, bar::kHigh) - At(bars, i, bar::kLow);
  const double hc = std::fabs(At(bars, i, bar::kHigh) - previousClose);
  const double lc = std::fabs(At(bars, i, bar::kLow) - previousClose);
  if (hl > hc && hl > lc) return hl;
  return hc > lc ? hc : lc;
}

void CheckATRPeriod(const PriceHistory& bars, int period, const char* name) {
  CheckPeriod(period, name);
  if (period == 0 && !bars.empty()) {
    throw std::out_of_range(std::string(name) + ": period 0 reads the close before bar 0");
  }
}

}  // namespace

Series Indicator::CalculateRSI(const PriceHistory& data, int rsiPeriod) {
  CheckPeriod(rsiPeriod, "CalculateRSI");
  const int n = static_cast<int>(data.size());
  const int p = rsiPeriod;
  Series out(data.size(), 50.0);
  if (n <= p) return out;
  if (p == 0) {
    // One bar per window over a divisor of 0: (gain / 0) / (loss / 0) is never a number.
    std::fill(out.begin(), out.end(), kNaN);
    return out;
  }
  // Gains and losses of the p + 1 bars t - p .. t, each bar's own open-to-close change. A change
  // that is not a number is neither a gain nor a loss.
  auto values = [&data](int k, int) {
    const double change = At(data, k, bar::kClose) - At(data, k, bar::kOpen);
    return std::array<double, 2>{KeepIf(change > 0, change), KeepIf(change <= 0, -change)};
  };
  auto emit = [&](int s, int, const std::array<double, 2>& sums) {
    // 100 - 100 / ((gain / p) / (loss / p) + 1) with one division: p >= 1 cancels, and
    // 100 / (gain / loss + 1) is 100 * loss / (gain + loss). Without gain, or with an infinite
    // loss, the ratio form keeps its exact 0 and its not-a-number.
    const double gain = sums[0], loss = sums[1];
    out[static_cast<size_t>(s + p)] = (gain == 0 || std::isinf(loss))
                                          ? 100 - 100 / (gain / loss + 1)
                                          : 100 - 100 * loss / (gain + loss);
  };
  window::ForEachWindowSum<2>(0, n - 1 - p, p + 1, values, emit);
  return out;
}

std::vector<Series> Indicator::CalculateAroon(const PriceHistory& mainData, int AroonPeriod) {
  CheckPeriod(AroonPeriod, "CalculateAroon");
  const int n = static_cast<int>(mainData.size());
  const int p = AroonPeriod;
  Series low(mainData.size(), 0.0), high(mainData.size(), 0.0);
  if (n <= p) return window::SeriesList(std::move(low), std::move(high));
  if (p == 0) {
    // An empty window: both offsets are 0 and 0 / 0 is not a number.
    std::fill(low.begin(), low.end(), kNaN);
    std::fill(high.begin(), high.end(), kNaN);
    return window::SeriesList(std::move(low), std::move(high));
  }
  // maxInd and minInd of the p bars before t: the earliest extreme, nothing admitted that does not
  // beat the scan's start value, offset 0 when nothing does.
  window::ForEachWindowBest<std::greater<>>(
      0, n - 1 - p, p, ArrayOperations::kMaxSentinel,
      [&](int k) { return At(mainData, k, bar::kHigh); },
      [&](int s, int best) {
        const int t = s + p;
        int a = best < 0 ? 0 : best - s;
        if (At(mainData, t, bar::kHigh) > At(mainData, s + a, bar::kHigh)) a = p;
        high[static_cast<size_t>(t)] = static_cast<double>(a) / p * 100;
      });
  window::ForEachWindowBest<std::less<>>(
      0, n - 1 - p, p, ArrayOperations::kMinIndSentinel,
      [&](int k) { return At(mainData, k, bar::kLow); },
      [&](int s, int best) {
        const int t = s + p;
        int b = best < 0 ? 0 : best - s;
        if (At(mainData, t, bar::kLow) < At(mainData, s + b, bar::kLow)) b = p;
        low[static_cast<size_t>(t)] = static_cast<double>(b) / p * 100;
      });
  return window::SeriesList(std::move(low), std::move(high));
}

Series Indicator::CalculateCCI(const PriceHistory& mainData, int CCIPeriod) {
  CheckPeriod(CCIPeriod, "CalculateCCI");
  const int n = static_cast<int>(mainData.size());
  const int p = CCIPeriod;
  const Series typical = ArrayOperations::getTypicalPrice(mainData);
  // The centre line, the simple average of the close, is written into the output first and turned
  // into the CCI bar by bar.
  Series out(mainData.size());
  window::RunningMean centre(mainData.size(), static_cast<float>(p));
  for (int t = 0; t < n; ++t) out[static_cast<size_t>(t)] = centre.Next(At(mainData, t, bar::kClose));
  std::fill(out.begin(), out.begin() + std::min(n, p), 0.0);
  if (n <= p) return out;
  auto put = [&](int t, double deviation) {
    out[static_cast<size_t>(t)] =
        (typical[static_cast<size_t>(t)] - out[static_cast<size_t>(t)]) / deviation * kCCIScale;
  };
  if (p < 2) {
    // One value per window: 0 / 0 (or not a number), directly.
    for (int t = p; t < n; ++t) put(t, ArrayOperations::meanAbsoluteDeviation(typical, t - p, t));
    return out;
  }
  MeanAbsoluteDeviations deviations(typical, p);
  deviations.ForEach(n - 1 - p, [&](int s, double deviation) { put(s + p, deviation); });
  return out;
}

Series Indicator::CalculateWilliams(const PriceHistory& mainData, int williamsPeriod) {
  CheckPeriod(williamsPeriod, "CalculateWilliams");
  // The highest highs go into the output and the lowest lows beside them, then the formula.
  Series out(mainData.size(), -50.0);
  Series lows(mainData.size());
  Ranges(mainData, williamsPeriod, out, lows);
  for (size_t t = static_cast<size_t>(williamsPeriod); t < mainData.size(); ++t) {
    const double high = out[t];
    out[t] = (high - mainData[t][bar::kClose]) / (high - lows[t]) * (-100);
  }
  return out;
}

std::vector<Series> Indicator::CalculateStochastic(const PriceHistory& mainData,
                                                   int stochasticPeriod,
                                                   int stochasticPeriodSmooth) {
  CheckPeriod(stochasticPeriod, "CalculateStochastic");
  Series k(mainData.size(), 50.0);
  Series lows(mainData.size());
  Ranges(mainData, stochasticPeriod, k, lows);
  for (size_t t = static_cast<size_t>(stochasticPeriod); t < mainData.size(); ++t) {
    const double high = k[t];
    k[t] = (mainData[t][bar::kClose] - lows[t]) / (high - lows[t]) * 100;
  }
  // %D reuses the buffer of the lows.
  window::RunningMean smooth(k.size(), static_cast<float>(stochasticPeriodSmooth));
  Series& d = lows;
  for (size_t t = 0; t < k.size(); ++t) d[t] = smooth.Next(k[t]);
  return window::SeriesList(std::move(k), std::move(d));
}

Series Indicator::CalculateATR(const PriceHistory& mainData, int atrPeriod) {
  CheckATRPeriod(mainData, atrPeriod, "CalculateATR");
  window::RunningMean mean(mainData.size(), static_cast<float>(atrPeriod));
  Series out(mainData.size());
  for (int i = 0; i < static_cast<int>(mainData.size()); ++i) {
    out[static_cast<size_t>(i)] = mean.Next(TrueRange(mainData, atrPeriod, i));
  }
  return out;
}

std::vector<Series> Indicator::CalculateADX(const PriceHistory& mainData, int adxPeriod) {
  CheckPeriod(adxPeriod, "CalculateADX");
  const size_t n = mainData.size();
  Series plusDI(n), minusDI(n), dx(n);
  if (n > 0) {
    // The movements, their averages and the ATR in one pass, each average with its own running
    // update.
    const float period = static_cast<float>(adxPeriod);
    window::RunningMean plus(n, period);
    window::RunningMean minus(n, period);
    CheckATRPeriod(mainData, adxPeriod, "CalculateADX");
    window::RunningMean atr(n, period);
    for (size_t k = 0; k < n; ++k) {
      double up = 0, down = 0;  // the lists start with one 0
      if (k > 0) {
        const double rise = mainData[k][bar::kHigh] - mainData[k - 1][bar::kHigh];
        const double fall = mainData[k - 1][bar::kLow] - mainData[k][bar::kLow];
        if (rise > 0 && rise > fall) {
          up = rise;
        } else {
          down = (fall > rise && fall > 0) ? fall : 0;
        }
      }
      const double range = atr.Next(TrueRange(mainData, adxPeriod, static_cast<int>(k)));
      plusDI[k] = plus.Next(up) / range * 100;
      minusDI[k] = minus.Next(down) / range * 100;
      dx[k] = std::fabs((plusDI[k] - minusDI[k]) / (plusDI[k] + minusDI[k])) * 100;
    }
  }
  Log::Write("adx size = 3 size[0] = " + std::to_string(plusDI.size()));
  return window::SeriesList(std::move(plusDI), std::move(minusDI), std::move(dx));
}

}  // namespace pipsim
