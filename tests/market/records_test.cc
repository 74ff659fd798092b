#include <gtest/gtest.h>

#include "market/saved_auto_trader.h"
#include "market/saved_indicator.h"

namespace pipsim {
namespace {

SavedIndicator Record(std::string type) {
  SavedIndicator r;
  r.indicatorType = std::move(type);
  r.mvgPeriod = 150;
  r.bollingerBandStd = 2.5f;
  r.MACDPeriodOne = 80;
  r.MACDPeriodTwo = 40;
  r.MACDPeriodSignal = 10;
  r.RSIPeriod = 14;
  r.AroonPeriod = 600;
  r.CCIPeriod = 40;
  r.stochasticPeriod = 14;
  r.stochasticSmoothPeriod = 3;
  return r;
}

TEST(SavedIndicator, ParameterStrings) {
  struct Case {
    const char* type;
    const char* expected;
  } cases[] = {
      {"Moving Average", "Mvg(150)"},
      {"Bollinger Bands", "BBand(150, 2.5)"},
      {"MACD", "MACD(80, 40, 10)"},
      {"RSI", "RSI(14)"},
      {"Aroon", "Aroon(600)"},
      {"CCI", "CCI(40)"},
      {"Stochastic", "Stoch(14, 3)"},
      {"Mvg", ""},
      {"ADX", ""},
      {"rsi", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Record(c.type).GetParameterString(), c.expected) << c.type;
}

TEST(SavedAutoTrader, LabelNamesTheIndicatorsOrTheStopAndTarget) {
  SavedAutoTrader withExit(Record("Bollinger Bands"), Record("Aroon"), "Bollinger Bands", "Aroon",
                           {1, 0}, {50, -50});
  EXPECT_EQ(withExit.dropdownLabel, "Entry: BBand(150, 2.5) | Exit: Aroon(600)");
  SavedAutoTrader stopTarget(Record("RSI"), std::nullopt, "RSI", "Stop/TP", {30, 70}, {50, 20});
  EXPECT_EQ(stopTarget.dropdownLabel, "Entry: RSI(14) | Exit: take profit=50, stop=20");
  EXPECT_FALSE(stopTarget.exitIndicator.has_value());
}

}  // namespace
}  // namespace pipsim
