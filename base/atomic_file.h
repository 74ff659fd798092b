// Replacing a file so that a crash, a full disk or any failed step leaves the previous file whole:
// the bytes go to a temporary file in the same folder, which is flushed to disk and then renamed
// over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pipsim {

// A file operation failed; the message names the file and says what went wrong.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps of an atomic replace, in order. A fault hook may fail any of them.
enum class WriteStep { kOpen, kWrite, kFlush, kRename };

// Writes `bytes` to `path` atomically. Throws FileError on failure; the previous file (if any)
// is then unchanged and no temporary file is left behind.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Reads a whole file. Throws FileError naming the file when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Test hook: when set, it is called before each step of every atomic write and the step fails
// (as a disk error would) when it returns true.
using WriteFaultHook = std::function<bool(WriteStep step, const std::filesystem::path& target)>;
void SetWriteFaultHook(WriteFaultHook hook);

}  // namespace pipsim
