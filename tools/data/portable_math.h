// exp and log built from +, -, *, / and exact scaling only, so that the generated history is the
// same bytes on every machine and C library: IEEE arithmetic is correctly rounded everywhere,
// while std::exp and std::log may differ in the last bit between libm versions.
#pragma once

namespace pipsim {

// e^x, relative error below 2e-16 for |x| < 700; 0 below -745, +inf above 709.8.
double PortableExp(double x);
// Natural logarithm of x > 0 (relative error below 2e-16); -inf for 0, NaN for negative or NaN.
double PortableLog(double x);

}  // namespace pipsim
