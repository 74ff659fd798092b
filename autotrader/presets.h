// The five built-in auto-traders, always offered first in the selection list.
#pragma once

#include <memory>
#include <vector>

#include "market/saved_auto_trader.h"

namespace pipsim {

struct AutoTraderPresets {
  static SavedAutoTrader CreateBBand2EntryBBand2Exit();
  static SavedAutoTrader CreateAroon2EntryAroon2Exit();
  static SavedAutoTrader CreateBBand2EntryAroon2Exit();
  static SavedAutoTrader CreateCCI2EntryAroon2Exit();
  static SavedAutoTrader CreateMACD2EntryAroon2Exit();

  // All five, newly built, in selection-list order.
  static std::vector<std::shared_ptr<SavedAutoTrader>> All();
};

}  // namespace pipsim
