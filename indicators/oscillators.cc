// Oscillators and range indicators over whole price bars: RSI, Aroon, CCI, Williams %R, the
// stochastic, the average true range and the directional index.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/log.h"
#include "indicators/indicator.h"
#include "indicators/sliding_window.h"
#include "indicators/window_deviation.h"

namespace pipsim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The CCI scale, a single-precision constant widened to double.
constexpr double kCCIScale = static_cast<double>(66.66667f);
// Up to this period the CCI sums its windows directly: a bounded cost below that of ranking.
constexpr int kDirectCCIPeriod = 32;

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
  auto values = [&data](int k, int, double) {
    const double change = At(data, k, bar::kClose) - At(data, k, bar::kOpen);
    return std::array<double, 2>{KeepIf(change > 0, change), KeepIf(change <= 0, -change)};
  };
  auto emit = [&](int s, int, const std::array<double, 2>& sums) {
    // Exactly the defined arithmetic, so that a value at a threshold stays at it: saved
    // auto-traders compare these values with their levels.
    const double gain = sums[0], loss = sums[1];
    const double divisor = static_cast<double>(p);
    out[static_cast<size_t>(s + p)] = 100 - 100 / ((gain / divisor) / (loss / divisor) + 1);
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
  window::StreamingMean centre(mainData.size(), static_cast<float>(p));
  for (int t = 0; t < n; ++t)
    out[static_cast<size_t>(t)] = centre.Next(At(mainData, t, bar::kClose));
  std::fill(out.begin(), out.begin() + std::min(n, p), 0.0);
  if (n <= p) return out;
  auto put = [&](int t, double deviation) {
    out[static_cast<size_t>(t)] =
        (typical[static_cast<size_t>(t)] - out[static_cast<size_t>(t)]) / deviation * kCCIScale;
  };
  if (p <= kDirectCCIPeriod) {
    // Short windows cost less summed directly than ranked (and one value gives 0 / 0).
    for (int t = p; t < n; ++t) put(t, ArrayOperations::meanAbsoluteDeviation(typical, t - p, t));
    return out;
  }
  window::ForEachMeanAbsoluteDeviation(typical, p, n - 1 - p,
                                       [&](int s, double deviation) { put(s + p, deviation); });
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
  window::StreamingMean smooth(k.size(), static_cast<float>(stochasticPeriodSmooth));
  Series& d = lows;
  for (size_t t = 0; t < k.size(); ++t) d[t] = smooth.Next(k[t]);
  return window::SeriesList(std::move(k), std::move(d));
}

Series Indicator::CalculateATR(const PriceHistory& mainData, int atrPeriod) {
  CheckATRPeriod(mainData, atrPeriod, "CalculateATR");
  window::StreamingMean mean(mainData.size(), static_cast<float>(atrPeriod));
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
    window::StreamingMean plus(n, period);
    window::StreamingMean minus(n, period);
    CheckATRPeriod(mainData, adxPeriod, "CalculateADX");
    window::StreamingMean atr(n, period);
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
