// Writes the fuzzer's seed corpus: small valid save files of both kinds, covering every record
// type our graphs use (class records with and without metadata, strings shared and not, object and
// double arrays, null runs, absent members).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "persistence/save_graph.h"

namespace {

void Write(const std::filesystem::path& folder, const std::string& name,
           const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// With true, both sides use Bollinger Bands records; with false, the entry is RSI, the exit stays
// an empty optional and the exit name is "Stop/TP", so the two calls give a present and an absent
// exit member.
pipsim::SavedAutoTrader Bands(bool withExit) {
  pipsim::SavedIndicator entry;
  entry.indicatorType = withExit ? "Bollinger Bands" : "RSI";
  entry.mvgType = "simple";
  entry.mvgPeriod = 150;
  entry.bollingerBandStd = 2.5f;
  entry.RSIPeriod = 14;
  std::optional<pipsim::SavedIndicator> exit;
  if (withExit) exit = entry;
  return pipsim::SavedAutoTrader(entry, exit, entry.indicatorType,
                                 withExit ? entry.indicatorType : "Stop/TP", {1, 0}, {50, 20});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  using pipsim::TradingUser;

  auto fresh = std::make_shared<TradingUser>(5, 10000, 1, 2);
  Write(folder, "fresh_account.gd", pipsim::EncodeSavedUsers({fresh}));
  Write(folder, "no_accounts.gd", pipsim::EncodeSavedUsers({}));

  auto traded = std::make_shared<TradingUser>(0, 5000, 0, 3);
  // Odd i gives a closed buy with an exit price, even i an open sell with exit 0. So i = 1 and 3
  // are closed at 60011 and 60013 and add 5001 and 5003 to the equity curve, while 0, 2 and 4 stay
  // open.
  for (int i = 0; i < 5; ++i) {
    pipsim::Trade t;
    t.entryPrice = 60000 + i;
    t.entryIndex = i;
    t.exitPrice = i % 2 ? 60010 + i : 0;
    t.direction = i % 2 ? 1.f : -1.f;
    (i % 2 ? traded->tradeController.closedTrades : traded->tradeController.openTrades)
        .push_back(t);
    if (i % 2) traded->tradeController.equityCurve.push_back(5000 + i);
  }
  traded->tradeController.currentPrice = pipsim::PriceBar{1, 2, 0.5, 1.5, 0.01, 9, 1.6e9};
  auto& records = traded->savedIndicators.emplace();
  // One filled record and one default-constructed record go into the same list, so both forms of
  // the type are written side by side.
  records.push_back(Bands(true).entryIndicator);
  records.emplace_back();
  traded->autoTrader = std::make_shared<pipsim::SavedAutoTrader>(Bands(true));
  auto second = std::make_shared<TradingUser>(5, 1000, 0, 2);
  // Both accounts hold the same object, not equal copies, so the encoder is given a graph in which
  // two owners point at one auto-trader.
  second->autoTrader = traded->autoTrader;
  // The list is present but has no elements, which is a different case from an absent list.
  second->savedIndicators.emplace();
  Write(folder, "traded_accounts.gd", pipsim::EncodeSavedUsers({traded, second, fresh}));

  Write(folder, "auto_traders.gd",
        pipsim::EncodeAutoTraders({std::make_shared<pipsim::SavedAutoTrader>(Bands(true)),
                                   std::make_shared<pipsim::SavedAutoTrader>(Bands(false))}));
  Write(folder, "auto_traders_empty.gd", pipsim::EncodeAutoTraders({}));
  return 0;
}
