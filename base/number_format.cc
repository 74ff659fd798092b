#include "base/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pipsim {
namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// Writes `value` with `significant` significant digits in plain decimal notation, dropping
// trailing zeros.
std::string PlainSignificant(double value, int significant) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, value);
  // buffer: [-]d.ddddde[+-]xx
  std::string text(buffer);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t ePos = text.find('e');
  int exponent = std::atoi(text.c_str() + ePos + 1);
  std::string digits;
  for (size_t i = 0; i < ePos; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";

  std::string out;
  int pointAfter = exponent + 1;  // number of digits before the decimal point
  if (pointAfter <= 0) {
    out = "0." + std::string(static_cast<size_t>(-pointAfter), '0') + digits;
  } else if (static_cast<size_t>(pointAfter) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(pointAfter) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(pointAfter)) + "." +
          digits.substr(static_cast<size_t>(pointAfter));
  }
  return negative ? "-" + out : out;
}

}  // namespace

double RoundHalfEven(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  if (!std::isfinite(value)) return value;
  // Beyond 1e16 a double has no fractional digits left to round.
  if (std::fabs(value) >= 1e16) return value;
  double power = kPowersOfTen[decimals];
  double scaled = value * power;
  // std::nearbyint honours the default rounding mode, round-half-to-even.
  double rounded = std::nearbyint(scaled);
  return rounded / power;
}

std::string FormatGeneral(double value) {
  return PlainSignificant(value, 15);
}

std::string FormatGeneral(float value) {
  return PlainSignificant(static_cast<double>(value), 7);
}

std::string FormatN(double value, int decimals) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  double rounded = RoundHalfEven(value, decimals);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(rounded));
  std::string text(buffer);
  size_t point = text.find('.');
  std::string integer = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point);
  std::string grouped;
  int count = 0;
  for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
    if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), ',');
    grouped.insert(grouped.begin(), *it);
    ++count;
  }
  bool negative = rounded < 0 && (grouped + fraction).find_first_not_of("0.,") != std::string::npos;
  return (negative ? "-" : "") + grouped + fraction;
}

}  // namespace pipsim
