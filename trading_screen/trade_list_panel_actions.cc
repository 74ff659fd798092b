// What the trade list does for the player: writes the list to a CSV file in the data folder, and
// closes the selected open trade or cancels the selected pending order.
#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "base/atomic_file.h"
#include "base/log.h"
#include "market/trade_constants.h"
#include "persistence/save_load.h"
#include "trading_screen/trade_list_panel.h"

namespace pipsim {

std::string TradeListPanel::FileNameFor(const TradingUser& user, int accountNumber) {
  std::string timeframe =
      TradeConstants::timeFramePrefixes.at(static_cast<size_t>(user.timeFrameIndex));
  std::erase(timeframe, ' ');
  std::string instrument;
  for (char c : user.instrument) {
    // Only what every file system takes in a name.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      instrument += c;
    }
  }
  return "trades_" + instrument + "_" + timeframe + "_account" + std::to_string(accountNumber) +
         ".csv";
}

std::optional<std::filesystem::path> TradeListPanel::Export() {
  const TradingUser& user = *TradingUser::currentUser;
  int number = 1;
  if (SaveLoad::savedUsers) {
    const auto& users = *SaveLoad::savedUsers;
    const auto it = std::find(users.begin(), users.end(), TradingUser::currentUser);
    if (it != users.end()) number = static_cast<int>(it - users.begin()) + 1;
  }
  const std::string name = FileNameFor(user, number);
  const std::filesystem::path path = host_.dataFolder() / name;
  // A copy of the app that does not hold the data folder writes nothing there.
  if (!SaveLoad::WhyReadOnly().empty()) {
    SetStatus("Could not export: " + SaveLoad::WhyReadOnly(), true);
    return std::nullopt;
  }
  // A file the player made read-only is theirs to keep: it is not replaced (the rename of an
  // atomic write would replace it whatever its permissions say).
  if (struct stat facts{};
      ::stat(path.c_str(), &facts) == 0 && (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    Log::Write("trade list export refused: " + path.string() + " is read-only");
    SetStatus(
        "Could not export: " + name + " in the data folder is read-only; it was kept as it is",
        true);
    return std::nullopt;
  }
  const std::string csv = TradeList::Csv(rows_);
  try {
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()));
  } catch (const std::exception& e) {
    Log::Write(std::string("trade list export failed: ") + e.what());
    SetStatus(std::string("Could not export: ") + e.what(), true);
    return std::nullopt;
  }
  Log::Write("exported " + std::to_string(rows_.size()) + " trades to " + path.string());
  SetStatus("Saved " + name + " in the data folder", false);
  return path;
}

void TradeListPanel::ActOnSelected() {
  if (!selected_ || *selected_ >= rows_.size()) return;
  const TradeListRow row = DisplayRow(*selected_);
  DeskResult result{Refusal::kNoSuchTrade, ""};
  std::string done;
  if (row.open && hooks_.closeTrade) {
    result = hooks_.closeTrade(row.position);
    done = "Trade closed";
  } else if (row.pending && hooks_.cancelOrder) {
    result = hooks_.cancelOrder(row.orderId);
    done = "Order cancelled";
  } else {
    return;
  }
  // Too late (the live bar took it first) says nothing until that bar is drawn.
  if (result.ok()) {
    SetStatus(done, false);
  } else if (!result.message.empty()) {
    SetStatus(result.message, true);
  }
  selected_.reset();
  selectedTrade_.reset();
  Refresh();
  Fill();
}

}  // namespace pipsim
