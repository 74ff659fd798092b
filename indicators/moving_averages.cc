// The moving-average family: simple, weighted, quartic-weighted ("exponential") and Hull averages,
// fans of them, Bollinger bands and the MACD.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/number_format.h"
#include "indicators/indicator.h"
#include "indicators/sliding_window.h"

namespace pipsim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string PeriodText(double period) {
  return FormatGeneral(period);
}

// Counts of not-a-number, +inf and -inf values before each index, for a series that holds any.
struct NonFiniteCounts {
  std::vector<int> nan, pos, neg;  // size n + 1

  explicit NonFiniteCounts(std::span<const double> x)
      : nan(x.size() + 1, 0), pos(x.size() + 1, 0), neg(x.size() + 1, 0) {
    for (size_t k = 0; k < x.size(); ++k) {
      nan[k + 1] = nan[k] + (std::isnan(x[k]) ? 1 : 0);
      pos[k + 1] = pos[k] + (x[k] == kInf ? 1 : 0);
      neg[k + 1] = neg[k] + (x[k] == -kInf ? 1 : 0);
    }
  }
};

bool AllFinite(std::span<const double> x) {
  // An all-ones exponent marks infinities and not-a-number; adding the exponent's lowest bit to
  // the masked exponent carries into the sign bit exactly then. Plain 64-bit and, add and or:
  // the loop vectorises.
  constexpr uint64_t kExponent = 0x7ff0000000000000ull;
  constexpr uint64_t kLowest = 0x0010000000000000ull;
  uint64_t carries = 0;
  for (double v : x) carries |= (std::bit_cast<uint64_t>(v) & kExponent) + kLowest;
  return (carries >> 63) == 0;
}

// The average of the q values before each bar i >= firstBar with raw weights j^Degree
// (j = 0 for the oldest), normalised by `weightSum`, passed to sink(i, average).
//
// Window sums of x[k] * (k - e)^m for m = 0..Degree around each block end e (see
// ForEachWindowSum) turn into the sum of j^Degree * x by the binomial expansion of
// ((k - e) + (e - s))^Degree, s being the window start. Positions are within one window length of
// e, so no term grows beyond what the direct weighted sum holds.
template <int Degree, class Sink>
void WeightedWindows(std::span<const double> x, bool finite, int q, double weightSum, int firstBar,
                     const Sink& sink) {
  const int n = static_cast<int>(x.size());
  const double* v = x.data();
  // Only a series that holds infinities or not-a-number needs them counted; the loop below then
  // makes no call, so its sums stay in registers.
  std::optional<NonFiniteCounts> counts;
  if (!finite) counts.emplace(x);
  const NonFiniteCounts* c = counts ? &*counts : nullptr;

  auto values = [v](int k, int, double u) {
    std::array<double, Degree + 1> powers;
    double term = v[k];
    for (int m = 0; m <= Degree; ++m) {
      powers[static_cast<size_t>(m)] = term;
      term *= u;
    }
    return powers;
  };
  const double reciprocal = 1 / weightSum;
  auto emit = [&](int s, int blockEnd, const std::array<double, Degree + 1>& sums) {
    if (c != nullptr && !std::isfinite(sums[0])) [[unlikely]] {
      // An infinity or not-a-number is in the window (the plain sum shows it). The direct sum
      // meets the oldest value with weight 0 (0 * inf is not a number) and every other value
      // with a positive weight.
      const size_t a = static_cast<size_t>(s), b = static_cast<size_t>(s + q);
      const int pos = c->pos[b] - c->pos[a];
      const int neg = c->neg[b] - c->neg[a];
      double result = kNaN;
      if (c->nan[b] - c->nan[a] == 0 && !std::isinf(x[a]) && !(pos > 0 && neg > 0)) {
        result = pos > 0 ? kInf : -kInf;
      }
      sink(s + q, result);
      return;
    }
    const double d = static_cast<double>(blockEnd - s);
    double total;
    if constexpr (Degree == 1) {
      total = sums[0] * d + sums[1];
    } else {
      static_assert(Degree == 4);
      total = (((sums[0] * d + 4 * sums[1]) * d + 6 * sums[2]) * d + 4 * sums[3]) * d + sums[4];
    }
    sink(s + q, total * reciprocal);
  };
  window::ForEachWindowSum<Degree + 1>(firstBar - q, n - 1 - q, q, values, emit);
}

