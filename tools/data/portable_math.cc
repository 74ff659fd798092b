/*
 * Computes exp and log by reducing the argument with a power of two, summing a fixed series on the
 * small remainder and putting the power back. The number of terms never depends on the argument,
 * so the same operations run in the same order everywhere.
 */
#include "tools/data/portable_math.h"

#include <cmath>
#include <limits>

namespace pipsim {
namespace {

// ln 2 split so that k * kLn2Hi is exact for |k| < 2^11.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

}  // namespace

// Writes x as k ln 2 + r and returns 2^k * e^r. For x = 1, k is 1, r is 0.3069, e^r is 1.3591 and
// doubling gives 2.7183.
double PortableExp(double x) {
  if (std::isnan(x)) return x;
  // These two limits also keep k small enough for the conversion to int below.
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
  // Taylor series to r^14 / 14!, whose remainder is below 1e-18 on |r| <= 0.35.
  double p = 1.0 / 87178291200.0;
  // Highest power first, for Horner's scheme; the last two entries are 1/1! and 1/0!.
  static constexpr double kInverseFactorials[] = {1.0 / 6227020800.0,
                                                  1.0 / 479001600.0,
                                                  1.0 / 39916800.0,
                                                  1.0 / 3628800.0,
                                                  1.0 / 362880.0,
                                                  1.0 / 40320.0,
                                                  1.0 / 5040.0,
                                                  1.0 / 720.0,
                                                  1.0 / 120.0,
                                                  1.0 / 24.0,
                                                  1.0 / 6.0,
                                                  1.0 / 2.0,
                                                  1.0,
                                                  1.0};
  for (double c : kInverseFactorials) p = p * r + c;
  return std::ldexp(p, static_cast<int>(k));
}

double PortableLog(double x) {
  if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  // Moves m into [0.7071, 1.4142), around 1, where f is small. For x = 8, frexp gives 0.5 and 4,
  // which become 1 and 3, so f is 0 and the result is 3 ln 2.
  if (m < 0.70710678118654752440) {
    m *= 2;
    e -= 1;
  }
  // log m = 2 atanh(f) with f = (m - 1) / (m + 1), |f| <= 0.1716: odd series to f^23.
  const double f = (m - 1) / (m + 1);
  const double f2 = f * f;
  double s = 1.0 / 23;
  for (int n = 21; n >= 1; n -= 2) s = s * f2 + 1.0 / n;
  const double logM = 2 * f * s;
  const double de = static_cast<double>(e);
  // The small parts are added first, so that little is lost when they join the large one.
  return de * kLn2Hi + (de * kLn2Lo + logM);
}

}  // namespace pipsim
