// The trading screen's frame with thousands of open trades drawn on the chart: milliseconds per
// frame through the real app, headless (the screen's own work and the draw list) and rendered
// off-screen with the software renderer, against the same screen with no trades.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/log.h"
#include "market/trade.h"
#include "market/trading_user.h"
#include "tools/drive/driver.h"

namespace pipsim {
namespace {

namespace fs = std::filesystem;

void BM_TradingFrameWithOpenTrades(benchmark::State& state) {
  Log::SetEcho(false);
  const int trades = static_cast<int>(state.range(0));
  const bool rendered = state.range(1) != 0;
  const fs::path folder =
      fs::temp_directory_path() / ("pipsim-bench-trades-" + std::to_string(getpid()));
  fs::remove_all(folder);
  std::ostringstream out, err;
  drive::DriverOptions options;
  options.dataFolder = folder;
  options.resourcesFolder = PIPSIM_RESOURCE_DIR;
  options.headless = !rendered;
  drive::Driver driver(options, out, err);
  const int opened =
      driver.Run(drive::ParseScript("click \"New Game\"\n"
                                    "choose \"Select Initial Deposit\" \"$1000000\"\n"
                                    "choose \"Select Instrument\" \"EURUSD\"\n"
                                    "choose \"Select Time Frame\" \"1 hour\"\n"
                                    "click \"Start Trading!\"\n"
                                    "choose \"Leverage\" \"400:1\"\n"
                                    "choose \"Options\" \"Show Trades\"\n"
                                    "frames 2\n"));
  if (opened != 0 || !TradingUser::currentUser) {
    state.SkipWithError(("the trading screen did not open: " + err.str()).c_str());
    return;
  }
  TradingUser& user = *TradingUser::currentUser;
  const int live = user.liveIndex > 0 ? user.liveIndex : 1300;
  const double price =
      user.tradeController.currentPrice ? (*user.tradeController.currentPrice)[bar::kClose] : 1.1;
  // Spread over the visible bars, as a player buying every bar or so would stack them. The
  // margin allows a few dozen full-size orders, so these share the margin of one (a margin call
  // would close them at the first frame).
  for (int i = 0; i < trades; ++i) {
    Trade& t = user.tradeController.openTrades.emplace_back(live - 1 - i % 200, price, 1.0f);
    t.usedMargin /= trades;
  }
  const drive::Script frame = drive::ParseScript("frames 1\n");
  for (auto _ : state) {
    if (driver.Run(frame) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  state.counters["open_trades"] = static_cast<double>(user.tradeController.openTrades.size());
  fs::remove_all(folder);
}
BENCHMARK(BM_TradingFrameWithOpenTrades)
    ->ArgsProduct({{0, 2000, 5000}, {0, 1}})
    ->ArgNames({"trades", "rendered"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pipsim
BENCHMARK_MAIN();
