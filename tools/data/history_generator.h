// The built-in price history: a seeded model of each instrument, calibrated to real bars, that
// writes the sixty resources deterministically (the same bytes on every machine for a seed).
//
// Each instrument has one series of 15-minute bars from 2022-01-01 to 2026-01-01 00:00 UTC, from
// which the 30-minute, 1-hour, 4-hour and daily bars are resampled. Log returns are Student-t
// innovations scaled by an intraday and weekly activity pattern, GARCH(1,1) volatility clustering
// and a slow volatility regime, plus a short-lived drift that gives daily moves their real size;
// the two scales are solved so that the standard deviations of 15-minute and daily log returns
// equal the instrument's measured ones. The level starts at the instrument's level of early 2022,
// ends at its recent close and is pulled weakly towards the line between them. Currency pairs and
// metals are closed from Friday 21:00 to Sunday 21:00 UTC and reopen with a gap; bitcoin trades
// every day. The high and low of a bar are drawn from the extremes of a Brownian bridge between its
// open and close.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "market/price_bar.h"
#include "tools/data/instrument_profiles.h"

namespace pipsim {

inline constexpr uint64_t kDefaultHistorySeed = 20260101;
inline constexpr int64_t kHistoryStart = 1640995200;  // 2022-01-01 00:00 UTC
inline constexpr int64_t kHistoryEnd = 1767225600;    // 2026-01-01 00:00 UTC, exclusive

// The five timeframes of one instrument in catalogue order (15 min first).
using InstrumentHistory = std::array<PriceHistory, kTimeFrameCount>;

// The 15-minute bars of one instrument, every value already as the resource stores it.
PriceHistory GenerateBaseBars(int instrumentIndex, uint64_t seed = kDefaultHistorySeed);
InstrumentHistory GenerateInstrumentHistory(int instrumentIndex,
                                            uint64_t seed = kDefaultHistorySeed);

// Writes the five resources of each listed instrument (all twelve when `instruments` is empty)
// under folder/Data/alldata/, each file replaced atomically. Returns the files written.
std::vector<std::filesystem::path> WriteGeneratedHistory(const std::filesystem::path& folder,
                                                         uint64_t seed,
                                                         const std::vector<int>& instruments = {});

}  // namespace pipsim
