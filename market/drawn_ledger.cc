#include "market/drawn_ledger.h"

#include <algorithm>

namespace pipsim {

DrawnLedger::DrawnLedger(const TradeController& ledger, double accountEquity, int lastDrawn)
    : ledger_(&ledger), balance_(accountEquity) {
  const auto later = [lastDrawn](int index) { return index > lastDrawn; };
  // Every close is made at the bar the feed stands on or at the one before it, so closes made
  // past the last drawn bar sit at the end of the list, behind at most closes made at that bar.
  size_t firstRecent = ledger.closedTrades.size();
  while (firstRecent > 0 && ledger.closedTrades[firstRecent - 1].exitIndex >= lastDrawn) {
    --firstRecent;
  }
  bool hidden = std::any_of(ledger.openTrades.begin(), ledger.openTrades.end(),
                            [&](const Trade& t) { return later(t.entryIndex); });
  for (size_t i = firstRecent; i < ledger.closedTrades.size() && !hidden; ++i) {
    // An order against a trade the auto-trader opened on the live bar closes it at the bar
    // before: a trade that began past the last drawn bar is not shown, however it ended.
    hidden = later(ledger.closedTrades[i].exitIndex) || later(ledger.closedTrades[i].entryIndex);
  }
  if (!hidden) return;

  TradeController& shown = shown_.emplace();
  shown.currentPrice = ledger.currentPrice;
  shown.closedTrades.assign(ledger.closedTrades.begin(),
                            ledger.closedTrades.begin() + static_cast<long>(firstRecent));
  shown.equityCurve.assign(ledger.equityCurve.begin(),
                           ledger.equityCurve.begin() +
                               static_cast<long>(std::min(firstRecent, ledger.equityCurve.size())));
  shown.closeReasons.assign(
      ledger.closeReasons.begin(),
      ledger.closeReasons.begin() +
          static_cast<long>(std::min(firstRecent, ledger.closeReasons.size())));
  for (size_t i = firstRecent; i < ledger.closedTrades.size(); ++i) {
    const Trade& t = ledger.closedTrades[i];
    if (!later(t.exitIndex) && !later(t.entryIndex)) {
      shown.closedTrades.push_back(t);
      if (i < ledger.equityCurve.size()) shown.equityCurve.push_back(ledger.equityCurve[i]);
      shown.closeReasons.resize(shown.closedTrades.size() - 1, CloseReason::kUnknown);
      shown.closeReasons.push_back(ledger.ReasonOf(i));
      continue;
    }
    // What the close booked, by the formula that booked it.
    balance_ -= t.getUPL(t.exitPrice);
    if (later(t.entryIndex)) continue;
    Trade stillOpen = t;
    stillOpen.exitIndex = 0;
    stillOpen.exitPrice = 0;
    shown.openTrades.push_back(stillOpen);
  }
  for (const Trade& t : ledger.openTrades) {
    if (!later(t.entryIndex)) shown.openTrades.push_back(t);
  }
  // Oldest first, as the ledger keeps them: an order against "the newest open trade" and the
  // labels of the most recent trades read them in that order.
  std::stable_sort(shown.openTrades.begin(), shown.openTrades.end(),
                   [](const Trade& a, const Trade& b) { return a.entryIndex < b.entryIndex; });
}

double DrawnLedger::usedMargin() const {
  double sum = 0;
  for (const Trade& t : trades().openTrades) sum += t.usedMargin;
  return sum;
}

}  // namespace pipsim
