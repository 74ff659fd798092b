#include "market/trade_constants.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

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

// The whole catalogue, entry by entry: every screen and every trade reads it by position.
TEST(TradeConstants, EveryEntryOfTheCatalogue) {
  struct Instrument {
    const char* label;
    const char* code;
    double pipDollar, scale;
  };
  const Instrument instruments[] = {
      {"Bitcoin", "BTCUSD", 10000, 0.1}, {"Silver", "XAGUSD", 100, 0.01},
      {"Gold", "XAUUSD", 100, 0.01},     {"AUDUSD", "AUDUSD", 1, 0.0001},
      {"EURJPY", "EURJPY", 1, 0.01},     {"EURUSD", "EURUSD", 1, 0.0001},
      {"GBPJPY", "GBPJPY", 1, 0.01},     {"GBPUSD", "GBPUSD", 1, 0.0001},
      {"NZDUSD", "NZDUSD", 1, 0.0001},   {"USDCAD", "USDCAD", 1, 0.0001},
      {"USDCHF", "USDCHF", 1, 0.0001},   {"USDJPY", "USDJPY", 1, 0.01},
  };
  ASSERT_EQ(TradeConstants::availableInstruments.size(), std::size(instruments));
  for (size_t i = 0; i < std::size(instruments); ++i) {
    SCOPED_TRACE(instruments[i].code);
    EXPECT_EQ(TradeConstants::availableInstrumentLabels[i], instruments[i].label);
    EXPECT_EQ(TradeConstants::availableInstruments[i], instruments[i].code);
    EXPECT_EQ(TradeConstants::pipDollarValues[i], instruments[i].pipDollar);
    EXPECT_EQ(TradeConstants::instrumentScales[i], instruments[i].scale);
  }
  EXPECT_EQ(TradeConstants::initialDeposits,
            (std::vector<std::string>{"$200", "$1000", "$2500", "$5000", "$10000", "$25000",
                                      "$50000", "$100000", "$250000", "$1000000"}));
  EXPECT_EQ(
      TradeConstants::initialDepositValues,
      (std::vector<float>{200, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 1000000}));
  EXPECT_EQ(TradeConstants::difficultyValues,
            (std::vector<std::string>{"easy - no spread", "realistic - include spread"}));
  EXPECT_EQ(TradeConstants::timeFramePrefixes,
            (std::vector<std::string>{"15 min", "30 min", "1 hour", "4 hour", "1 day"}));
  EXPECT_EQ(TradeConstants::timeFrameValues,
            (std::vector<std::string>{"minute_0015", "minute_0030", "minute_0060", "minute_0240",
                                      "minute_1440"}));
  EXPECT_EQ(TradeConstants::timeFrameInts, (std::vector<int>{15, 30, 60, 240, 1440}));
  EXPECT_EQ(TradeConstants::indicators,
            (std::vector<std::string>{"Mvg", "Multiple Mvg", "MACD", "Bollinger Bands", "RSI",
                                      "Aroon", "ADX", "CCI", "Williams %r", "Stochastic", "Volume",
                                      "ATR", "Higher Timeframe"}));
  EXPECT_EQ(TradeConstants::leverages,
            (std::vector<std::string>{"1:1", "2:1", "5:1", "10:1", "25:1", "50:1", "100:1", "200:1",
                                      "400:1"}));
  EXPECT_EQ(TradeConstants::leverageFloats,
            (std::vector<float>{1, 2, 5, 10, 25, 50, 100, 200, 400}));
  EXPECT_EQ(TradeConstants::itemTextFontSize, 30);
}

TEST(TradeConstants, ResourceNames) {
  EXPECT_EQ(TradeConstants::ResourceName(5, 2), "Data/alldata/float_EURUSD_minute_0060.bin");
  EXPECT_EQ(TradeConstants::ResourceName(0, 4), "Data/alldata/float_BTCUSD_minute_1440.bin");
}

}  // namespace
}  // namespace pipsim
