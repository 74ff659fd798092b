#include "autotrader/trigger_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "autotrader/presets.h"
#include "autotrader/trigger_functions.h"
#include "indicators/indicator.h"

namespace pipsim {
namespace {

// A swinging history long enough for every preset's periods (Aroon 600).
PriceHistory Swinging(int count) {
  PriceHistory bars;
  for (int i = 0; i < count; ++i) {
    const double c = 1.1 + 0.01 * std::sin(i / 40.0) + 0.002 * std::sin(i / 3.0);
    const double o = 1.1 + 0.01 * std::sin((i - 1) / 40.0) + 0.002 * std::sin((i - 1) / 3.0);
    bars.push_back({o, std::max(o, c) + 0.0005, std::min(o, c) - 0.0005, c, 0.0001, 0, 900.0 * i});
  }
  return bars;
}

Series Close(const PriceHistory& bars) {
  Series c;
  for (const PriceBar& b : bars) c.push_back(b[bar::kClose]);
  return c;
}

TEST(TriggerBuilder, EveryPresetGivesSignalsOfTheHistoryLength) {
  const PriceHistory bars = Swinging(3000);
  for (const auto& preset : AutoTraderPresets::All()) {
    SCOPED_TRACE(preset->dropdownLabel);
    auto signals = TriggerBuilder::Build(*preset, bars);
    ASSERT_TRUE(signals.has_value());
    EXPECT_EQ(signals->entryTriggers.size(), bars.size());
    EXPECT_EQ(signals->exitTriggers.size(), bars.size());
    int fired = 0;
    for (double v : signals->entryTriggers) {
      EXPECT_TRUE(v == 0 || v == 1 || v == -1);
      fired += v != 0;
    }
    EXPECT_GT(fired, 0);
  }
}

TEST(TriggerBuilder, SeriesFollowTheKindsOfTheRecord) {
  const PriceHistory bars = Swinging(400);
  const Series close = Close(bars);
  SavedIndicator bands;
  bands.indicatorType = "Bollinger Bands";
  bands.mvgPeriod = 35;
  bands.bollingerBandStd = 1.75f;
  auto data = TriggerBuilder::IndicatorSeries(bands, bars, close);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(*data, Indicator::CreateBollingerBands(35, 1.75f, close));
  auto triggers = TriggerBuilder::Triggers("Bollinger Bands", *data, close, {1, 0});
  EXPECT_EQ(*triggers, AutoTrader::GetBBandCrossover(close, *data, {1, 0}));

  SavedIndicator macd;
  macd.indicatorType = "MACD";
  macd.MACDPeriodOne = 30;
  macd.MACDPeriodTwo = 12;
  macd.MACDPeriodSignal = 10;
  auto lines = TriggerBuilder::IndicatorSeries(macd, bars, close);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*TriggerBuilder::Triggers("MACD", *lines, close, {0.7, 1.2}),
            AutoTrader::GetMvgCrossover((*lines)[0], (*lines)[1], {0, 1}));
}

TEST(TriggerBuilder, StopAndTargetExitsGiveZeros) {
  SavedIndicator rsi;
  rsi.indicatorType = "RSI";
  rsi.RSIPeriod = 14;
  SavedAutoTrader record(rsi, std::nullopt, "RSI", "Stop/TP", {30, 70}, {50, 20});
  auto signals = TriggerBuilder::Build(record, Swinging(200));
  ASSERT_TRUE(signals.has_value());
  EXPECT_EQ(signals->exitTriggers, Series(200, 0.0));
}

TEST(TriggerBuilder, RecordsThatCannotBeBuiltGiveNothing) {
  const PriceHistory bars = Swinging(200);
  const Series close = Close(bars);
  SavedIndicator unknown;
  unknown.indicatorType = "Ichimoku";
  EXPECT_FALSE(TriggerBuilder::IndicatorSeries(unknown, bars, close).has_value());
  EXPECT_FALSE(TriggerBuilder::Triggers("Ichimoku", {close}, close, {0, 1}).has_value());

  SavedIndicator noKind;
  noKind.indicatorType = "Moving Average";
  noKind.mvgPeriod = 20;
  EXPECT_FALSE(TriggerBuilder::IndicatorSeries(noKind, bars, close).has_value());

  SavedIndicator zeroPeriod;
  zeroPeriod.indicatorType = "Moving Average";
  zeroPeriod.mvgType = "simple";
  EXPECT_FALSE(TriggerBuilder::IndicatorSeries(zeroPeriod, bars, close).has_value());

  SavedIndicator rsi;
  rsi.indicatorType = "RSI";
  rsi.RSIPeriod = 14;
  SavedAutoTrader missingExit(rsi, std::nullopt, "RSI", "Aroon", {30, 70}, {50, -50});
  EXPECT_FALSE(TriggerBuilder::Build(missingExit, bars).has_value());
}

}  // namespace
}  // namespace pipsim
