// The diagnostic log: short plain lines, written to stderr and kept in memory so that tests and the
// driver can read what happened. Lines carry no level and no behaviour.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pipsim {

class Log {
 public:
  static void Write(std::string_view line);

  // The most recent lines, oldest first (at most kMaxKeptLines).
  static std::vector<std::string> Lines();
  // The last `count` lines, oldest first.
  static std::vector<std::string> Tail(size_t count);
  // True if any kept line equals `line` exactly.
  static bool Contains(std::string_view line);

  static void SetEcho(bool toStderr);
  static void Clear();

  static constexpr size_t kMaxKeptLines = 4096;
};

}  // namespace pipsim