// Shared by the weighted and the quartic-weighted average: the raw value while i < period, then
// the weighted average of the q = trunc(period) values before bar i, each passed to sink(i, v).
// `below(i, p)` is the period comparison, made in the precision the average specifies.
// `finite`: whether every value of x is finite.
template <int Degree, class Below, class Sink>
void WeightedAverage(std::span<const double> x, bool finite, double period, Below below,
                     const char* name, const Sink& sink) {
  const int n = static_cast<int>(x.size());
  int firstBar = 0;
  while (firstBar < n && below(firstBar, period)) {
    sink(firstBar, x[static_cast<size_t>(firstBar)]);
    ++firstBar;
  }
  if (firstBar == n) return;

  // Here period <= firstBar < n or period is not a number, so truncating it is safe.
  int terms = 0;  // the number of weights the sum walks: every j with j < period
  while (terms <= n && below(terms, period)) ++terms;
  if (terms == 0) {
    // A period of 0 or less walks no weight at all: every average is the empty sum.
    for (int i = firstBar; i < n; ++i) sink(i, 0.0);
    return;
  }
  const int q = static_cast<int>(period);
  if (terms > q || firstBar < q) {
    throw std::out_of_range(std::string(name) + ": period " + PeriodText(period) +
                            " has no weight for position " + std::to_string(q));
  }
  // The raw weights are normalised by their sum, summed in index order as normalizeWeights does.
  double weightSum = 0;
  for (int j = 0; j < q; ++j) {
    double w = 1;
    for (int m = 0; m < Degree; ++m) w *= j;
    weightSum += w;
  }
  if (q == 1) {
    // The single weight 0 normalises to 0 / 0.
    for (int i = firstBar; i < n; ++i) sink(i, kNaN);
    return;
  }
  WeightedWindows<Degree>(x, finite, q, weightSum, firstBar, sink);
}

bool BelowDouble(int i, double p) {
  return i < p;
}
bool BelowSingle(int i, double p) {
  return static_cast<float>(i) < static_cast<float>(p);
}

// Writes each value to its bar.
struct Store {
  double* out;
  void operator()(int i, double v) const { out[i] = v; }
};

using Average = Series (*)(const Series&, float);

Series Simple(const Series& x, float period) {
  return Indicator::CalculateSimpleMvg(x, period);
}
Series Weighted(const Series& x, float period) {
  return Indicator::CalculateWeightedMvg(x, period);
}

// Dispatch by exact type name, case included.
Average AverageOfType(const std::string& type) {
  if (type == "simple") return Simple;
  if (type == "weighted") return Weighted;
  if (type == "exponential") return Indicator::CalculateExponentialMvg;
  if (type == "hull") return Indicator::CalculateHullMvg;
  return nullptr;
}

}  // namespace

Series Indicator::CalculateSimpleMvg(const Series* dataPoints, float period) {
  if (dataPoints == nullptr) {
    Log::Write("data points == null");
    return {};
  }
  return CalculateSimpleMvg(*dataPoints, period);
}

Series Indicator::CalculateSimpleMvg(const Series& dataPoints, float period) {
  Series out(dataPoints.size());
  window::RunningMean(dataPoints.data(), dataPoints.size(), period, out.data());
  return out;
}

Series Indicator::CalculateWeightedMvg(const Series& dataPoints, double period) {
  Series out(dataPoints.size());
  WeightedAverage<1>(dataPoints, AllFinite(dataPoints), period, BelowDouble, "CalculateWeightedMvg",
                     Store{out.data()});
  return out;
}

Series Indicator::CalculateExponentialMvg(const Series& dataPoints, float period) {
  Series out(dataPoints.size());
  WeightedAverage<4>(dataPoints, AllFinite(dataPoints), period, BelowSingle,
                     "CalculateExponentialMvg", Store{out.data()});
  return out;
}

Series Indicator::CalculateHullMvg(const Series& dataPoints, float period) {
  // 2 * WMA(half) - WMA(full) is formed in one scratch buffer (left uninitialised: the first
  // average writes every bar), the second average subtracting itself as it goes, with the same
  // arithmetic as SubtractArrays of the two.
  const size_t n = dataPoints.size();
  const bool finite = AllFinite(dataPoints);
  const std::unique_ptr<double[]> scratch = std::make_unique_for_overwrite<double[]>(n);
  double* d = scratch.get();
  WeightedAverage<1>(dataPoints, finite, std::ceil(period * 0.5f), BelowDouble, "CalculateHullMvg",
                     [d](int i, double v) { d[i] = v * 2; });
  WeightedAverage<1>(dataPoints, finite, period, BelowDouble, "CalculateHullMvg",
                     [d](int i, double v) { d[i] -= v; });
  const std::span<const double> difference(d, n);
  const float smoothing = static_cast<float>(std::ceil(std::sqrt(static_cast<double>(period))));
  Series out(n);
  WeightedAverage<1>(difference, AllFinite(difference), smoothing, BelowDouble, "CalculateHullMvg",
                     Store{out.data()});
  return out;
}

