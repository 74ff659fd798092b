// Loading price history and feeding bars to a busy ledger.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "base/log.h"
#include "market/data_holder.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"

namespace pipsim {
namespace {

constexpr int kBitcoin = 0;
constexpr int kFifteenMinutes = 0;

// The largest resource: the built one when the build has generated it, else a synthetic one of the
// same size (140,000 bars) in a temporary folder.
std::filesystem::path ResourceFolder() {
  static std::filesystem::path folder = [] {
    std::filesystem::path built = PIPSIM_RESOURCE_DIR;
    if (std::filesystem::exists(built / TradeConstants::ResourceName(kBitcoin, kFifteenMinutes))) {
      return built;
    }
    std::filesystem::path temp = std::filesystem::temp_directory_path() / "pipsim-bench-market";
    std::filesystem::create_directories(temp / "Data/alldata");
    PriceHistory bars(140000);
    for (size_t i = 0; i < bars.size(); ++i) {
      double c = 60000 + static_cast<double>(i % 977);
      bars[i] = {c, c + 50, c - 50, c + 10, 25, 100, 1.6e9 + 900.0 * static_cast<double>(i)};
    }
    WriteFileAtomically(temp / TradeConstants::ResourceName(kBitcoin, kFifteenMinutes),
                        DataLoader::Encode(bars));
    return temp;
  }();
  return folder;
}

void BM_LoadLargestHistoryIntoDataHolder(benchmark::State& state) {
  Log::SetEcho(false);
  DataLoader::SetResourceDirectories({ResourceFolder()});
  TradingUser::currentUser = std::make_shared<TradingUser>(kBitcoin, 5000, 0, kFifteenMinutes);
  size_t bars = 0;
  for (auto _ : state) {
    DataHolder holder;
    bars = holder.dataPoints.size();
    benchmark::DoNotOptimize(holder.closeData.data());
  }
  state.counters["bars"] = static_cast<double>(bars);
  state.counters["bars_per_second"] =
      benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadLargestHistoryIntoDataHolder)->Unit(benchmark::kMillisecond);

// The floor the loader is compared with: reading the same file's bytes into memory.
void BM_ReadLargestHistoryBytes(benchmark::State& state) {
  std::filesystem::path file =
      ResourceFolder() / TradeConstants::ResourceName(kBitcoin, kFifteenMinutes);
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> data = ReadWholeFile(file);
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  state.counters["bars_per_second"] =
      benchmark::Counter(static_cast<double>(bytes / DataLoader::kRecordSize) *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadLargestHistoryBytes)->Unit(benchmark::kMillisecond);

// One live step of a ledger holding 100 open trades whose levels the bars never reach.
void BM_UpdateNewPriceWithHundredOpenTrades(benchmark::State& state) {
  Log::SetEcho(false);
  auto user = std::make_shared<TradingUser>(5, 1000000, 0, 2);
  TradingUser::currentUser = user;
  user->stopLoss = 500;
  user->takeProfit = 500;
  for (int i = 0; i < 100; ++i) user->tradeController.Buy(i, 1.1);
  PriceHistory bars(1024);
  for (size_t i = 0; i < bars.size(); ++i) {
    double c = 1.1 + static_cast<double>(i % 17) * 1e-5;
    bars[i] = {c, c + 1e-4, c - 1e-4, c, 1e-4, 0, static_cast<double>(i)};
  }
  int index = 0;
  for (auto _ : state) {
    user->tradeController.UpdateNewPrice(index, bars[static_cast<size_t>(index) & 1023]);
    ++index;
  }
  if (user->tradeController.openTrades.size() != 100) state.SkipWithError("a trade was closed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateNewPriceWithHundredOpenTrades);

}  // namespace
}  // namespace pipsim

BENCHMARK_MAIN();
