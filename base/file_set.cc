#include "base/file_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

namespace pipsim {
namespace {

constexpr const char* kHeader = "pipsim replace 1";

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool(const std::filesystem::path&)>& RenameHook() {
  static std::function<bool(const std::filesystem::path&)> hook;
  return hook;
}

uint64_t Checksum(std::span<const uint8_t> bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

struct Entry {
  std::filesystem::path file;  // absolute (folder / relative)
  std::filesystem::path relative;
  uint64_t size = 0;
  uint64_t checksum = 0;
  bool hadOld = false;
};

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// Whether `file` holds exactly the new bytes the entry describes.
bool HoldsNew(const std::filesystem::path& file, const Entry& e) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) != e.size)
    return false;
  try {
    return Checksum(ReadWholeFile(file)) == e.checksum;
  } catch (const FileError&) {
    return false;
  }
}

void Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  bool injected = false;
  {
    std::lock_guard lock(HookMutex());
    injected = RenameHook() && RenameHook()(from);
  }
  if (injected) throw FileError("Could not rename " + from.string() + ": input/output error");
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) throw FileError("Could not rename " + from.string() + ": " + ec.message());
}

void Remove(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

void SyncFolders(const std::vector<Entry>& entries, const std::filesystem::path& folder) {
  std::set<std::filesystem::path> folders{folder};
  for (const Entry& e : entries) folders.insert(e.file.parent_path());
  for (const auto& f : folders) {
    int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
}

std::string JournalText(const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << kHeader << "\n";
  for (const Entry& e : entries) {
    out << e.size << " " << std::hex << e.checksum << std::dec << " " << (e.hadOld ? 1 : 0) << " "
        << e.relative.generic_string() << "\n";
  }
  return out.str();
}

std::vector<Entry> ParseJournal(const std::filesystem::path& folder, const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    throw FileError("The journal " + (folder / kReplaceJournal).string() + " is not one of ours");
  }
  std::vector<Entry> entries;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry e;
    int hadOld = 0;
    fields >> e.size >> std::hex >> e.checksum >> std::dec >> hadOld;
    std::string relative;
    std::getline(fields >> std::ws, relative);
    if (!fields.eof() && fields.fail()) relative.clear();
    if (relative.empty() || relative.starts_with("/") || relative.find("..") != std::string::npos) {
      throw FileError("The journal " + (folder / kReplaceJournal).string() +
                      " holds a line that is not a file of this folder: " + line);
    }
    e.relative = relative;
    e.file = folder / e.relative;
    e.hadOld = hadOld != 0;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Removes new and old files that no journal stands for (a crash before the journal was written,
// or after it was removed).
std::vector<std::string> RemoveLoose(const std::filesystem::path& folder) {
  std::vector<std::string> done;
  std::error_code ec;
  std::vector<std::filesystem::path> loose;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Also the temporary files of new files or of a journal whose writing was cut short.
    if (name.find(".new-import") != std::string::npos ||
        name.find(".old-import") != std::string::npos ||
        name.starts_with(std::string(kReplaceJournal) + ".tmp-")) {
      loose.push_back(it->path());
    }
  }
  for (const auto& p : loose) {
    Remove(p);
    done.push_back("removed " + p.string() + ", left by an interrupted import");
  }
  return done;
}

std::string Names(const std::vector<std::filesystem::path>& files) {
  std::string text;
  for (const auto& f : files) text += (text.empty() ? "" : ", ") + f.string();
  return text.empty() ? "none" : text;
}

}  // namespace

std::filesystem::path NewFileFor(const std::filesystem::path& file) {
  std::filesystem::path p = file;
  p += ".new-import";
  return p;
}

std::filesystem::path OldFileFor(const std::filesystem::path& file) {
  std::filesystem::path p = file;
  p += ".old-import";
  return p;
}

void SetRenameFaultHook(std::function<bool(const std::filesystem::path& from)> hook) {
  std::lock_guard lock(HookMutex());
  RenameHook() = std::move(hook);
}

void ReplaceFilesTogether(const std::filesystem::path& folder,
                          const std::vector<FileReplacement>& files) {
  std::vector<Entry> entries;
  for (const FileReplacement& f : files) {
    Entry e;
    e.file = f.file;
    e.relative = f.file.lexically_relative(folder);
    e.size = f.bytes.size();
    e.checksum = Checksum(f.bytes);
    e.hadOld = Exists(f.file);
    entries.push_back(std::move(e));
  }
  auto removeNew = [&] {
    for (const Entry& e : entries) Remove(NewFileFor(e.file));
  };
  // 1. Every new file, whole, beside its target. Nothing has changed until all are there.
  try {
    for (size_t i = 0; i < files.size(); ++i)
      WriteFileAtomically(NewFileFor(files[i].file), files[i].bytes);
    const std::string journal = JournalText(entries);
    WriteFileAtomically(
        folder / kReplaceJournal,
        std::span(reinterpret_cast<const uint8_t*>(journal.data()), journal.size()));
  } catch (const FileError& e) {
    removeNew();
    throw ReplaceError(e.what(), true);
  }
  // 2. The swaps. Each is a rename, which needs no space.
  std::vector<bool> movedAside(entries.size(), false), swappedIn(entries.size(), false);
  try {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (e.hadOld) {
        Rename(e.file, OldFileFor(e.file));
        movedAside[i] = true;
      }
      Rename(NewFileFor(e.file), e.file);
      swappedIn[i] = true;
    }
  } catch (const FileError& failure) {
    // Back to the old files, last swap first.
    bool stuck = false;
    for (size_t k = entries.size(); k-- > 0;) {
      const Entry& e = entries[k];
      try {
        if (movedAside[k]) {
          Rename(OldFileFor(e.file), e.file);
        } else if (swappedIn[k]) {
          std::error_code ec;
          if (!std::filesystem::remove(e.file, ec) || ec) {
            throw FileError("Could not remove " + e.file.string());
          }
        }
      } catch (const FileError&) {
        stuck = true;
      }
    }
    if (!stuck) {
      removeNew();
      Remove(folder / kReplaceJournal);
      throw ReplaceError(std::string(failure.what()) + "; every file was put back as it was", true);
    }
    std::vector<std::filesystem::path> fresh, asBefore, missing;
    for (const Entry& e : entries) {
      if (HoldsNew(e.file, e)) {
        fresh.push_back(e.file);
      } else if (Exists(e.file) || !e.hadOld) {
        asBefore.push_back(e.file);
      } else {
        missing.push_back(e.file);
      }
    }
    std::string message = std::string(failure.what()) + ", and it could not all be undone: " +
                          "these files are new: " + Names(fresh) +
                          "; these are as before: " + Names(asBefore);
    if (!missing.empty()) {
      message += "; these are missing, their old versions kept beside them as *.old-import: " +
                 Names(missing);
    }
    throw ReplaceError(
        message + ". The next start of pipsim or pipsim-data finishes or undoes the rest.", false);
  }
  // 3. Done: the journal goes first, so a crash from here on leaves only old files to remove.
  SyncFolders(entries, folder);
  Remove(folder / kReplaceJournal);
  for (const Entry& e : entries) Remove(OldFileFor(e.file));
  SyncFolders(entries, folder);
}

