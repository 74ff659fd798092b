// The stored record of one auto-trader: its entry and exit indicators with their parameters, the
// two kinds, the two threshold pairs and the label the player recognises it by. The store of the
// player's own auto-traders and the presets live with the auto-trader code; this is only the record
// as the saved files hold it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "market/saved_indicator.h"

namespace pipsim {

struct SavedAutoTrader {
  SavedIndicator entryIndicator;
  std::optional<SavedIndicator> exitIndicator;  // absent for a "Stop/TP" exit
  std::string entryIndicatorType;
  std::string exitIndicatorType;
  std::array<double, 2> entryThresholds{};
  std::array<double, 2> exitThresholds{};
  std::string dropdownLabel;

  SavedAutoTrader() = default;
  // Stores the values and composes `dropdownLabel`; whether an exit indicator is present decides
  // which form the label takes.
  SavedAutoTrader(SavedIndicator entry, std::optional<SavedIndicator> exit, std::string entryType,
                  std::string exitType, std::array<double, 2> entryLevels,
                  std::array<double, 2> exitLevels);

  bool operator==(const SavedAutoTrader&) const = default;
};

}  // namespace pipsim
