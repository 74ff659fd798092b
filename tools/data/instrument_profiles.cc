/*
 * Holds the fixed table of instrument profiles, the lookup from a code to its place in that table,
 * and the weekly trading hours. One index serves both the profiles and
 * TradeConstants::availableInstruments, so the two lists must keep the same order. Nothing here
 * changes after the table is built.
 */
#include "tools/data/instrument_profiles.h"

#include <cctype>

#include "market/trade_constants.h"
#include "base/utc_time.h"

namespace pipsim {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Spreads are in price units: EURUSD's 0.00013 at 5 digits is 13 points, gold's 0.30 at
// 2 digits is 30 points.
const std::array<InstrumentProfile, kInstrumentCount>& InstrumentProfiles() {
  // Silver has no real bars below one hour to measure: its 15-minute figure is its daily figure
  // scaled by gold's 15-minute to daily ratio (0.0166 * 0.00106 / 0.0098), which agrees with half
  // its real hourly figure (0.0038 / 2). Bitcoin's spread follows its price (27 USD at the end).
  static const std::array<InstrumentProfile, kInstrumentCount> kProfiles = {{
      {"BTCUSD", 2, 27.0, 0.00307, 0.0429, 105095, 46300, 4, SessionShape::kCrypto, true, 2500},
      {"XAGUSD", 3, 0.035, 0.00180, 0.0166, 23.128, 23.30, 5, SessionShape::kMetals, false, 900},
      {"XAUUSD", 2, 0.30, 0.00106, 0.0098, 3379.62, 1829.0, 5, SessionShape::kMetals, false, 3500},
      {"AUDUSD", 5, 0.00018, 0.00064, 0.0074, 0.70841, 0.7263, 5, SessionShape::kAsiaPacific, false,
       900},
      {"EURJPY", 3, 0.021, 0.00054, 0.0070, 181.904, 130.90, 5, SessionShape::kYen, false, 1100},
      {"EURUSD", 5, 0.00013, 0.00050, 0.0054, 1.18655, 1.1370, 5, SessionShape::kEurope, false,
       1300},
      {"GBPJPY", 3, 0.029, 0.00057, 0.0077, 207.894, 155.80, 5, SessionShape::kYen, false, 1200},
      {"GBPUSD", 5, 0.00017, 0.00046, 0.0056, 1.35653, 1.3532, 5, SessionShape::kEurope, false,
       1100},
      {"NZDUSD", 5, 0.00020, 0.00063, 0.0073, 0.59868, 0.6833, 5, SessionShape::kAsiaPacific, false,
       700},
      {"USDCAD", 5, 0.00023, 0.00036, 0.0052, 1.36655, 1.2637, 5, SessionShape::kEurope, false,
       900},
      {"USDCHF", 5, 0.00017, 0.00056, 0.0061, 0.77231, 0.9131, 5, SessionShape::kEurope, false,
       800},
      {"USDJPY", 3, 0.013, 0.00061, 0.0058, 154.531, 115.10, 5, SessionShape::kYen, false, 1500},
  }};
  return kProfiles;
}

// Only the case is normalised: "eurusd" finds EURUSD at index 5, while a code with a space or a
// suffix finds nothing.
std::optional<int> InstrumentIndexOf(std::string_view code) {
  std::string upper(code);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < kInstrumentCount; ++i) {
    if (TradeConstants::availableInstruments[static_cast<size_t>(i)] == upper) return i;
  }
  return std::nullopt;
}

std::string InstrumentCodeList() {
  std::string list;
  for (const std::string& code : TradeConstants::availableInstruments) {
    if (!list.empty()) list += ", ";
    list += code;
  }
  return list;
}

bool MarketOpenAt(const InstrumentProfile& profile, long long unixSeconds) {
  if (profile.tradesWeekends) return true;
  const int weekday = WeekdayOf(unixSeconds);
  // FloorDiv rounds down also before 1970, so the minute stays in 0 to 1439: -60 seconds falls in
  // day -1 and gives 86340 / 60 = 1439.
  const int64_t minuteOfDay =
      (unixSeconds - FloorDiv(unixSeconds, kSecondsPerDay) * kSecondsPerDay) / 60;
  // Minute 1260. Seconds are cut off, so Friday 20:59:59 is minute 1259 and still open, and Sunday
  // 21:00:00 is open again.
  constexpr int64_t kCloseMinute = 21 * 60;
  if (weekday == 6) return false;                                 // Saturday
  if (weekday == 5 && minuteOfDay >= kCloseMinute) return false;  // Friday from 21:00
  if (weekday == 0 && minuteOfDay < kCloseMinute) return false;   // Sunday until 21:00
  return true;
}

}  // namespace pipsim