std::vector<std::string> FinishInterruptedReplace(const std::filesystem::path& folder) {
  const std::filesystem::path journal = folder / kReplaceJournal;
  if (!Exists(journal)) return RemoveLoose(folder);
  const std::vector<uint8_t> bytes = ReadWholeFile(journal, 1 << 20);
  const std::vector<Entry> entries = ParseJournal(folder, std::string(bytes.begin(), bytes.end()));
  bool forward = true;
  for (const Entry& e : entries) {
    if (!HoldsNew(NewFileFor(e.file), e) && !HoldsNew(e.file, e)) forward = false;
  }
  std::vector<std::string> done;
  if (forward) {
    for (const Entry& e : entries) {
      if (!Exists(NewFileFor(e.file))) continue;  // swapped already
      if (e.hadOld && Exists(e.file) && !Exists(OldFileFor(e.file))) {
        Rename(e.file, OldFileFor(e.file));
      }
      Rename(NewFileFor(e.file), e.file);
    }
    done.push_back("finished an interrupted import of " + std::to_string(entries.size()) +
                   " files in " + folder.string());
  } else {
    for (const Entry& e : entries) {
      if (Exists(OldFileFor(e.file))) {
        Rename(OldFileFor(e.file), e.file);
      } else if (!e.hadOld && HoldsNew(e.file, e)) {
        Remove(e.file);
      }
    }
    done.push_back("undid an interrupted import in " + folder.string() +
                   ": a new file was missing or damaged, so every file is as before it");
  }
  SyncFolders(entries, folder);
  Remove(journal);
  for (const Entry& e : entries) {
    Remove(OldFileFor(e.file));
    Remove(NewFileFor(e.file));
  }
  for (std::string& line : RemoveLoose(folder)) done.push_back(std::move(line));
  SyncFolders(entries, folder);
  return done;
}

}  // namespace pipsim
