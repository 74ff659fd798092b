// What the two stores share: replacing a store file atomically, and moving aside a store file that
// could not be read, so that no later save can overwrite what the player might still recover.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pipsim {

// Reads a whole store file. FileError when it is not a regular file, is larger than any save file
// can be, or cannot be read.
std::vector<uint8_t> ReadStoreFile(const std::filesystem::path& file);

// Writes a store file atomically (FileError on failure, the previous file intact). Refuses a
// file that could not be read and could not be moved aside either.
void WriteStoreFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// A store file could not be read for `reason`. Moves it to "<file>.damaged-<UTC time>" (with a
// counter suffix if that name is taken) and throws DamagedSaveFile:
// "Your <what> could not be read (<reason>). The damaged file was kept as <moved path>."
// When even the move fails, throws FileError, and WriteStoreFile refuses `file` until it is read
// or moved successfully (ForgetUnmovable).
[[noreturn]] void ReportDamagedStoreFile(const std::filesystem::path& file,
                                         const std::string& reason, const std::string& what);

// `file` was read or moved after all: saving to it is allowed again.
void ForgetUnmovable(const std::filesystem::path& file);

// The name a damaged file is moved to at this moment.
std::filesystem::path DamagedFileName(const std::filesystem::path& file);

// Test hook: when set and it returns true, moving `file` aside fails as a disk error would.
void SetMoveAsideFaultHook(std::function<bool(const std::filesystem::path& file)> hook);

}  // namespace pipsim
