#include "persistence/store_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/log.h"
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

// What a store file held when this process last read or wrote it. Only what it holds matters: a
// file that another program wrote again with the same bytes loses nothing when it is replaced.
struct Known {
  bool present = false;
  uint64_t size = 0;
  size_t digest = 0;
};

std::map<std::filesystem::path, Known>& KnownFiles() {
  static std::map<std::filesystem::path, Known> files;
  return files;
}

std::vector<std::string>& Notices() {
  static std::vector<std::string> notices;
  return notices;
}

size_t Digest(std::span<const uint8_t> bytes) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Remember(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  std::lock_guard lock(Mutex());
  KnownFiles()[file] = {true, bytes.size(), Digest(bytes)};
}

// Whether `file` still holds what this process last read or wrote there; true when nothing is
// known of it or it is gone (then nothing can be lost by writing it).
bool HoldsWhatWasKnown(const std::filesystem::path& file) {
  Known known;
  {
    std::lock_guard lock(Mutex());
    const auto it = KnownFiles().find(file);
    if (it == KnownFiles().end()) return true;
    known = it->second;
  }
  if (NothingAt(file)) return true;
  if (!known.present) return false;
  try {
    ReadableFile now(file);
    if (now.size() != known.size) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(now.size()));
    now.ReadExactly(bytes.data(), bytes.size());
    return Digest(bytes) == known.digest;
  } catch (const FileError&) {
    return false;  // not what was written, or not readable: it is kept aside either way
  }
}

}  // namespace

void PostStoreNotice(const std::string& text) {
  Log::Write(text);
  std::lock_guard lock(Mutex());
  Notices().push_back(text);
}

std::vector<std::string> TakeStoreNotices() {
  std::lock_guard lock(Mutex());
  return std::exchange(Notices(), {});
}

void ForgetStoreFile(const std::filesystem::path& file) {
  std::lock_guard lock(Mutex());
  KnownFiles().erase(file);
}

bool NothingAt(const std::filesystem::path& file) {
  struct stat facts {};
  return ::lstat(file.c_str(), &facts) != 0 && errno == ENOENT;
}

void NoteStoreFileAbsent(const std::filesystem::path& file) {
  std::lock_guard lock(Mutex());
  KnownFiles()[file] = {};
}

void SetMoveAsideFaultHook(std::function<bool(const std::filesystem::path& file)> hook) {
  std::lock_guard lock(Mutex());
  MoveHook() = std::move(hook);
}

void ForgetUnmovable(const std::filesystem::path& file) {
  std::lock_guard lock(Mutex());
  Unmovable().erase(file);
}

namespace {

struct HeldFolder {
  std::filesystem::path folder;
  std::unique_ptr<FolderLock> lock;
  std::string whyNot;  // the last refusal for `folder`
};

HeldFolder& Held() {
  static HeldFolder held;
  return held;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

std::string HoldDataFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(Mutex());
  HeldFolder& held = Held();
  if (held.lock && SameFolder(held.folder, folder)) return "";
  held.lock.reset();
  held.folder = folder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  held.lock = FolderLock::TryAcquire(folder, &held.whyNot);
  if (held.lock) {
    held.whyNot.clear();
    return "";
  }
  Log::Write(held.whyNot);
  return held.whyNot;
}

std::string WhyReadOnly(const std::filesystem::path& folder) {
  std::lock_guard lock(Mutex());
  const HeldFolder& held = Held();
  if (held.lock && SameFolder(held.folder, folder)) return "";
  if (!held.lock && !held.whyNot.empty() && SameFolder(held.folder, folder)) return held.whyNot;
  return "The data folder " + folder.string() +
         " was not opened for writing by this copy of pipsim.";
}

std::vector<uint8_t> ReadStoreFile(const std::filesystem::path& file) {
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(file, kMaxStoreFileBytes);
    Remember(file, bytes);
    return bytes;
  } catch (const FileError& e) {
    // The reason without the path, which the message that carries it names already.
    std::string what = e.what();
    const std::string path = file.string() + ": ";
    if (const size_t at = what.find(path); at != std::string::npos) {
      what = file.filename().string() + ": " + what.substr(at + path.size());
    }
    throw FileError(what);
  }
}

