// From a stored auto-trader record to its signals, without any screen: the series each kind of
// indicator contributes, and the trigger series derived from them. The live auto-trader on the
// trading screen and the headless backtest both go through here, so they trade alike.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "market/price_bar.h"
#include "market/saved_auto_trader.h"
#include "market/saved_indicator.h"

namespace pipsim {

struct TriggerBuilder {
  // The series of the indicator an auto-trader record describes, over the whole history: the
  // average for "Moving Average", [upper, lower] for "Bollinger Bands", [line, signal, histogram]
  // for "MACD", and the oscillators' own series. Absent for a kind outside the seven, or for a
  // record whose parameters cannot be computed (a moving average without a kind, a period of 0).
  static std::optional<std::vector<Series>> IndicatorSeries(const SavedIndicator& record,
                                                            const PriceHistory& bars,
                                                            const Series& close);

  // A text that two records share exactly when IndicatorSeries computes the same series for
  // them: the kind and the parameters that kind reads.
  static std::string SeriesKey(const SavedIndicator& record);

  // The trigger series of one side from the indicator's series. "Stop/TP" gives one 0 per bar.
  // Absent for an unknown kind or series that do not fit the kind.
  static std::optional<Series> Triggers(const std::string& type, const std::vector<Series>& data,
                                        const Series& close,
                                        const std::array<double, 2>& thresholds);

  struct Signals {
    Series entryTriggers;
    Series exitTriggers;
  };
  // Both sides of a record; absent when either side cannot be built.
  static std::optional<Signals> Build(const SavedAutoTrader& record, const PriceHistory& bars);
  // The same with the close series of `bars` already at hand.
  static std::optional<Signals> Build(const SavedAutoTrader& record, const PriceHistory& bars,
                                      const Series& close);

  static bool IsKnownKind(const std::string& type);
};

}  // namespace pipsim
