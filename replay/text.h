// The small text helpers the command line and the search space share.
#pragma once

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/number_format.h"

namespace pipsim::replay::text {

// Element `index` of a catalogue list; std::out_of_range outside it.
inline const std::string& At(const std::vector<std::string>& list, int index) {
  return list.at(static_cast<size_t>(index));
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Without the spaces, tabs and carriage returns around it.
inline std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The parts between the separators, each trimmed.
inline std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t at = s.find(by, begin);
    parts.push_back(Trim(s.substr(begin, at == std::string::npos ? at : at - begin)));
    if (at == std::string::npos) return parts;
    begin = at + 1;
  }
}

// A whole text read as a finite number.
inline bool Number(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && errno == 0 && std::isfinite(out);
}

// "a, b, c"
inline std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Money and ratios as the reports print them: two decimals at most.
inline std::string R2(double v) {
  return FormatGeneral(RoundHalfEven(v, 2));
}

// A table cell: `s` filled out to `width` (on the left unless `left`), then `gap` spaces.
inline std::string Pad(std::string s, size_t width, bool left = false, size_t gap = 1) {
  const std::string after(gap, ' ');
  if (s.size() >= width) return s + after;
  const std::string fill(width - s.size(), ' ');
  return (left ? s + fill : fill + s) + after;
}

}  // namespace pipsim::replay::text
