// What the history tools know about each instrument of the catalogue: how it is quoted, what its
// spread usually is, when it trades, and the statistics of real bars the generator is calibrated
// against (standard deviation of bar-to-bar log returns of the close over 2024-2026 for 15-minute
// bars and 2007-2023 for daily bars, and the last close of recent real data).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pipsim {

// Whose trading hours shape the intraday activity of an instrument.
enum class SessionShape { kEurope, kYen, kAsiaPacific, kMetals, kCrypto };

struct InstrumentProfile {
  std::string_view code;  // as in TradeConstants::availableInstruments
  // Decimals of a quote; one point (the unit of spreads in broker exports) is 10^-digits.
  int digits = 5;
  double typicalSpread = 0;  // price units
  double std15Minutes = 0;   // of log returns of 15-minute closes
  double stdDaily = 0;       // of log returns of daily closes
  double lastClose = 0;      // where the generated history ends
  double firstOpen = 0;      // where it starts (the level at the start of 2022)
  int tailDegrees = 5;       // Student-t degrees of freedom of the bar innovations
  SessionShape session = SessionShape::kEurope;
  bool tradesWeekends = false;  // otherwise closed from Friday 21:00 to Sunday 21:00 UTC
  double meanTickVolume = 0;    // per 15-minute bar
};

inline constexpr int kInstrumentCount = 12;
inline constexpr int kTimeFrameCount = 5;
inline constexpr std::array<int, kTimeFrameCount> kTimeFrameMinutes = {15, 30, 60, 240, 1440};

// Indexed like TradeConstants::availableInstruments.
const std::array<InstrumentProfile, kInstrumentCount>& InstrumentProfiles();
// The index of a code ("EURUSD", any letter case), if it is one of the catalogue's.
std::optional<int> InstrumentIndexOf(std::string_view code);
// "BTCUSD, XAGUSD, ..." for messages.
std::string InstrumentCodeList();

// Whether a currency pair or metal trades at this time (UTC); bitcoin always does.
bool MarketOpenAt(const InstrumentProfile& profile, long long unixSeconds);

}  // namespace pipsim
