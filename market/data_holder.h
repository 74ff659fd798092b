// The loaded price history of the current account, with the live index (how far the replay has
// come), the scroll position (where the chart looks) and the scroll limit.
#pragma once

#include "market/price_bar.h"

namespace pipsim {

struct DataHolder {
  PriceHistory dataPoints;
  Series closeData;
  int currentDataPoint = 0;        // live index
  int currentDataScrollPoint = 0;  // one past the right-most drawn bar
  int scrollLimit = 0;  // the scroll position stays above it: 0, the whole history before the start
  int startIndex = 0;

  // Loads the history of TradingUser::currentUser and places the positions. Throws ResourceError
  // when the history is missing, unreadable or too short to reach the start index.
  DataHolder();
  // A holder over bars already in memory (backtests, tests), with the live index and the scroll
  // position at `liveIndex` and the scroll limit at `startIndex`.
  DataHolder(PriceHistory bars, int liveIndex, int startIndex = 0);

  // 72000 minutes of history plus 100 bars: 4900, 2500, 1300, 400, 150 for the five timeframes.
  static int StartIndexFor(int minutesPerBar) { return 72000 / minutesPerBar + 100; }
};

}  // namespace pipsim
