// The error a save file's reader and writer throw: a message the player can read, naming the file,
// what was wrong and where.
#pragma once

#include <cstddef>
#include <string>

#include "base/atomic_file.h"

namespace pipsim {

// A save file holds something that cannot be read back as our accounts or auto-traders. The
// message reads "savedUsers.gd: <what was wrong> at byte <offset>".
class SaveFileError : public FileError {
 public:
  SaveFileError(const std::string& source, const std::string& what, size_t offset)
      : FileError(source + ": " + what + " at byte " + std::to_string(offset)),
        what_(what),
        offset_(offset) {}

  // What was wrong, without the file name and offset.
  const std::string& Reason() const { return what_; }
  size_t Offset() const { return offset_; }

 private:
  std::string what_;
  size_t offset_;
};

}  // namespace pipsim
