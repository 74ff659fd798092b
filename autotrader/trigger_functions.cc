#include "autotrader/trigger_functions.h"

#include <cmath>
#include <stdexcept>

namespace pipsim {
namespace {

// The value a crossing gives for the direction pair: 1 if the BUY side chose it, else -1 if the
// SELL side did, else 0. The BUY side wins when both chose the same crossing.
double CrossingValue(int crossing, const std::array<int, 2>& d) {
  if (d[0] == crossing) return 1;
  if (d[1] == crossing) return -1;
  return 0;
}

constexpr int kUp = 0;
constexpr int kDown = 1;

Series Crossover(const Series& close, const Series& upperLine, const Series& lowerLine,
                 const std::array<int, 2>& d) {
  const size_t n = close.size();
  if (upperLine.size() < n || lowerLine.size() < n) {
    throw std::out_of_range("crossover line shorter than the close series");
  }
  Series out(n < 2 ? 1 : n, 0.0);
  for (size_t k = 1; k < n; ++k) {
    if (close[k] > upperLine[k] && close[k - 1] < upperLine[k - 1]) {
      out[k] = CrossingValue(kUp, d);
    } else if (close[k] < lowerLine[k] && close[k - 1] > lowerLine[k - 1]) {
      out[k] = CrossingValue(kDown, d);
    }
  }
  return out;
}

double LevelValue(double x, double t0, double t1, double pivot) {
  if (t0 > pivot && x > t0) return 1;
  if (t0 < pivot && x < t0) return 1;
  if (t1 > pivot && x > t1) return -1;
  if (t1 < pivot && x < t1) return -1;
  return 0;
}

Series Levels(const Series& values, const std::array<double, 2>& t, double pivot) {
  Series out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = LevelValue(values[i], t[0], t[1], pivot);
  return out;
}

}  // namespace

Series AutoTrader::GetMvgCrossover(const Series& closePrice, const Series& mvg,
                                   const std::array<int, 2>& directionThresholds) {
  return Crossover(closePrice, mvg, mvg, directionThresholds);
}

Series AutoTrader::GetBBandCrossover(const Series& closePrice, const std::vector<Series>& bbands,
                                     const std::array<int, 2>& directionThresholds) {
  if (bbands.size() < 2) throw std::out_of_range("band crossover needs an upper and a lower band");
  return Crossover(closePrice, bbands[0], bbands[1], directionThresholds);
}

Series AutoTrader::ConvertCCIToEntries(const Series& cci,
                                       const std::array<double, 2>& buySellThresholds) {
  return Levels(cci, buySellThresholds, 0);
}

Series AutoTrader::ConvertStochasticRSIToEntries(const Series& stochRSI,
                                                 const std::array<double, 2>& buySellThresholds) {
  return Levels(stochRSI, buySellThresholds, 50);
}

Series AutoTrader::ConvertAroonToEntries(const Series& lowAroon, const Series& highAroon,
                                         const std::array<double, 2>& buySellThresholds) {
  if (highAroon.size() < lowAroon.size()) {
    throw std::out_of_range("the high Aroon line is shorter than the low one");
  }
  Series oscillator(lowAroon.size());
  for (size_t i = 0; i < lowAroon.size(); ++i) oscillator[i] = highAroon[i] - lowAroon[i];
  return Levels(oscillator, buySellThresholds, 0);
}

std::array<int, 2> AutoTrader::DirectionPair(const std::array<double, 2>& thresholds) {
  auto truncate = [](double v) {
    if (!std::isfinite(v) || v > 2e9 || v < -2e9) return -1;  // matches no crossing
    return static_cast<int>(std::trunc(v));
  };
  return {truncate(thresholds[0]), truncate(thresholds[1])};
}

}  // namespace pipsim
