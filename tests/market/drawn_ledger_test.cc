#include "market/drawn_ledger.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "market_fixture.h"

namespace pipsim {
namespace {

using DrawnLedgerTest = testing::MarketTest;

// The ledger at live bar 101 (the chart drawn to 100) after the orders of each case; what the
// player may see of it.
TEST_F(DrawnLedgerTest, WhatTheFeedDidPastTheLastDrawnBarStaysOutOfSight) {
  constexpr int kDrawn = 100, kLive = 101;
  struct Case {
    const char* name;
    // The orders, made in this order on a fresh ledger: {bar, price, +1 buy / -1 sell}.
    std::vector<std::tuple<int, double, int>> orders;
    size_t shownOpen, shownClosed;
    std::vector<size_t> hiddenCloses;  // closed trades the chart has not drawn the close of
  } cases[] = {
      {"nothing past the bar", {{90, 1.10, 1}, {95, 1.11, -1}, {kDrawn, 1.12, 1}}, 1, 1, {}},
      {"a close on the live bar shows open", {{90, 1.10, 1}, {kLive, 1.12, -1}}, 1, 0, {0}},
      {"an entry on the live bar is not shown", {{kLive, 1.12, 1}}, 0, 0, {}},
      // The player's order at the last drawn bar against the auto-trader's trade of the live bar.
      {"a trade begun on the live bar, closed before it",
       {{kLive, 1.12, 1}, {kDrawn, 1.11, -1}},
       0,
       0,
       {0}},
      // A close at the live bar, then the player's own close of another trade at the drawn bar.
      {"a close at the drawn bar after one at the live bar",
       {{80, 1.10, -1}, {90, 1.10, -1}, {kLive, 1.11, 1}, {kDrawn, 1.09, 1}},
       1,
       1,
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingUser& user = Account(5, 10000, 0, 2);  // EURUSD, 1:1: 1 pip is $1 on $10,000
    TradeController& ledger = user.tradeController;
    for (const auto& [bar, price, direction] : c.orders) {
      direction > 0 ? ledger.Buy(bar, price) : ledger.Sell(bar, price);
    }
    const DrawnLedger drawn(ledger, user.accountEquity, kDrawn);
    const TradeController& shown = drawn.trades();
    EXPECT_EQ(drawn.hidesAnything(),
              !c.hiddenCloses.empty() || shown.openTrades.size() != ledger.openTrades.size());
    ASSERT_EQ(shown.openTrades.size(), c.shownOpen);
    ASSERT_EQ(shown.closedTrades.size(), c.shownClosed);
    for (const Trade& t : shown.openTrades) {
      EXPECT_LE(t.entryIndex, kDrawn);
      EXPECT_EQ(t.exitIndex, 0);
    }
    for (const Trade& t : shown.closedTrades) EXPECT_LE(t.exitIndex, kDrawn);
    EXPECT_EQ(shown.equityCurve.size(), shown.closedTrades.size());
    double hiddenProfit = 0;
    for (size_t i : c.hiddenCloses) {
      const Trade& t = ledger.closedTrades.at(i);
      hiddenProfit += t.getUPL(t.exitPrice);
    }
    EXPECT_NEAR(drawn.balance(), user.accountEquity - hiddenProfit, 1e-9);
    double margin = 0;
    for (const Trade& t : shown.openTrades) margin += t.usedMargin;
    EXPECT_DOUBLE_EQ(drawn.usedMargin(), margin);
    // Once the live bar is drawn, everything shows, without a copy.
    const DrawnLedger later(ledger, user.accountEquity, kLive);
    EXPECT_FALSE(later.hidesAnything());
    EXPECT_EQ(&later.trades(), &ledger);
  }
}

}  // namespace
}  // namespace pipsim
