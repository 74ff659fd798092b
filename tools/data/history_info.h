// A summary of one price-history resource, for `pipsim-data info`: how many bars, which period,
// the price range and the mean spread, and whether the bars are sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pipsim {

struct HistoryInfo {
  size_t bars = 0;
  size_t trailingBytes = 0;  // a partial record at the end
  double firstTime = 0, lastTime = 0;
  double lowest = 0, highest = 0;
  double meanSpread = 0;
  // Bars the app refuses (bar::Unsound), and the first of them with what is wrong with it.
  size_t unsoundBars = 0;
  std::string firstUnsound;
};

HistoryInfo DescribeHistory(std::span<const uint8_t> bytes);
// The lines `info` prints.
std::string FormatHistoryInfo(const std::string& name, const HistoryInfo& info);

}  // namespace pipsim
