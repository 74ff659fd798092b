#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>

namespace pipsim {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

bool Injected(WriteStep step, const std::filesystem::path& target) {
  std::lock_guard lock(HookMutex());
  return Hook() && Hook()(step, target);
}

std::string Describe(int error) {
  return std::strerror(error);
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1)) + "-" +
                       std::to_string(device() % 100000);
  std::filesystem::path temporary = path;
  temporary += suffix;
  return temporary;
}

}  // namespace

void SetWriteFaultHook(WriteFaultHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const std::filesystem::path temporary = TemporaryPathFor(path);
  const std::string name = path.string();

  if (Injected(WriteStep::kOpen, path)) {
    throw FileError("Could not save " + name + ": the file could not be created");
  }
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw FileError("Could not save " + name + ": " + Describe(errno));
  }
  auto failAndClean = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw FileError("Could not save " + name + ": " + why);
  };

  if (Injected(WriteStep::kWrite, path)) failAndClean("no space left on device");
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failAndClean(Describe(errno));
    }
    written += static_cast<size_t>(n);
  }
  if (Injected(WriteStep::kFlush, path)) failAndClean("the data could not be flushed to disk");
  if (::fsync(fd) != 0) failAndClean(Describe(errno));
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw FileError("Could not save " + name + ": " + Describe(error));
  }
  if (Injected(WriteStep::kRename, path)) {
    ::unlink(temporary.c_str());
    throw FileError("Could not save " + name + ": the file could not be replaced");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw FileError("Could not save " + name + ": " + Describe(error));
  }
  // Make the rename itself durable.
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw FileError("Could not open " + path.string() + ": it is not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Could not open " + path.string());
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw FileError("Could not read " + path.string());
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw FileError("Could not read " + path.string());
  }
  return bytes;
}

}  // namespace pipsim
