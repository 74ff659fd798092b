#include "market/saved_auto_trader.h"

#include "base/number_format.h"

namespace pipsim {

SavedAutoTrader::SavedAutoTrader(SavedIndicator entry, std::optional<SavedIndicator> exit,
                                 std::string entryType, std::string exitType,
                                 std::array<double, 2> entryLevels,
                                 std::array<double, 2> exitLevels)
    : entryIndicator(std::move(entry)),
      exitIndicator(std::move(exit)),
      entryIndicatorType(std::move(entryType)),
      exitIndicatorType(std::move(exitType)),
      entryThresholds(entryLevels),
      exitThresholds(exitLevels) {
  if (exitIndicator) {
    dropdownLabel = "Entry: " + entryIndicator.GetParameterString() +
                    " | Exit: " + exitIndicator->GetParameterString();
  } else {
    dropdownLabel = "Entry: " + entryIndicator.GetParameterString() +
                    " | Exit: take profit=" + FormatGeneral(exitThresholds[0]) +
                    ", stop=" + FormatGeneral(exitThresholds[1]);
  }
}

}  // namespace pipsim
