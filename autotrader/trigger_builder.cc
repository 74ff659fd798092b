#include "autotrader/trigger_builder.h"

#include <cstdio>
#include <stdexcept>

#include "autotrader/trigger_functions.h"
#include "indicators/array_operations.h"
#include "indicators/indicator.h"

namespace pipsim {

bool TriggerBuilder::IsKnownKind(const std::string& type) {
  return type == "Moving Average" || type == "Bollinger Bands" || type == "MACD" || type == "RSI" ||
         type == "Stochastic" || type == "CCI" || type == "Aroon";
}

std::optional<std::vector<Series>> TriggerBuilder::IndicatorSeries(const SavedIndicator& r,
                                                                   const PriceHistory& bars,
                                                                   const Series& close) {
  const std::string& t = r.indicatorType;
  try {
    if (t == "Moving Average") {
      if (!r.mvgType) return std::nullopt;
      std::optional<Series> average = Indicator::CreateMvg(*r.mvgType, r.mvgPeriod, close);
      if (!average) return std::nullopt;
      return std::vector<Series>{std::move(*average)};
    }
    if (t == "Bollinger Bands")
      return Indicator::CreateBollingerBands(r.mvgPeriod, r.bollingerBandStd, close);
    if (t == "MACD") {
      return Indicator::CreateMACD(r.MACDPeriodOne, r.MACDPeriodTwo, r.MACDPeriodSignal, close);
    }
    if (t == "RSI") return std::vector<Series>{Indicator::CalculateRSI(bars, r.RSIPeriod)};
    if (t == "Stochastic") {
      return Indicator::CalculateStochastic(bars, r.stochasticPeriod, r.stochasticSmoothPeriod);
    }
    if (t == "CCI") return std::vector<Series>{Indicator::CalculateCCI(bars, r.CCIPeriod)};
    if (t == "Aroon") return Indicator::CalculateAroon(bars, r.AroonPeriod);
  } catch (const std::out_of_range&) {
    // Periods no window fits (0, or a damaged record's nonsense) build no indicator.
    return std::nullopt;
  }
  return std::nullopt;
}

std::string TriggerBuilder::SeriesKey(const SavedIndicator& r) {
  // Exact values: two periods that differ in the last bit of a float make different series.
  const auto f = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return std::string(text);
  };
  const auto i = [](int v) { return std::to_string(v); };
  const std::string& t = r.indicatorType;
  std::string key = t + "|";
  if (t == "Moving Average") {
    key += (r.mvgType ? "=" + *r.mvgType : "-") + "|" + f(r.mvgPeriod);
  } else if (t == "Bollinger Bands") {
    key += f(r.mvgPeriod) + "|" + f(r.bollingerBandStd);
  } else if (t == "MACD") {
    key += f(r.MACDPeriodOne) + "|" + f(r.MACDPeriodTwo) + "|" + f(r.MACDPeriodSignal);
  } else if (t == "RSI") {
    key += i(r.RSIPeriod);
  } else if (t == "Stochastic") {
    key += i(r.stochasticPeriod) + "|" + i(r.stochasticSmoothPeriod);
  } else if (t == "CCI") {
    key += i(r.CCIPeriod);
  } else if (t == "Aroon") {
    key += i(r.AroonPeriod);
  }
  return key;
}

std::optional<Series> TriggerBuilder::Triggers(const std::string& type,
                                               const std::vector<Series>& data, const Series& close,
                                               const std::array<double, 2>& thresholds) {
  const std::array<int, 2> directions = AutoTrader::DirectionPair(thresholds);
  try {
    if (type == "Stop/TP") return Series(close.size(), 0.0);
    if (type == "Moving Average" && !data.empty()) {
      return AutoTrader::GetMvgCrossover(close, data[0], directions);
    }
    if (type == "Bollinger Bands" && data.size() >= 2) {
      return AutoTrader::GetBBandCrossover(close, data, directions);
    }
    if (type == "MACD" && data.size() >= 2) {
      return AutoTrader::GetMvgCrossover(data[0], data[1], directions);
    }
    if ((type == "RSI" || type == "Stochastic") && !data.empty()) {
      return AutoTrader::ConvertStochasticRSIToEntries(data[0], thresholds);
    }
    if (type == "CCI" && !data.empty()) return AutoTrader::ConvertCCIToEntries(data[0], thresholds);
    if (type == "Aroon" && data.size() >= 2) {
      return AutoTrader::ConvertAroonToEntries(data[0], data[1], thresholds);
    }
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TriggerBuilder::Signals> TriggerBuilder::Build(const SavedAutoTrader& record,
                                                             const PriceHistory& bars) {
  Series close(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) close[i] = bars[i][bar::kClose];
  return Build(record, bars, close);
}

std::optional<TriggerBuilder::Signals> TriggerBuilder::Build(const SavedAutoTrader& record,
                                                             const PriceHistory& bars,
                                                             const Series& close) {
  auto entryData = IndicatorSeries(record.entryIndicator, bars, close);
  if (!entryData) return std::nullopt;
  auto entry = Triggers(record.entryIndicatorType, *entryData, close, record.entryThresholds);
  if (!entry) return std::nullopt;

  std::optional<Series> exit;
  if (record.exitIndicatorType == "Stop/TP") {
    exit = Triggers("Stop/TP", {}, close, record.exitThresholds);
  } else {
    if (!record.exitIndicator) return std::nullopt;
    auto exitData = IndicatorSeries(*record.exitIndicator, bars, close);
    if (!exitData) return std::nullopt;
    exit = Triggers(record.exitIndicatorType, *exitData, close, record.exitThresholds);
  }
  if (!exit) return std::nullopt;
  return Signals{std::move(*entry), std::move(*exit)};
}

}  // namespace pipsim
