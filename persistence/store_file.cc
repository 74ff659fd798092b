#include "persistence/store_file.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"
#include "persistence/nrbf_reader.h"
#include "persistence/save_load.h"

namespace pipsim {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::filesystem::path>& Unmovable() {
  static std::set<std::filesystem::path> files;
  return files;
}

std::function<bool(const std::filesystem::path&)>& MoveHook() {
  static std::function<bool(const std::filesystem::path&)> hook;
  return hook;
}

}  // namespace

void SetMoveAsideFaultHook(std::function<bool(const std::filesystem::path& file)> hook) {
  std::lock_guard lock(Mutex());
  MoveHook() = std::move(hook);
}

void ForgetUnmovable(const std::filesystem::path& file) {
  std::lock_guard lock(Mutex());
  Unmovable().erase(file);
}

std::vector<uint8_t> ReadStoreFile(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw FileError(name + " is not a regular file");
  }
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw FileError("Could not read " + name + ": " + ec.message());
  if (size > nrbf::kMaxStreamBytes) throw FileError(name + " is larger than any save file can be");
  return ReadWholeFile(file);
}

void WriteStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  {
    std::lock_guard lock(Mutex());
    if (Unmovable().contains(file)) {
      throw FileError("Could not save " + file.string() +
                      ": the file there could not be read and is kept as it is");
    }
  }
  std::error_code ignored;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  WriteFileAtomically(file, bytes);
}

std::filesystem::path DamagedFileName(const std::filesystem::path& file) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::filesystem::path base = file;
  base += ".damaged-";
  base += stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(candidate, ec) || ec; ++n) {
    candidate = base;
    const std::string suffix = std::to_string(n);
    candidate += "-";
    candidate += suffix;
    ec.clear();
  }
  return candidate;
}

void ReportDamagedStoreFile(const std::filesystem::path& file, const std::string& reason,
                            const std::string& what) {
  const std::filesystem::path movedTo = DamagedFileName(file);
  std::error_code ec;
  bool injected = false;
  {
    std::lock_guard lock(Mutex());
    injected = MoveHook() && MoveHook()(file);
  }
  if (injected) {
    ec = std::make_error_code(std::errc::io_error);
  } else {
    std::filesystem::rename(file, movedTo, ec);
  }
  if (ec) {
    {
      std::lock_guard lock(Mutex());
      Unmovable().insert(file);
    }
    Log::Write(file.filename().string() + " could not be read and could not be moved aside");
    throw FileError("Your " + what + " could not be read (" + reason +
                    "), and the file could not be moved aside (" + ec.message() +
                    "). It is kept as it is and will not be overwritten.");
  }
  ForgetUnmovable(file);
  Log::Write(file.filename().string() + " could not be read; kept as " + movedTo.string());
  throw DamagedSaveFile("Your " + what + " could not be read (" + reason +
                            "). The damaged file was kept as " + movedTo.string() + ".",
                        movedTo);
}

}  // namespace pipsim
