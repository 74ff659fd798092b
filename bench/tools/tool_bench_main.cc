// The main of the benchmarks of pipsim-backtest's work: freed memory is kept as the tool keeps it,
// so the figures are the tool's.
#include <benchmark/benchmark.h>

#include "base/memory_tuning.h"

int main(int argc, char** argv) {
  pipsim::KeepFreedMemoryForReuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
