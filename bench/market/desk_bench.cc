// What the desk's rules add to a live step: resting pending orders that no bar reaches and open
// trades whose stops trail the closes, against the same replay without them. Each iteration plays
// a 100,000-bar history at the top speed (100 live steps a call) on a fresh account.
//   build/bin/bench_desk
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

#include "base/log.h"
#include "market/live_feed.h"
#include "market/order_ticket.h"
#include "market/trade_management.h"
#include "market/trading_user.h"

namespace pipsim {
namespace {

constexpr int kBars = 100000;
constexpr int kStart = 1000;

const PriceHistory& Bars() {
  static const PriceHistory bars = [] {
    PriceHistory b(kBars);
    for (size_t i = 0; i < b.size(); ++i) {
      const double c = 1.1 + 0.005 * std::sin(static_cast<double>(i) / 300.0);
      b[i] = {c, c + 0.0006, c - 0.0006, c, 0.0002, 10, 1.6e9 + 900.0 * static_cast<double>(i)};
    }
    return b;
  }();
  return bars;
}

// A fresh account at the start with `pending` orders resting far from the market (half buy
// limits below, half sell limits above) and `open` buys, trailing 2,000 pips behind the closes
// when `trailing`.
std::shared_ptr<TradingUser> Account(int pending, int open, bool trailing) {
  auto user = std::make_shared<TradingUser>(5, 1000000.0f, 1, 0);
  TradingUser::currentUser = user;
  user->tradeController.currentPrice = Bars()[kStart];
  const MarketQuote quote = MarketQuote::At(Bars(), kStart - 1);
  for (int i = 0; i < open; ++i) {
    OrderRequest r;
    r.size = OrderSize::Lots(0.01);
    r.trailingPips = trailing ? 2000 : 0;
    if (!OrderTicket::Send(*user, r, quote).ok()) return nullptr;
  }
  for (int i = 0; i < pending; ++i) {
    OrderRequest r;
    r.direction = i % 2 == 0 ? 1 : -1;
    r.type = OrderType::kLimit;
    r.price = i % 2 == 0 ? 0.9 : 1.3;
    r.size = OrderSize::Lots(0.01);
    r.stopLoss = Level::Pips(50);
    if (!OrderTicket::Send(*user, r, quote).ok()) return nullptr;
  }
  return user;
}

void BM_LiveStepWithTheDesk(benchmark::State& state) {
  Log::SetEcho(false);
  const int pending = static_cast<int>(state.range(0));
  const int open = static_cast<int>(state.range(1));
  const bool trailing = state.range(2) != 0;
  int steps = 0;
  // Kept across iterations so that the last one's history and account are freed untimed.
  std::shared_ptr<TradingUser> user;
  std::optional<DataHolder> holder;
  for (auto _ : state) {
    state.PauseTiming();
    holder.reset();
    user = Account(pending, open, trailing);
    if (!user) {
      state.SkipWithError("the account could not place its orders");
      return;
    }
    holder.emplace(Bars(), kStart, kStart);
    state.ResumeTiming();
    while (LiveFeed::Advance(*holder, *user, 100, {}, false).stepped) {
    }
    steps = holder->currentDataPoint - kStart;
    benchmark::DoNotOptimize(user->accountEquity);
    if (user->tradeController.pendingOrders.size() != static_cast<size_t>(pending) ||
        user->tradeController.openTrades.size() != static_cast<size_t>(open)) {
      state.SkipWithError("an order filled or a trade closed");
      return;
    }
  }
  state.counters["bars"] = steps;
  state.counters["per_bar"] =
      benchmark::Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// {pending orders, open trades, trailing}: the floor with neither, resting orders, open trades
// without and with trailing stops (the cost of trailing is the difference), and both.
BENCHMARK(BM_LiveStepWithTheDesk)
    ->Args({0, 0, 0})
    ->Args({10, 0, 0})
    ->Args({100, 0, 0})
    ->Args({0, 10, 0})
    ->Args({0, 10, 1})
    ->Args({10, 10, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pipsim

BENCHMARK_MAIN();
