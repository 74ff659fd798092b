#include "peer_scenarios.h"

#include <stdexcept>

#include "market/trade_constants.h"

namespace pipsim::testing {

const std::vector<std::string>& UserScenarioNames() {
  static const std::vector<std::string> names = {
      "fresh_account",       "no_accounts",    "open_and_closed_trades", "three_hundred_trades",
      "stop_tp_auto_trader", "shared_objects", "shared_label_instance"};
  return names;
}

const std::vector<std::string>& AutoTraderScenarioNames() {
  static const std::vector<std::string> names = {"auto_traders_empty", "auto_traders"};
  return names;
}

TradingUser NewUser(int instrumentIndex, float deposit, int difficultyIndex, int timeFrameIndex) {
  return TradingUser(instrumentIndex, deposit, difficultyIndex, timeFrameIndex);
}

Trade MakeTrade(int i, bool closed) {
  Trade t;
  t.entryPrice = 1.1 + i * 0.0001;
  t.entryIndex = 100 + i;
  t.exitPrice = closed ? t.entryPrice + 0.0005 * ((i % 3) - 1) : 0;
  t.exitIndex = closed ? 110 + i : 0;
  t.direction = i % 2 == 0 ? 1.f : -1.f;
  t.stopLoss = i % 4 == 0 ? 0 : t.entryPrice - 0.002;
  t.takeProfit = i % 5 == 0 ? 0 : t.entryPrice + 0.005;
  t.usedMargin = 10000 + i;
  t.entryAccountEquity = 10000 + i * 1.5;
  t.valueOnEntryUSD = t.entryPrice;
  t.pipValueUSD = 0.0001;
  t.pipScale = 90.90909090909091 + i;
  return t;
}

namespace {

SavedIndicator Indicator(const std::string& type) {
  SavedIndicator s;
  s.indicatorType = type;
  return s;
}

}  // namespace

SavedAutoTrader BandsAutoTrader() {
  SavedIndicator entry = Indicator("Bollinger Bands");
  entry.mvgPeriod = 150;
  entry.bollingerBandStd = 2.5f;
  SavedAutoTrader a;
  a.entryIndicator = entry;
  a.exitIndicator = entry;
  a.entryIndicatorType = "Bollinger Bands";
  a.exitIndicatorType = "Bollinger Bands";
  a.entryThresholds = {1, 0};
  a.exitThresholds = {0, 1};
  a.dropdownLabel = "Entry: BBand(150, 2.5) | Exit: BBand(150, 2.5)";
  return a;
}

SavedAutoTrader AroonAutoTrader() {
  SavedIndicator entry = Indicator("Aroon");
  entry.AroonPeriod = 600;
  SavedAutoTrader a;
  a.entryIndicator = entry;
  a.exitIndicator = entry;
  a.entryIndicatorType = "Aroon";
  a.exitIndicatorType = "Aroon";
  a.entryThresholds = {-50, 50};
  a.exitThresholds = {50, -50};
  a.dropdownLabel = "Entry: Aroon(600) | Exit: Aroon(600)";
  return a;
}

SavedAutoTrader StopTakeProfitAutoTrader() {
  SavedIndicator entry = Indicator("RSI");
  entry.RSIPeriod = 14;
  entry.mvgType = "simple";
  entry.mvgPeriod = 20;
  SavedAutoTrader a;
  a.entryIndicator = entry;
  a.entryIndicatorType = "RSI";
  a.exitIndicatorType = "Stop/TP";
  a.entryThresholds = {30, 70};
  a.exitThresholds = {50, 20};
  a.dropdownLabel = "Entry: RSI(14) | Exit: take profit=50, stop=20";
  return a;
}

TradingUser TradedUser() {
  TradingUser u = NewUser(5, 10000.f, 0, 2);
  u.speedMultiplier = 2.5;
  u.plotLength = 80;
  u.liveIndex = 250;
  u.leverageIndex = 6;
  u.leverageString = TradeConstants::leverages[6];
  u.priceLeverageFactor = 123.25;
  u.accountMargin = 10000;
  u.stopLoss = 20.f;
  u.takeProfit = 50.f;
  u.lineChart = true;
  u.candleChart = false;
  for (int i = 0; i < 3; ++i) {
    u.tradeController.closedTrades.push_back(MakeTrade(i, true));
    u.tradeController.equityCurve.push_back(10000 + 10.5 * (i + 1));
  }
  u.tradeController.openTrades.push_back(MakeTrade(7, false));
  u.tradeController.currentPrice = PriceBar{1.1, 1.2, 1.0, 1.15, 0.0002, 1234, 1.6e9};
  u.accountEquity = 10031.5;
  auto& records = u.savedIndicators.emplace();
  SavedIndicator rsi = Indicator("RSI");
  rsi.RSIPeriod = 14;
  rsi.mvgType = "simple";
  rsi.mvgPeriod = 20;
  records.push_back(rsi);
  SavedIndicator mvg = Indicator("Mvg");
  mvg.mvgType = "exponential";
  mvg.mvgPeriod = 20;
  mvg.MACDPeriodOne = 26;
  mvg.MACDPeriodTwo = 12;
  mvg.MACDPeriodSignal = 9;
  mvg.HigherTimeframePeriod = 3;
  records.push_back(mvg);
  u.autoTrader = std::make_shared<SavedAutoTrader>(BandsAutoTrader());
  return u;
}

namespace {

std::shared_ptr<TradingUser> Shared(TradingUser u) {
  return std::make_shared<TradingUser>(std::move(u));
}

}  // namespace

SavedUserList UserScenario(const std::string& name) {
  if (name == "fresh_account") return {Shared(NewUser(5, 10000.f, 1, 2))};
  if (name == "no_accounts") return {};
  if (name == "open_and_closed_trades") return {Shared(TradedUser())};
  if (name == "three_hundred_trades") {
    TradingUser many = NewUser(0, 5000.f, 0, 0);
    for (int i = 0; i < 300; ++i) {
      many.tradeController.closedTrades.push_back(MakeTrade(i, true));
      many.tradeController.equityCurve.push_back(5000 + i * 0.25);
    }
    many.tradeController.currentPrice = PriceBar{60000, 60050, 59950, 60010, 25, 100, 1.6e9};
    many.liveIndex = 4000;
    return {Shared(std::move(many))};
  }
  if (name == "stop_tp_auto_trader") {
    TradingUser u = NewUser(11, 2500.f, 1, 4);
    u.savedIndicators.emplace();
    u.autoTrader = std::make_shared<SavedAutoTrader>(StopTakeProfitAutoTrader());
    return {Shared(std::move(u))};
  }
  if (name == "shared_objects") {
    TradingUser first = NewUser(5, 10000.f, 0, 2);
    TradingUser second = NewUser(5, 1000.f, 1, 2);
    TradingUser third = NewUser(0, 200.f, 0, 1);
    auto shared = std::make_shared<SavedAutoTrader>(AroonAutoTrader());
    first.autoTrader = shared;
    second.autoTrader = shared;
    auto& records = third.savedIndicators.emplace();
    const char* kinds[] = {"RSI", "CCI", "RSI", "Aroon", "Stochastic"};
    for (int i = 0; i < 5; ++i) {
      SavedIndicator s = Indicator(kinds[i]);
      s.mvgType = i % 2 == 0 ? "simple" : "hull";
      s.RSIPeriod = 10 + i;
      s.CCIPeriod = 20 + i;
      records.push_back(s);
    }
    third.autoTrader = std::make_shared<SavedAutoTrader>(StopTakeProfitAutoTrader());
    return {Shared(std::move(first)), Shared(std::move(second)), Shared(std::move(third))};
  }
  if (name == "shared_label_instance") {
    TradingUser a = NewUser(3, 1000.f, 0, 2);
    TradingUser b = NewUser(3, 1000.f, 0, 2);
    a.autoTrader = std::make_shared<SavedAutoTrader>(BandsAutoTrader());
    b.autoTrader = std::make_shared<SavedAutoTrader>(BandsAutoTrader());
    return {Shared(std::move(a)), Shared(std::move(b))};
  }
  throw std::invalid_argument("no scenario " + name);
}

SavedAutoTraderList AutoTraderScenario(const std::string& name) {
  if (name == "auto_traders_empty") return {};
  if (name == "auto_traders") {
    return {std::make_shared<SavedAutoTrader>(BandsAutoTrader()),
            std::make_shared<SavedAutoTrader>(AroonAutoTrader()),
            std::make_shared<SavedAutoTrader>(StopTakeProfitAutoTrader())};
  }
  throw std::invalid_argument("no scenario " + name);
}

}  // namespace pipsim::testing
