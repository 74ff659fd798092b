#include "stats/random_entries.h"

#include <algorithm>
#include <memory>

#include "market/trade_constants.h"
#include "stats/seeded_random.h"

namespace pipsim::stats {
namespace {

RandomEntryTest Failed(std::string why) {
  RandomEntryTest t;
  t.error = std::move(why);
  return t;
}

}  // namespace

RandomEntryTest TestRandomEntries(const std::vector<Trade>& closedTrades, const PriceHistory& bars,
                                  const TradingUser& account, int firstBar, int lastDrawn,
                                  const RandomEntrySettings& settings) {
  if (account.instrumentIndex < 0 || account.instrumentIndex >= TradeConstants::InstrumentCount()) {
    return Failed("the account's instrument is not in the catalogue");
  }
  if (settings.draws < 1) return Failed("the test needs at least one random draw");
  if (lastDrawn < 0 || static_cast<size_t>(lastDrawn) >= bars.size()) {
    return Failed("the last drawn bar " + std::to_string(lastDrawn) + " is not in the history of " +
                  std::to_string(bars.size()) + " bars");
  }
  std::vector<Trade> trades;
  for (const Trade& t : closedTrades) {
    if (t.exitIndex <= lastDrawn) trades.push_back(t);
  }
  if (trades.empty()) return Failed("no trade has closed on a drawn bar yet");
  int first = std::clamp(firstBar, 0, lastDrawn);
  for (const Trade& t : trades) {
    if (t.entryIndex < 0 || t.exitIndex < t.entryIndex) {
      return Failed("a closed trade ends before it starts");
    }
    first = std::min(first, t.entryIndex);
  }

  const bool paysSpread = account.difficultyIndex == 1;
  // The ledger's trade arithmetic reads the current account's instrument.
  auto scratch = std::make_shared<TradingUser>();
  scratch->instrumentIndex = account.instrumentIndex;
  const CurrentAccount current(std::move(scratch));
  RandomEntryTest test;
  test.trades = static_cast<int>(trades.size());
  test.firstBar = first;
  test.lastDrawn = lastDrawn;
  for (const Trade& t : trades) {
    test.playerProfits.push_back(t.getUPL(t.exitPrice));
    test.playerResult += test.playerProfits.back();
  }

  // Each trade's holding time and the number of bars it may enter at, worked out once; the
  // trades are moved in place from draw to draw.
  std::vector<int> holds;
  std::vector<uint64_t> places;
  for (const Trade& t : trades) {
    holds.push_back(t.exitIndex - t.entryIndex);
    // At least one place: the trade itself lies within first .. lastDrawn.
    places.push_back(static_cast<uint64_t>(lastDrawn - holds.back() - first + 1));
  }
  SeededRandom random(settings.seed);
  test.results.resize(static_cast<size_t>(settings.draws));
  // A draw's entries are drawn first, in the trades' order, and its trades valued after: the
  // bars a trade reads are requested a few trades ahead, because on a long history every random
  // bar is a miss of the caches and waiting for each in turn would make the test's cost per bar
  // grow with the history.
  constexpr size_t kAhead = 48;
  std::vector<int> entries(trades.size());
  for (double& result : test.results) {
    for (size_t k = 0; k < trades.size(); ++k) {
      entries[k] = first + static_cast<int>(random.Below(places[k]));
    }
    double sum = 0;
    for (size_t k = 0; k < trades.size(); ++k) {
      if (k + kAhead < trades.size()) {
        const size_t later = static_cast<size_t>(entries[k + kAhead]);
        __builtin_prefetch(&bars[later][bar::kClose]);
        __builtin_prefetch(&bars[later + static_cast<size_t>(holds[k + kAhead])][bar::kClose]);
      }
      Trade& moved = trades[k];
      const int entry = entries[k];
      const PriceBar& in = bars[static_cast<size_t>(entry)];
      const double spread = paysSpread ? in[bar::kSpread] : 0;
      moved.entryIndex = entry;
      moved.entryPrice = moved.IsSell() ? in[bar::kClose] - spread : in[bar::kClose] + spread;
      sum += moved.getUPL(bars[static_cast<size_t>(entry + holds[k])][bar::kClose]);
    }
    result = sum;
    test.better += result > test.playerResult;
    test.equal += result == test.playerResult;
  }
  test.shareBetter = static_cast<double>(test.better) / static_cast<double>(settings.draws);
  test.histogram = HistogramOf(test.results, settings.bins, test.playerResult);
  return test;
}

}  // namespace pipsim::stats
