// The objects of the peer's fixture scenarios (peer/Peer.cs), built the same way in C++: what a
// file BinaryFormatter wrote for each scenario must read back as.
#pragma once

#include <string>
#include <vector>

#include "persistence/save_graph.h"

namespace pipsim::testing {

// Scenarios whose root is a list of accounts, and those whose root is a list of auto-traders.
const std::vector<std::string>& UserScenarioNames();
const std::vector<std::string>& AutoTraderScenarioNames();

SavedUserList UserScenario(const std::string& name);
SavedAutoTraderList AutoTraderScenario(const std::string& name);

// The pieces, for tests that build their own graphs.
TradingUser NewUser(int instrumentIndex, float deposit, int difficultyIndex, int timeFrameIndex);
Trade MakeTrade(int i, bool closed);
TradingUser TradedUser();
SavedAutoTrader BandsAutoTrader();
SavedAutoTrader AroonAutoTrader();
SavedAutoTrader StopTakeProfitAutoTrader();

}  // namespace pipsim::testing