std::optional<Series> Indicator::CreateMvg(const std::string& type, float period,
                                           const Series& data) {
  const Average average = AverageOfType(type);
  if (average == nullptr) return std::nullopt;
  return average(data, period);
}

std::vector<Series> Indicator::CreateMultipleMvg(const std::string& type, float interval,
                                                 float number, const Series& data) {
  std::vector<Series> fan;
  const Average average = AverageOfType(type);
  if (average == nullptr) return fan;
  std::vector<float> periods;
  for (int k = 1; static_cast<float>(k) <= number; ++k) {
    periods.push_back(static_cast<float>(k) * interval);
  }
  fan.resize(periods.size());
  // The members are independent, so a large fan (up to sixty Hull averages over a long history,
  // picked while the chart is live) is spread over the cores; each member is computed exactly as
  // alone, so the result does not depend on the number of threads.
  const size_t work = periods.size() * data.size();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto threads = static_cast<unsigned>(
      std::min<size_t>({periods.size(), cores, work < 400000 ? size_t{1} : periods.size()}));
  if (threads <= 1) {
    for (size_t k = 0; k < periods.size(); ++k) fan[k] = average(data, periods[k]);
    return fan;
  }
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      try {
        // Interleaved, so every thread gets short and long periods alike.
        for (size_t k = t; k < periods.size(); k += threads) fan[k] = average(data, periods[k]);
      } catch (...) {
        failures[t] = std::current_exception();
      }
    });
  }
  for (std::thread& worker : pool) worker.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return fan;
}

std::vector<Series> Indicator::CreateBollingerBands(float period, float stdFactor,
                                                    const Series& data) {
  // The upper band starts as the middle line and takes its offset bar by bar.
  Series upper = CalculateSimpleMvg(data, period);
  const int n = static_cast<int>(data.size());
  Series lower(data.size());
  // The first `period` bars carry the raw value; a series no longer than the period is all start.
  int first = 0;
  for (; first < n && static_cast<float>(first) < period; ++first) {
    upper[static_cast<size_t>(first)] = data[static_cast<size_t>(first)];
    lower[static_cast<size_t>(first)] = data[static_cast<size_t>(first)];
  }
  if (first == n) return window::SeriesList(std::move(upper), std::move(lower));

  const int q = static_cast<int>(period);  // period <= first < n here
  const double f = stdFactor;
  auto put = [&](int t, double deviation) {
    const double middle = upper[static_cast<size_t>(t)];
    upper[static_cast<size_t>(t)] = middle + deviation * f;
    lower[static_cast<size_t>(t)] = middle - deviation * f;
  };
  if (q < 2) {
    // One value or none per window: the deviation is 0 / 0 or the empty window's -0, directly.
    for (int t = first; t < n; ++t) put(t, ArrayOperations::StandardDeviation(data, t - q, t));
    return window::SeriesList(std::move(upper), std::move(lower));
  }

  // Sample deviation of the q values before bar t from sums of y and y^2, y = x - r, where r is a
  // value every window of the block holds: prices like 60,000 with tiny moves keep their digits.
  const double* x = data.data();
  auto values = [x](int k, int blockEnd, double) {
    const double r = std::isfinite(x[blockEnd - 1]) ? x[blockEnd - 1] : 0.0;
    const double y = x[k] - r;
    return std::array<double, 2>{y, y * y};
  };
  const double qd = q;
  const double divisor = qd - 1;
  auto emit = [&](int s, int, const std::array<double, 2>& sums) {
    double variance = (sums[1] - sums[0] * sums[0] / qd) / divisor;
    if (variance < 0) variance = 0;  // never let rounding make a deviation imaginary
    put(s + q, std::sqrt(variance));
  };
  window::ForEachWindowSum<2>(first - q, n - 1 - q, q, values, emit);
  return window::SeriesList(std::move(upper), std::move(lower));
}

std::vector<Series> Indicator::CreateMACD(float period1, float period2, float periodSignal,
                                          const Series& data) {
  // Buffers are reused in place: the fast average becomes the line, the slow one the histogram,
  // with the arithmetic of SubtractArrays.
  Series slow = CalculateSimpleMvg(data, period1);
  Series line = CalculateSimpleMvg(data, period2);
  for (size_t i = 0; i < line.size(); ++i) line[i] = line[i] - slow[i];
  Series signal = CalculateSimpleMvg(line, periodSignal);
  Series& histogram = slow;
  for (size_t i = 0; i < line.size(); ++i) histogram[i] = line[i] - signal[i];
  return window::SeriesList(std::move(line), std::move(signal), std::move(histogram));
}

}  // namespace pipsim
