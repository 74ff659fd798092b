#include "market/trade_constants.h"

#include <gtest/gtest.h>

namespace pipsim {
namespace {

TEST(TradeConstants, ParallelListsLineUp) {
  const auto& T = TradeConstants::availableInstruments;
  ASSERT_EQ(T.size(), 12u);
  EXPECT_EQ(TradeConstants::availableInstrumentLabels.size(), 12u);
  EXPECT_EQ(TradeConstants::pipDollarValues.size(), 12u);
  EXPECT_EQ(TradeConstants::instrumentScales.size(), 12u);
  EXPECT_EQ(TradeConstants::availableInstrumentLabels[11], "USDJPY");
  EXPECT_EQ(T[11], "USDJPY");
  EXPECT_EQ(TradeConstants::instrumentScales[11], 0.01);
  EXPECT_EQ(TradeConstants::pipDollarValues[11], 1);
  EXPECT_EQ(TradeConstants::initialDeposits.size(), TradeConstants::initialDepositValues.size());
  EXPECT_EQ(TradeConstants::initialDeposits.size(), 10u);
  EXPECT_EQ(TradeConstants::difficultyValues.size(), 2u);
  EXPECT_EQ(TradeConstants::timeFrameInts.size(), 5u);
  EXPECT_EQ(TradeConstants::indicators.size(), 13u);
  EXPECT_EQ(TradeConstants::leverages.size(), TradeConstants::leverageFloats.size());
  EXPECT_EQ(TradeConstants::leverages.size(), 9u);
}

TEST(TradeConstants, PipSizesByInstrumentKind) {
  for (int i : {1, 2, 4, 6, 11}) EXPECT_EQ(TradeConstants::instrumentScales[i], 0.01) << i;
  EXPECT_EQ(TradeConstants::instrumentScales[0], 0.1);
  for (int i : {3, 5, 7, 8, 9, 10}) EXPECT_EQ(TradeConstants::instrumentScales[i], 0.0001) << i;
}

TEST(TradeConstants, ResourceNames) {
  EXPECT_EQ(TradeConstants::ResourceName(5, 2), "Data/alldata/float_EURUSD_minute_0060.bin");
  EXPECT_EQ(TradeConstants::ResourceName(0, 4), "Data/alldata/float_BTCUSD_minute_1440.bin");
}

}  // namespace
}  // namespace pipsim
