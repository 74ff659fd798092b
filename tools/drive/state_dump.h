// The driver's view of the running app as JSON: the screen, every visible widget, the current
// account with the field names of the saved graph, the saved-user list, and the log's tail.
#pragma once

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "market/trading_user.h"

namespace pipsim::drive {

nlohmann::ordered_json AccountJson(const TradingUser& user);
// With `metrics`, texts carry their measured width and height (the widest line, all lines).
nlohmann::ordered_json WidgetJson(const Widget& widget, TextMetrics* metrics = nullptr);
// Every text in it is valid UTF-8 (a byte that is not becomes U+FFFD), so that it always dumps.
nlohmann::ordered_json StateJson(Host& host, size_t logLines = 200);

// The value at a dotted path ("account.tradeController.openTrades.0.entryPrice"); null when the
// path leads nowhere (`found` false).
const nlohmann::ordered_json* FindPath(const nlohmann::ordered_json& root, const std::string& path);

}  // namespace pipsim::drive
