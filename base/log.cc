#include "base/log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace pipsim {
namespace {

struct LogState {
  std::mutex mutex;
  std::deque<std::string> lines;
  bool echo = true;
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

void Log::Write(std::string_view line) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.emplace_back(line);
  if (s.lines.size() > kMaxKeptLines) s.lines.pop_front();
  if (s.echo) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

std::vector<std::string> Log::Lines() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  return {s.lines.begin(), s.lines.end()};
}

std::vector<std::string> Log::Tail(size_t count) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  size_t n = std::min(count, s.lines.size());
  return {s.lines.end() - static_cast<std::ptrdiff_t>(n), s.lines.end()};
}

bool Log::Contains(std::string_view line) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  return std::find(s.lines.begin(), s.lines.end(), line) != s.lines.end();
}

void Log::SetEcho(bool toStderr) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = toStderr;
}

void Log::Clear() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
}

}  // namespace pipsim
