/*
 * Summarises an encoded history as counts, time span, price range, mean spread and soundness, then
 * renders that as text. DescribeHistory decodes and measures without rejecting unsound bars, and
 * FormatHistoryInfo prints only the parts that apply.
 */
#include "tools/data/history_info.h"

#include <algorithm>
#include <cmath>

#include "base/number_format.h"
#include "market/data_loader.h"
#include "base/utc_time.h"

namespace pipsim {
namespace {

std::string TimeText(double t) {
  // Written as a negated comparison so that NaN takes this branch too; the bound also keeps the
  // cast below within int64_t.
  if (!(std::fabs(t) < 1e13)) return FormatGeneral(t);  // not a calendar time
  return FormatUtc(static_cast<int64_t>(std::floor(t)));
}

}  // namespace

HistoryInfo DescribeHistory(std::span<const uint8_t> bytes) {
  HistoryInfo info;
  info.trailingBytes = bytes.size() % DataLoader::kRecordSize;
  // Decode receives whole records only. Three records plus 5 bytes give trailingBytes 5 and three
  // bars.
  const PriceHistory bars = DataLoader::Decode(bytes.first(bytes.size() - info.trailingBytes), "");
  info.bars = bars.size();
  if (bars.empty()) return info;
  info.firstTime = bars.front()[bar::kTime];
  info.lastTime = bars.back()[bar::kTime];
  // Seeded from the first bar: starting at 0 would leave the lowest of all-positive prices stuck
  // at 0.
  info.lowest = bars.front()[bar::kLow];
  info.highest = bars.front()[bar::kHigh];
  double spreadSum = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const PriceBar& b = bars[i];
    info.lowest = std::min(info.lowest, b[bar::kLow]);
    info.highest = std::max(info.highest, b[bar::kHigh]);
    spreadSum += b[bar::kSpread];
    // Each bar is judged together with its predecessor; the first has none and passes null.
    const std::string_view why = bar::Unsound(b, i == 0 ? nullptr : &bars[i - 1]);
    // The post-increment counts every unsound bar, while the text is kept only for the first.
    if (!why.empty() && info.unsoundBars++ == 0) {
      info.firstUnsound = "bar " + std::to_string(i) + ": " + std::string(why);
    }
  }
  info.meanSpread = spreadSum / static_cast<double>(bars.size());
  return info;
}

std::string FormatHistoryInfo(const std::string& name, const HistoryInfo& info) {
  std::string text = name + "\n";
  text += "bars: " + std::to_string(info.bars) + "\n";
  if (info.bars > 0) {
    text += "first: " + TimeText(info.firstTime) + "\n";
    text += "last: " + TimeText(info.lastTime) + "\n";
    // Narrowed to float to match the float32 columns. Times stay double, as a float near 1.64e9
    // moves in steps of 128 seconds.
    text += "price range: " + FormatGeneral(static_cast<float>(info.lowest)) + " to " +
            FormatGeneral(static_cast<float>(info.highest)) + "\n";
    text += "mean spread: " + FormatGeneral(static_cast<float>(info.meanSpread)) + "\n";
  }
  if (info.unsoundBars > 0) {
    text += "unsound bars: " + std::to_string(info.unsoundBars) + " (the first, " +
            info.firstUnsound + "); the app refuses this history\n";
  }
  if (info.trailingBytes > 0) {
    text += "trailing bytes: " + std::to_string(info.trailingBytes) +
            " (a partial record the app ignores)\n";
  }
  return text;
}

}  // namespace pipsim
