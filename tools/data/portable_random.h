// Random numbers whose sequence is fixed by the seed on every platform: std::mt19937_64 is
// specified bit for bit by the standard, and the distributions here use only portable arithmetic
// (the standard's distributions are implementation-defined).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "tools/data/portable_math.h"

namespace pipsim {

class PortableRandom {
 public:
  explicit PortableRandom(uint64_t seed) : engine_(seed) {}

  // Uniform in the open interval (0, 1).
  double Uniform() {
    return (static_cast<double>(engine_() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
  }

  // Standard normal (Marsaglia's polar method).
  double Normal() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u, v, s;
    do {
      u = 2 * Uniform() - 1;
      v = 2 * Uniform() - 1;
      s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double scale = std::sqrt(-2 * PortableLog(s) / s);
    spare_ = v * scale;
    hasSpare_ = true;
    return u * scale;
  }

  // Student-t with `degrees` (> 2) degrees of freedom, scaled to unit variance.
  double StudentT(int degrees) {
    const double z = Normal();
    double chi2 = 0;
    for (int i = 0; i < degrees; ++i) {
      const double n = Normal();
      chi2 += n * n;
    }
    const double d = static_cast<double>(degrees);
    return z / std::sqrt(chi2 / d) * std::sqrt((d - 2) / d);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};

}  // namespace pipsim
