// One cold open of a price history, for scripts/history_cold_open.sh: reads FILE.bin with the
// app's loader and prints "<milliseconds> <peak resident KB> <bars>". The peak is the process's
// whole high-water mark (getrusage), so it holds the loader's one copy and nothing else.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/log.h"
#include "market/data_loader.h"

int main(int argc, char** argv) {
  using namespace pipsim;
  if (argc != 3) {
    std::fprintf(stderr, "usage: history_open FOLDER RESOURCE-NAME\n");
    return 2;
  }
  Log::SetEcho(false);
  DataLoader::SetResourceDirectories({argv[1]});
  const auto start = std::chrono::steady_clock::now();
  const PriceHistory bars = DataLoader::ReadUncompressedBinary(argv[2]);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld %zu\n", ms, usage.ru_maxrss, bars.size());
  return 0;
}
