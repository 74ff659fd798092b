// Replacing several files together, all or nothing, even across a crash: the price histories an
// import writes for the timeframes of one instrument must never be half new and half old.
//
// Every new file is written whole beside its target first. Only then is a journal written that
// lists them (with each new file's size and checksum); then each target is renamed aside and the
// new file renamed into its place; then the journal and the old files go. Renames take no space,
// so a disk that fills can only stop the first step, when nothing has changed yet. A crash at any
// point is finished on the next run by FinishInterruptedReplace: forward when every new file is
// whole, else back to the old files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace pipsim {

// The journal of a replacement in a data folder; the app finishes one it finds at start.
inline constexpr const char* kReplaceJournal = "pipsim-replace.journal";

struct FileReplacement {
  std::filesystem::path file;  // inside the folder
  std::vector<uint8_t> bytes;
};

// A replacement that failed. `nothingChanged`: every file is as it was (the message says why the
// replacement could not go ahead); otherwise the message names each file and whether it is new
// or as before.
class ReplaceError : public FileError {
 public:
  ReplaceError(const std::string& message, bool nothingChanged)
      : FileError(message), nothingChanged(nothingChanged) {}
  bool nothingChanged;
};

// Replaces every file with its bytes, all or nothing; `folder` holds the journal (the caller
// holds the folder's lock). Throws ReplaceError.
void ReplaceFilesTogether(const std::filesystem::path& folder,
                          const std::vector<FileReplacement>& files);

// Finishes a replacement that a crash interrupted in `folder` (forward when every new file is
// whole, else back), and removes new files of one that never wrote its journal. Returns one line
// per thing done, for the log; empty when there was nothing to do. Throws FileError when the
// folder cannot be put in order (the journal is then kept for the next try).
std::vector<std::string> FinishInterruptedReplace(const std::filesystem::path& folder);

// The names beside a target: the new file before it takes the target's place, and the old file
// while the new one does.
std::filesystem::path NewFileFor(const std::filesystem::path& file);
std::filesystem::path OldFileFor(const std::filesystem::path& file);

// Test hook: called before each rename of a replacement; the rename fails (as a disk error would)
// when it returns true.
void SetRenameFaultHook(std::function<bool(const std::filesystem::path& from)> hook);

}  // namespace pipsim
