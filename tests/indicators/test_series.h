// Deterministic price histories for the indicator tests and benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "market/price_bar.h"

namespace pipsim::sample {

// A small, fully specified generator (splitmix64), so that every platform draws the same bars.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  double Symmetric() { return static_cast<double>(Next() >> 11) * 0x1.0p-52 - 1.0; }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

enum class Shape {
  kBitcoin,  // around 60,000, moves of about 1e-4 of the price
  kEuro,     // around 1.1, moves of about 1e-4
  kTrend,    // a steady climb from 100 with small noise
  kSteps,    // quarter steps that often stay put: long runs of equal prices and tied extremes,
             // and a stretch of 300 identical bars
  kSpikes,   // euro-like, with a bar every so often jumping 5 % away or to ten million times
             // the price, and back, and a stretch of 300 identical bars at a price whose
             // multiples do not sum exactly
};

inline std::string ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kBitcoin:
      return "bitcoin";
    case Shape::kEuro:
      return "euro";
    case Shape::kTrend:
      return "trend";
    case Shape::kSteps:
      return "steps";
    case Shape::kSpikes:
      return "spikes";
  }
  return "?";
}

// `count` bars whose open is the previous close plus a small gap, with high and low around them.
inline PriceHistory MakeBars(Shape shape, int count, uint64_t seed = 1) {
  Random random(seed * 7919 + static_cast<uint64_t>(shape));
  double level = 0, move = 0, wick = 0;
  switch (shape) {
    case Shape::kBitcoin:
      level = 60000, move = 6, wick = 4;
      break;
    case Shape::kEuro:
      level = 1.1, move = 1.1e-4, wick = 0.7e-4;
      break;
    case Shape::kTrend:
      level = 100, move = 0.01, wick = 0.02;
      break;
    case Shape::kSteps:
      level = 100, move = 0.25, wick = 0.25;
      break;
    case Shape::kSpikes:
      level = 1.1, move = 1.1e-4, wick = 0.7e-4;
      break;
  }
  PriceHistory bars;
  bars.reserve(static_cast<size_t>(count));
  double close = level;
  for (int t = 0; t < count; ++t) {
    PriceBar b{};
    double open, next, high, low;
    if (shape == Shape::kSteps) {
      const double draw = random.Unit();
      const bool flat = t >= 1200 && t < 1500;
      open = close;
      next = flat ? close : close + (draw < 0.2 ? -move : draw > 0.8 ? move : 0.0);
      high = std::max(open, next) + (!flat && random.Unit() < 0.3 ? wick : 0.0);
      low = std::min(open, next) - (!flat && random.Unit() < 0.3 ? wick : 0.0);
    } else if (shape == Shape::kSpikes && t >= 1200 && t < 1500) {
      open = next = high = low = close;
    } else {
      open = close + 0.2 * move * random.Symmetric();
      next = open + move * random.Symmetric() + (shape == Shape::kTrend ? 0.05 : 0.0);
      high = std::max(open, next) + wick * random.Unit();
      low = std::min(open, next) - wick * random.Unit();
    }
    double factor = 1;
    if (shape == Shape::kSpikes && t % 97 == 50) factor = t % 3 == 0 ? 1e7 : 1.05;
    b[bar::kOpen] = open * factor;
    b[bar::kHigh] = high * factor;
    b[bar::kLow] = low * factor;
    b[bar::kClose] = next * factor;
    b[bar::kSpread] = 0.0001;
    b[bar::kTime] = 1.7e9 + 900.0 * t;
    bars.push_back(b);
    close = next;
  }
  return bars;
}

inline Series Closes(const PriceHistory& bars) {
  Series closes;
  closes.reserve(bars.size());
  for (const PriceBar& b : bars) closes.push_back(b[bar::kClose]);
  return closes;
}

// Closes of a euro-like history with a few not-a-number and infinite values dropped in.
inline Series SeriesWithHoles(int count) {
  Series x = Closes(MakeBars(Shape::kEuro, count, 3));
  const double inf = std::numeric_limits<double>::infinity();
  const int spots[] = {count / 7, count / 3, count / 2, count / 2 + 5, (3 * count) / 4};
  const double holes[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, inf, -inf};
  for (int k = 0; k < 5; ++k) {
    if (spots[k] < count) x[static_cast<size_t>(spots[k])] = holes[k];
  }
  return x;
}

}  // namespace pipsim::sample
