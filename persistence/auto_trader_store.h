// The store of the auto-traders the player built, "savedAutoTraders.gd" in the private data
// folder (same format and same graph rules as the saved-user file), and the selection list that
// offers the built-in presets first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "market/saved_auto_trader.h"

namespace pipsim {

struct AutoTraderStore {
  using List = std::vector<std::shared_ptr<SavedAutoTrader>>;

  // The player's own auto-traders as stored in the file; absent until the first LoadAll.
  static std::optional<List> savedAutoTraders;
  // What the selection list offers: the presets in fixed order, then savedAutoTraders.
  static std::optional<List> allAutoTraders;

  static constexpr const char* kFileName = "savedAutoTraders.gd";

  // Builds the presets, new objects on every call. Set by the auto-trader code; until then no
  // preset is offered.
  static std::function<List()> presetFactory;

  // freshStart or no file: the own list becomes empty. Otherwise it is read from the file. A
  // damaged file is moved aside (SaveLoad::Load says how): an own list already in memory is kept,
  // else every auto-trader the file holds whole is recovered, and either is written again; then,
  // after the selection list has been rebuilt, DamagedSaveFile says so. Then
  // AppendOriginalAutoTraders. Writers elsewhere (a tool saving a found auto-trader) call
  // SaveLoad::SetDataFolder first, which takes the folder's lock; SaveSingle then throws
  // FileError while another process holds it.
  static void LoadAll(bool freshStart);
  // Appends to the own list and writes it whole (FileError on failure, the previous file kept
  // and the own list as it was). allAutoTraders is not updated. When the own list is still absent
  // it is first read from the file (LoadAll(false)), so that the file keeps what it held.
  static void SaveSingle(std::shared_ptr<SavedAutoTrader> saveMe);
  // The own list becomes empty and is written; then AppendOriginalAutoTraders. On FileError
  // nothing changes.
  static void ResetToDefault();
  static void AppendOriginalAutoTraders();

  // Both lists become absent (presetFactory, set once by the auto-trader code, is kept).
  static void ResetStatics();
};

}  // namespace pipsim
