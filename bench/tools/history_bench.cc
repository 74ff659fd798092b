// Generating the built-in history and importing real bars: seconds per run and bars per second.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "base/log.h"
#include "tools/data/csv_bars.h"
#include "tools/data/history_generator.h"
#include "tools/data/history_import.h"
#include "tools/data/instrument_profiles.h"

namespace pipsim {
namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const std::string& name) {
  fs::path folder =
      fs::temp_directory_path() / ("pipsim-bench-tools-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  return folder;
}

void SetRates(benchmark::State& state, size_t barsPerIteration) {
  state.counters["bars"] = static_cast<double>(barsPerIteration);
  state.counters["bars_per_second"] = benchmark::Counter(
      static_cast<double>(barsPerIteration) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// What `pipsim-data generate` does: all twelve instruments side by side, sixty files written.
void BM_GenerateAllSixtyResources(benchmark::State& state) {
  Log::SetEcho(false);
  const fs::path folder = ScratchFolder("generate");
  size_t bars = 0;
  for (auto _ : state) {
    const std::vector<fs::path> written = WriteGeneratedHistory(folder, kDefaultHistorySeed);
    bars = 0;
    for (const fs::path& file : written) bars += fs::file_size(file) / 32;
  }
  SetRates(state, bars);
  fs::remove_all(folder);
}
BENCHMARK(BM_GenerateAllSixtyResources)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model alone, one instrument after another on one thread, nothing written.
void BM_GenerateAllInstrumentsOneThread(benchmark::State& state) {
  size_t bars = 0;
  for (auto _ : state) {
    bars = 0;
    for (int i = 0; i < kInstrumentCount; ++i) {
      const InstrumentHistory history = GenerateInstrumentHistory(i);
      for (const PriceHistory& h : history) bars += h.size();
      benchmark::DoNotOptimize(history.data());
    }
  }
  SetRates(state, bars);
}
BENCHMARK(BM_GenerateAllInstrumentsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest real 15-minute file, or empty when the real bars are not at hand.
fs::path LargestReal15MinuteFile() {
  const fs::path real = fs::path(PIPSIM_SHARED_DATA_DIR) / "real";
  fs::path largest;
  std::error_code error;
  if (!fs::exists(real, error)) return largest;
  for (const auto& entry : fs::recursive_directory_iterator(real)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 8 || name.substr(name.size() - 8) != "_M15.csv") continue;
    if (largest.empty() || fs::file_size(entry.path()) > fs::file_size(largest)) {
      largest = entry.path();
    }
  }
  return largest;
}

// The whole import: read, check, build five timeframes and write them.
void BM_ImportLargestReal15MinuteFile(benchmark::State& state) {
  Log::SetEcho(false);
  const fs::path file = LargestReal15MinuteFile();
  if (file.empty()) {
    state.SkipWithError("no real 15-minute files (the shared data folder is absent)");
    return;
  }
  const fs::path folder = ScratchFolder("import");
  ImportRequest request;
  request.symbol = file.filename().string().substr(0, 6);
  request.files = {file};
  request.dataFolder = folder;
  size_t bars = 0;
  for (auto _ : state) {
    std::vector<std::string> report;
    ImportHistory(request, report);
    benchmark::DoNotOptimize(report.data());
  }
  {
    const std::vector<uint8_t> bytes = ReadWholeFile(file);
    const int instrument = *InstrumentIndexOf(request.symbol);
    bars = ReadCsvBars(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       file.string(), ReadOptionsFor(instrument, 0, false, std::nullopt))
               .bars.size();
  }
  SetRates(state, bars);
  state.SetLabel(file.filename().string());
  state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(file)) *
                          static_cast<int64_t>(state.iterations()));
  fs::remove_all(folder);
}
BENCHMARK(BM_ImportLargestReal15MinuteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parsing alone, from memory.
void BM_ParseLargestReal15MinuteFile(benchmark::State& state) {
  const fs::path file = LargestReal15MinuteFile();
  if (file.empty()) {
    state.SkipWithError("no real 15-minute files (the shared data folder is absent)");
    return;
  }
  const std::vector<uint8_t> bytes = ReadWholeFile(file);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const CsvReadOptions options = ReadOptionsFor(
      *InstrumentIndexOf(file.filename().string().substr(0, 6)), 0, false, std::nullopt);
  size_t bars = 0;
  for (auto _ : state) {
    const CsvBars read = ReadCsvBars(text, file.string(), options);
    bars = read.bars.size();
    benchmark::DoNotOptimize(read.bars.data());
  }
  SetRates(state, bars);
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) *
                          static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseLargestReal15MinuteFile)->Unit(benchmark::kMillisecond);

// The floor the import is compared with: reading the file's bytes.
void BM_ReadLargestReal15MinuteFileBytes(benchmark::State& state) {
  const fs::path file = LargestReal15MinuteFile();
  if (file.empty()) {
    state.SkipWithError("no real 15-minute files (the shared data folder is absent)");
    return;
  }
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadWholeFile(file);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(file)) *
                          static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadLargestReal15MinuteFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pipsim

BENCHMARK_MAIN();
