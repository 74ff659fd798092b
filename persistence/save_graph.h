// Our object graph in the [MS-NRBF] format: the saved-user file (a list of TradingUser with their
// ledgers, trades, indicator records and auto-traders) and the auto-trader file (a list of
// SavedAutoTrader). Class and member names, types and order are those a .NET program with the
// same classes writes, under the library name below, so that both files are true BinaryFormatter
// streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "market/saved_auto_trader.h"
#include "market/trading_user.h"

namespace pipsim {

// The library (assembly) our classes are recorded under.
inline constexpr std::string_view kSaveLibraryName =
    "PipsimSaves, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

using SavedUserList = std::vector<std::shared_ptr<TradingUser>>;
using SavedAutoTraderList = std::vector<std::shared_ptr<SavedAutoTrader>>;

// The file's bytes for a list. An account or auto-trader that is the same object in several
// places is written once. Strings that come from the program's fixed tables (instrument codes,
// leverage and timeframe labels, indicator and moving-average kinds) are written once per text,
// as .NET writes its interned literals; the composed dropdownLabel is written per record.
// Throws std::invalid_argument for an empty (null) element.
std::vector<uint8_t> EncodeSavedUsers(const SavedUserList& users);
std::vector<uint8_t> EncodeAutoTraders(const SavedAutoTraderList& autoTraders);

// Reads a stream whose root must be a list of TradingUser (or of SavedAutoTrader). Throws
// SaveFileError, naming `source`, for anything that is not such a stream or holds values the
// program cannot use (catalogue indices out of range, a bar that is not 7 values, money or prices
// that are not finite, ...) or would drop unseen (a list whose count disagrees with its items,
// an object nothing refers to).
// An object that the stream holds once and refers to twice is one object here when it is an
// account or an auto-trader, and a copy otherwise.
SavedUserList DecodeSavedUsers(std::span<const uint8_t> bytes, const std::string& source);
SavedAutoTraderList DecodeAutoTraders(std::span<const uint8_t> bytes, const std::string& source);

// What can be saved from a stream the decoders refuse: every account (auto-trader) whose records
// the stream holds whole and whose values are sound, in stream order, each on its own (one that
// is cut or damaged is left out, the others come back), and the count the list itself gives when
// it can be read. Never throws for what the bytes hold.
struct SalvagedUsers {
  SavedUserList users;
  std::optional<int32_t> listed;
};
struct SalvagedAutoTraders {
  SavedAutoTraderList autoTraders;
  std::optional<int32_t> listed;
};
SalvagedUsers SalvageSavedUsers(std::span<const uint8_t> bytes, const std::string& source);
SalvagedAutoTraders SalvageAutoTraders(std::span<const uint8_t> bytes, const std::string& source);

}  // namespace pipsim
