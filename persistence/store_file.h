// What the two stores share: replacing a store file atomically, and moving aside a store file that
// could not be read, so that no later save can overwrite what the player might still recover.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/folder_lock.h"

namespace pipsim {

// The largest store file written or read: about a million trades. A larger file is refused
// unread, and a list that would make one is not written.
inline constexpr uint64_t kMaxStoreFileBytes = uint64_t{128} << 20;

// One writer per data folder: this process writes a folder only while it holds the folder's lock
// (base/folder_lock.h), taken once, when the folder is chosen, and kept for the life of the
// process. Takes the lock on `folder` (creating the folder if needed), keeping it when this
// process holds it already and giving up a lock on any other folder. Returns "" when it is held,
// else why not, in words ("... is in use by another copy of pipsim ...").
std::string HoldDataFolder(const std::filesystem::path& folder);
// "" when this process holds the lock of `folder`; else why it may not write there.
std::string WhyReadOnly(const std::filesystem::path& folder);

// Reads a whole store file. FileError when it is not a regular file, is larger than any save file
// can be, or cannot be read. What was read is remembered as what the file holds (see
// WriteOwnStoreFile).
std::vector<uint8_t> ReadStoreFile(const std::filesystem::path& file);
// The file was looked for and is not there: a file found there later was put there by another
// program.
void NoteStoreFileAbsent(const std::filesystem::path& file);
// Whether nothing at all is at `file` (not even a link that leads nowhere).
bool NothingAt(const std::filesystem::path& file);

// Writes a store file atomically (FileError on failure, the previous file intact). Refuses bytes
// over kMaxStoreFileBytes, and a file that could not be read and could not be moved aside either.
void WriteStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);
// The stores' own writes: WriteStoreFile, in a folder this process holds (FileError saying why
// not otherwise, and nothing opened for writing). A file that this process read or wrote and that
// no longer holds those bytes (another program copied another list over it, a sync tool or a
// restore replaced it) is not overwritten: it is moved to "<file>.replaced-<UTC time>" first and
// a store notice says so. When it cannot be moved, FileError says so and nothing is written.
void WriteOwnStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// What the player should read about the store files that is not an error of the action at hand
// (a file that was replaced and kept aside, a file beside the stores that was damaged): each is a
// sentence or two, taken once, oldest first. The screens show them.
void PostStoreNotice(const std::string& text);
std::vector<std::string> TakeStoreNotices();

// A store file that could not be read, set aside so that no save can overwrite what the player
// might still recover.
struct SetAside {
  std::filesystem::path movedTo;  // where the file now is; empty when it stayed in place
  std::string whyNotMoved;        // why it stayed in place ("" when moved)
  // It stayed in place before in this run and nothing has read or moved it since: the player
  // was told then, and is not told again at every read.
  bool leftInPlaceBefore = false;
};
// Moves `file` to "<file>.damaged-<UTC time>" (with a counter suffix if that name is taken).
// When the move fails, or the folder is not this process's to write, the file stays where it is
// and WriteStoreFile refuses it until it is read or moved successfully (ForgetUnmovable).
SetAside SetAsideDamagedStoreFile(const std::filesystem::path& file);

// What the player reads when a store file could not be read: "Your <what> could not be read
// (<reason>). <kept>" followed by where the file is now. `kept` says what came back or stayed
// ("2 of 3 accounts were recovered and saved again."). Throws DamagedSaveFile when the file was
// moved aside, else FileError (the file stays in place and is not overwritten).
[[noreturn]] void ThrowDamaged(const std::string& what, const std::string& reason,
                               const std::string& kept, const SetAside& aside);

// "no account", "1 account", "3 accounts".
std::string CountOf(size_t n, const std::string& one, const std::string& many);
// What became of the records of a damaged file: "The 3 accounts open in this copy of pipsim are
// kept" (a list already in memory, `held` of them), or "2 of 3 accounts were recovered" (`listed`,
// the count the file's list gives, when it could be read), or "No account could be recovered".
std::string KeptText(size_t held, const std::string& one, const std::string& many);
std::string RecoveredText(size_t recovered, std::optional<int32_t> listed, const std::string& one,
                          const std::string& many);

// `file` was read or moved after all: saving to it is allowed again.
void ForgetUnmovable(const std::filesystem::path& file);
// Nothing is remembered of what `file` held: as at the start of a run.
void ForgetStoreFile(const std::filesystem::path& file);

// The name a damaged file is moved to at this moment: "<file>.damaged-<UTC time>", with "-2",
// "-3", ... when that is taken. `mark` "replaced" gives the name of a replaced file.
std::filesystem::path DamagedFileName(const std::filesystem::path& file,
                                      const std::string& mark = "damaged");

// Test hook: when set and it returns true, moving `file` aside fails as a disk error would.
void SetMoveAsideFaultHook(std::function<bool(const std::filesystem::path& file)> hook);

}  // namespace pipsim
