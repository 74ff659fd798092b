#include <gtest/gtest.h>

#include "market/trade_controller.h"
#include "market_fixture.h"

namespace pipsim {
namespace {

using StatisticsTest = testing::MarketTest;

Trade Closed(float direction, double entry, double exit, int entryIndex = 0, int exitIndex = 0) {
  Trade t;
  t.direction = direction;
  t.entryPrice = entry;
  t.exitPrice = exit;
  t.entryIndex = entryIndex;
  t.exitIndex = exitIndex;
  return t;
}

TEST_F(StatisticsTest, NoClosedTradesGiveZeros) {
  TradingUser& user = Account(5, 10000, 0, 2);
  const TradeController& ledger = user.tradeController;
  EXPECT_EQ(ledger.GetPipsGained(), 0);
  EXPECT_EQ(ledger.GetWinningPercentage(), 0);
  EXPECT_EQ(ledger.GetAverageWinPips(), 0);
  EXPECT_EQ(ledger.GetAverageLossPips(), 0);
  EXPECT_EQ(ledger.GetAverageTradeDurationHours(), 0);
  EXPECT_EQ(ledger.GetTotalROI(), 0);
  EXPECT_EQ(&ledger.GetEquityCumSum(), &ledger.equityCurve);
}

TEST_F(StatisticsTest, WinsLossesAndEvenTrades) {
  // A trade closed at its entry price, buy or sell, is neither a win nor a loss.
  TradingUser& user = Account(5, 10000, 0, 2);
  user.tradeController.closedTrades = {Closed(1, 1.1000, 1.1020), Closed(-1, 1.1000, 1.1010),
                                       Closed(1, 1.1000, 1.1000), Closed(-1, 1.1000, 1.1000)};
  const TradeController& ledger = user.tradeController;
  EXPECT_NEAR(ledger.GetPipsGained(), 10, 1e-9);
  EXPECT_DOUBLE_EQ(ledger.GetWinningPercentage(), 1.0 / 4);
  EXPECT_NEAR(ledger.GetAverageWinPips(), 20, 1e-9);
  EXPECT_NEAR(ledger.GetAverageLossPips(), -10, 1e-9);
  // A winning sell and a losing buy, the mirror cases.
  user.tradeController.closedTrades = {Closed(-1, 1.1000, 1.0970), Closed(1, 1.1000, 1.0990)};
  EXPECT_DOUBLE_EQ(ledger.GetWinningPercentage(), 0.5);
  EXPECT_NEAR(ledger.GetAverageWinPips(), 30, 1e-9);
  EXPECT_NEAR(ledger.GetAverageLossPips(), -10, 1e-9);
}

TEST_F(StatisticsTest, TradesOfAnyOtherDirectionAreSkipped) {
  TradingUser& user = Account(5, 10000, 0, 2);
  user.tradeController.closedTrades = {Closed(0, 1.1, 1.2), Closed(1, 1.1, 1.1010)};
  EXPECT_NEAR(user.tradeController.GetPipsGained(), 10, 1e-9);
  EXPECT_DOUBLE_EQ(user.tradeController.GetWinningPercentage(), 0.5);  // still in the divisor
}

TEST_F(StatisticsTest, ReturnsAndTime) {
  struct Case {
    int timeFrame;
    double equity;
    int start;
    int current;
    double totalROI;
    double yearlyROI;
    double days;
  } cases[] = {
      {4, 11000, 150, 150 + 365, 0.1, 0.1, 365},
      {4, 11000, 150, 150, 0.1, 0, 0},
      {2, 10000, 1300, 1324, 0, 0, 1},
      {2, 10000, 1300, 1323, 0, 0, 0},
      {2, 9000, 1300, 1300 + 8760, -0.1, -0.1, 365},
  };
  for (const Case& c : cases) {
    TradingUser& user = Account(5, 10000, 0, c.timeFrame);
    user.accountEquity = c.equity;
    const TradeController& ledger = user.tradeController;
    EXPECT_NEAR(ledger.GetTotalROI(), c.totalROI, 1e-12);
    EXPECT_NEAR(ledger.GetYearlyROI(c.start, c.current), c.yearlyROI, 1e-12);
    EXPECT_EQ(ledger.GetTotalTimeElapsedDays(c.start, c.current), c.days);
  }
}

TEST_F(StatisticsTest, AverageDurationInHours) {
  TradingUser& user = Account(5, 10000, 0, 0);  // 15-minute bars
  user.tradeController.closedTrades = {Closed(1, 1, 1, 10, 14), Closed(-1, 1, 1, 20, 30)};
  EXPECT_DOUBLE_EQ(user.tradeController.GetAverageTradeDurationHours(), 7 * 15 / 60.0);
}

}  // namespace
}  // namespace pipsim
