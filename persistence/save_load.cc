#include "persistence/save_load.h"

#include <stdexcept>
#include <system_error>

#include "persistence/save_graph.h"
#include "persistence/store_file.h"

namespace pipsim {
namespace {

std::filesystem::path& Folder() {
  static std::filesystem::path folder = ".";
  return folder;
}

}  // namespace

std::optional<SaveLoad::UserList> SaveLoad::savedUsers;

void SaveLoad::SetDataFolder(std::filesystem::path folder) {
  Folder() = std::move(folder);
}

const std::filesystem::path& SaveLoad::DataFolder() {
  return Folder();
}

void SaveLoad::Save() {
  const std::filesystem::path file = FilePath();
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeSavedUsers(savedUsers ? *savedUsers : UserList{});
  } catch (const std::invalid_argument& e) {
    throw FileError("Could not save " + file.string() + ": " + e.what());
  }
  WriteStoreFile(file, bytes);
}

void SaveLoad::Load(bool freshStart) {
  if (freshStart) {
    savedUsers.emplace();
    return;
  }
  const std::filesystem::path file = FilePath();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return;  // no file: the list stays as it is
  UserList users;
  try {
    const std::vector<uint8_t> bytes = ReadStoreFile(file);
    users = DecodeSavedUsers(bytes, kFileName);
  } catch (const FileError& e) {
    savedUsers.emplace();
    ReportDamagedStoreFile(file, e.what(), "saved accounts");
  }
  ForgetUnmovable(file);
  savedUsers = std::move(users);
}

void SaveLoad::ResetStatics() {
  savedUsers.reset();
  ForgetUnmovable(FilePath());
}

}  // namespace pipsim
