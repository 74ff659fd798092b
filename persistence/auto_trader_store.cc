#include "persistence/auto_trader_store.h"

#include <system_error>

#include "persistence/save_graph.h"
#include "persistence/save_load.h"
#include "persistence/store_file.h"

namespace pipsim {
namespace {

std::filesystem::path StorePath() {
  return SaveLoad::DataFolder() / AutoTraderStore::kFileName;
}

void WriteList(const AutoTraderStore::List& list) {
  const std::filesystem::path file = StorePath();
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeAutoTraders(list);
  } catch (const std::invalid_argument& e) {
    throw FileError("Could not save " + file.string() + ": " + e.what());
  }
  WriteStoreFile(file, bytes);
}

}  // namespace

std::optional<AutoTraderStore::List> AutoTraderStore::savedAutoTraders;
std::optional<AutoTraderStore::List> AutoTraderStore::allAutoTraders;
std::function<AutoTraderStore::List()> AutoTraderStore::presetFactory;

void AutoTraderStore::LoadAll(bool freshStart) {
  const std::filesystem::path file = StorePath();
  std::error_code ec;
  if (freshStart || (!std::filesystem::exists(file, ec) && !ec)) {
    savedAutoTraders.emplace();
    AppendOriginalAutoTraders();
    return;
  }
  List list;
  try {
    const std::vector<uint8_t> bytes = ReadStoreFile(file);
    list = DecodeAutoTraders(bytes, kFileName);
  } catch (const FileError& e) {
    // The presets stay on offer even when the player's own list is lost.
    savedAutoTraders.emplace();
    AppendOriginalAutoTraders();
    ReportDamagedStoreFile(file, e.what(), "saved auto-traders");
  }
  ForgetUnmovable(file);
  savedAutoTraders = std::move(list);
  AppendOriginalAutoTraders();
}

void AutoTraderStore::SaveSingle(std::shared_ptr<SavedAutoTrader> saveMe) {
  // The list must hold what the file holds before one is added, or the file would lose the rest.
  if (!savedAutoTraders) LoadAll(false);
  savedAutoTraders->push_back(std::move(saveMe));
  try {
    WriteList(*savedAutoTraders);
  } catch (...) {
    savedAutoTraders->pop_back();
    throw;
  }
}

void AutoTraderStore::ResetToDefault() {
  WriteList({});
  savedAutoTraders.emplace();
  AppendOriginalAutoTraders();
}

void AutoTraderStore::AppendOriginalAutoTraders() {
  List all = presetFactory ? presetFactory() : List{};
  if (savedAutoTraders) {
    all.insert(all.end(), savedAutoTraders->begin(), savedAutoTraders->end());
  }
  allAutoTraders = std::move(all);
}

void AutoTraderStore::ResetStatics() {
  savedAutoTraders.reset();
  allAutoTraders.reset();
  ForgetUnmovable(StorePath());
}

}  // namespace pipsim