namespace {

// Another program's file in the place of ours: moved aside, as a damaged one is, before ours
// takes its place. Returns where it is now.
std::filesystem::path KeepReplacedAside(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::filesystem::path movedTo = DamagedFileName(file, "replaced");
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
    throw FileError("Could not save " + name + ": another program changed it while pipsim was " +
                    "running, and it could not be moved aside (" + ec.message() +
                    "); it is left as it is and was not overwritten");
  }
  NoteStoreFileAbsent(file);
  Log::Write(name + " was changed by another program; kept as " + movedTo.string());
  return movedTo;
}

}  // namespace

void WriteOwnStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (std::string why = WhyReadOnly(folder); !why.empty()) {
    throw FileError("Could not save " + file.filename().string() + ": " + why);
  }
  std::filesystem::path keptAs;
  if (bytes.size() <= kMaxStoreFileBytes && !HoldsWhatWasKnown(file)) {
    keptAs = KeepReplacedAside(file);
  }
  const std::string replaced = file.filename().string() +
                               " was changed by another program while pipsim was running. That "
                               "file was kept as " +
                               keptAs.string();
  try {
    WriteStoreFile(file, bytes);
  } catch (const FileError&) {
    if (!keptAs.empty()) PostStoreNotice(replaced + ".");
    throw;
  }
  Remember(file, bytes);
  if (!keptAs.empty())
    PostStoreNotice(replaced + ", and this copy of pipsim saved its own in its place.");
}

void WriteStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxStoreFileBytes) {
    const SizeAndLimit words = SizeAgainstLimit(bytes.size(), kMaxStoreFileBytes);
    throw FileError("Could not save " + file.string() + ": it would be " + words.size +
                    ", more than the " + words.limit + " a save file can be");
  }
  {
    std::lock_guard lock(Mutex());
    if (Unmovable().contains(file)) {
      throw FileError("Could not save " + file.string() +
                      ": the file there could not be read and is kept as it is");
    }
  }
  WriteFileAtomically(file, bytes);
}

std::filesystem::path DamagedFileName(const std::filesystem::path& file, const std::string& mark) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::filesystem::path base = file;
  base += "." + mark + "-";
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

std::string CountOf(size_t n, const std::string& one, const std::string& many) {
  if (n == 0) return "no " + one;
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string KeptText(size_t held, const std::string& one, const std::string& many) {
  return "The " + CountOf(held, one, many) + " open in this copy of pipsim " +
         (held == 1 ? "is" : "are") + " kept";
}

std::string RecoveredText(size_t recovered, std::optional<int32_t> listed, const std::string& one,
                          const std::string& many) {
  if (recovered == 0) {
    return "No " + one + " could be recovered";
  }
  const std::string verb = recovered == 1 ? " was recovered" : " were recovered";
  if (listed && static_cast<size_t>(*listed) >= recovered) {
    return std::to_string(recovered) + " of " + CountOf(static_cast<size_t>(*listed), one, many) +
           verb;
  }
  return CountOf(recovered, one, many) + verb;
}

void ThrowDamaged(const std::string& what, const std::string& reason, const std::string& kept,
                  const SetAside& aside) {
  std::string message = "Your " + what + " could not be read (" + reason + ").";
  if (!kept.empty()) message += " " + kept;
  if (!aside.movedTo.empty()) {
    message += " The damaged file was kept as " + aside.movedTo.string() + ".";
    throw DamagedSaveFile(message, aside.movedTo);
  }
  message += " The file could not be moved aside (" + aside.whyNotMoved +
             "); it is left as it is and will not be overwritten.";
  throw FileError(message);
}

SetAside SetAsideDamagedStoreFile(const std::filesystem::path& file) {
  SetAside result;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  result.whyNotMoved = WhyReadOnly(folder);
  if (result.whyNotMoved.empty()) {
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
    if (!ec) {
      ForgetUnmovable(file);
      NoteStoreFileAbsent(file);
      Log::Write(file.filename().string() + " could not be read; kept as " + movedTo.string());
      result.movedTo = movedTo;
      return result;
    }
    result.whyNotMoved = ec.message();
  }
  {
    std::lock_guard lock(Mutex());
    result.leftInPlaceBefore = !Unmovable().insert(file).second;
  }
  Log::Write(file.filename().string() +
             " could not be read and was left in place: " + result.whyNotMoved);
  return result;
}

}  // namespace pipsim
