// A real BinaryFormatter beside our reader and writer, for the tests:
//   nrbf_peer.exe roundtrip IN OUT [IN OUT ...]  deserialize each IN and serialize it again to OUT
//   nrbf_peer.exe fixtures DIR                   write every scenario below to DIR/<name>.gd
// The scenarios build their objects as the game does: catalogue strings and kind names are
// literals (so equal texts are one instance), labels are composed at run time, lists grow by Add.
// tests/persistence/peer_scenarios.cc builds the same objects in C++.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

static class Peer {
  static readonly string[] availableInstruments = {
    "BTCUSD", "XAGUSD", "XAUUSD", "AUDUSD", "EURJPY", "EURUSD",
    "GBPJPY", "GBPUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY"};
  static readonly double[] instrumentScales = {
    0.1, 0.01, 0.01, 0.0001, 0.01, 0.0001, 0.01, 0.0001, 0.0001, 0.0001, 0.0001, 0.01};
  static readonly string[] timeFrameValues = {
    "minute_0015", "minute_0030", "minute_0060", "minute_0240", "minute_1440"};
  static readonly string[] leverages = {
    "1:1", "2:1", "5:1", "10:1", "25:1", "50:1", "100:1", "200:1", "400:1"};

  static int Main(string[] args) {
    try {
      if (args.Length >= 3 && args[0] == "roundtrip" && args.Length % 2 == 1) {
        for (int i = 1; i < args.Length; i += 2) RoundTrip(args[i], args[i + 1]);
        return 0;
      }
      if (args.Length == 2 && args[0] == "fixtures") {
        WriteFixtures(args[1]);
        return 0;
      }
      Console.Error.WriteLine("usage: nrbf_peer.exe roundtrip IN OUT [IN OUT ...] | fixtures DIR");
      return 2;
    } catch (Exception e) {
      Console.Error.WriteLine(e.ToString());
      return 1;
    }
  }

  static void RoundTrip(string input, string output) {
    object graph;
    using (var f = File.OpenRead(input)) graph = new BinaryFormatter().Deserialize(f);
    using (var f = File.Create(output)) new BinaryFormatter().Serialize(f, graph);
  }

  static void Write(string dir, string name, object graph) {
    using (var f = File.Create(Path.Combine(dir, name + ".gd"))) {
      new BinaryFormatter().Serialize(f, graph);
    }
  }

  // A string instance of its own, as string concatenation at run time gives.
  static string Composed(string text) { return new string(text.ToCharArray()); }

  static TradingUser NewUser(int instrumentIndex, float deposit, int difficultyIndex,
                             int timeFrameIndex) {
    var u = new TradingUser();
    u.instrumentIndex = instrumentIndex;
    u.instrument = availableInstruments[instrumentIndex];
    u.accountEquity = u.initialDeposit = deposit;
    u.difficultyIndex = difficultyIndex;
    u.timeFrameIndex = timeFrameIndex;
    u.instrumentScale = instrumentScales[instrumentIndex];
    u.timeFrameString = timeFrameValues[timeFrameIndex];
    u.leverageIndex = 0;
    u.leverageString = leverages[0];
    u.pipScale = instrumentScales[instrumentIndex];
    return u;
  }

  static Trade MakeTrade(int i, bool closed) {
    var t = new Trade();
    t.entryPrice = 1.1 + i * 0.0001;
    t.entryIndex = 100 + i;
    t.exitPrice = closed ? t.entryPrice + 0.0005 * ((i % 3) - 1) : 0;
    t.exitIndex = closed ? 110 + i : 0;
    t.direction = i % 2 == 0 ? 1f : -1f;
    t.stopLoss = i % 4 == 0 ? 0 : t.entryPrice - 0.002;
    t.takeProfit = i % 5 == 0 ? 0 : t.entryPrice + 0.005;
    t.usedMargin = 10000 + i;
    t.entryAccountEquity = 10000 + i * 1.5;
    t.valueOnEntryUSD = t.entryPrice;
    t.pipValueUSD = 0.0001;
    t.pipScale = 90.90909090909091 + i;
    return t;
  }

  static SavedIndicator Indicator(string type) {
    var s = new SavedIndicator();
    s.indicatorType = type;
    return s;
  }

  static SavedAutoTrader BandsAutoTrader() {
    var entry = Indicator("Bollinger Bands");
    entry.mvgPeriod = 150;
    entry.bollingerBandStd = 2.5f;
    var exit = Indicator("Bollinger Bands");
    exit.mvgPeriod = 150;
    exit.bollingerBandStd = 2.5f;
    var a = new SavedAutoTrader();
    a.entryIndicator = entry;
    a.exitIndicator = exit;
    a.entryIndicatorType = "Bollinger Bands";
    a.exitIndicatorType = "Bollinger Bands";
    a.entryThresholds = new double[] {1, 0};
    a.exitThresholds = new double[] {0, 1};
    a.dropdownLabel = Composed("Entry: BBand(150, 2.5) | Exit: BBand(150, 2.5)");
    return a;
  }

  static SavedAutoTrader AroonAutoTrader() {
    var entry = Indicator("Aroon");
    entry.AroonPeriod = 600;
    var exit = Indicator("Aroon");
    exit.AroonPeriod = 600;
    var a = new SavedAutoTrader();
    a.entryIndicator = entry;
    a.exitIndicator = exit;
    a.entryIndicatorType = "Aroon";
    a.exitIndicatorType = "Aroon";
    a.entryThresholds = new double[] {-50, 50};
    a.exitThresholds = new double[] {50, -50};
    a.dropdownLabel = Composed("Entry: Aroon(600) | Exit: Aroon(600)");
    return a;
  }

  static SavedAutoTrader StopTakeProfitAutoTrader() {
    var entry = Indicator("RSI");
    entry.RSIPeriod = 14;
    entry.mvgType = "simple";
    entry.mvgPeriod = 20;
    var a = new SavedAutoTrader();
    a.entryIndicator = entry;
    a.exitIndicator = null;
    a.entryIndicatorType = "RSI";
    a.exitIndicatorType = "Stop/TP";
    a.entryThresholds = new double[] {30, 70};
    a.exitThresholds = new double[] {50, 20};
    a.dropdownLabel = Composed("Entry: RSI(14) | Exit: take profit=50, stop=20");
    return a;
  }

  static TradingUser TradedUser() {
    var u = NewUser(5, 10000f, 0, 2);
    u.speedMultiplier = 2.5;
    u.plotLength = 80;
    u.liveIndex = 250;
    u.leverageIndex = 6;
    u.leverageString = leverages[6];
    u.priceLeverageFactor = 123.25;
    u.accountMargin = 10000;
    u.stopLoss = 20f;
    u.takeProfit = 50f;
    u.lineChart = true;
    u.candleChart = false;
    for (int i = 0; i < 3; ++i) {
      u.tradeController.closedTrades.Add(MakeTrade(i, true));
      u.tradeController.equityCurve.Add(10000 + 10.5 * (i + 1));
    }
    u.tradeController.openTrades.Add(MakeTrade(7, false));
    u.tradeController.currentPrice = new double[] {1.1, 1.2, 1.0, 1.15, 0.0002, 1234, 1.6e9};
    u.accountEquity = 10031.5;
    u.savedIndicators = new List<SavedIndicator>();
    var rsi = Indicator("RSI");
    rsi.RSIPeriod = 14;
    rsi.mvgType = "simple";
    rsi.mvgPeriod = 20;
    u.savedIndicators.Add(rsi);
    var mvg = Indicator("Mvg");
    mvg.mvgType = "exponential";
    mvg.mvgPeriod = 20;
    mvg.MACDPeriodOne = 26;
    mvg.MACDPeriodTwo = 12;
    mvg.MACDPeriodSignal = 9;
    mvg.HigherTimeframePeriod = 3;
    u.savedIndicators.Add(mvg);
    u.autoTrader = BandsAutoTrader();
    return u;
  }

  static void WriteFixtures(string dir) {
    Directory.CreateDirectory(dir);

    Write(dir, "fresh_account", new List<TradingUser> {NewUser(5, 10000f, 1, 2)});
    Write(dir, "no_accounts", new List<TradingUser>());
    Write(dir, "open_and_closed_trades", new List<TradingUser> {TradedUser()});

    var many = NewUser(0, 5000f, 0, 0);
    for (int i = 0; i < 300; ++i) {
      many.tradeController.closedTrades.Add(MakeTrade(i, true));
      many.tradeController.equityCurve.Add(5000 + i * 0.25);
    }
    many.tradeController.currentPrice = new double[] {60000, 60050, 59950, 60010, 25, 100, 1.6e9};
    many.liveIndex = 4000;
    Write(dir, "three_hundred_trades", new List<TradingUser> {many});

    var stopTp = NewUser(11, 2500f, 1, 4);
    stopTp.savedIndicators = new List<SavedIndicator>();
    stopTp.autoTrader = StopTakeProfitAutoTrader();
    Write(dir, "stop_tp_auto_trader", new List<TradingUser> {stopTp});

    // Equal catalogue texts are one instance (interned literals), one auto-trader is attached to
    // two accounts, and one account's indicator list has grown past its first capacity.
    var first = NewUser(5, 10000f, 0, 2);
    var second = NewUser(5, 1000f, 1, 2);
    var third = NewUser(0, 200f, 0, 1);
    var shared = AroonAutoTrader();
    first.autoTrader = shared;
    second.autoTrader = shared;
    third.savedIndicators = new List<SavedIndicator>();
    string[] kinds = {"RSI", "CCI", "RSI", "Aroon", "Stochastic"};
    for (int i = 0; i < kinds.Length; ++i) {
      var s = Indicator(kinds[i]);
      s.mvgType = i % 2 == 0 ? "simple" : "hull";
      s.RSIPeriod = 10 + i;
      s.CCIPeriod = 20 + i;
      third.savedIndicators.Add(s);
    }
    third.autoTrader = StopTakeProfitAutoTrader();
    Write(dir, "shared_objects", new List<TradingUser> {first, second, third});

    // One label instance in two auto-traders: a sharing our writer does not reproduce, but reads.
    var a = NewUser(3, 1000f, 0, 2);
    var b = NewUser(3, 1000f, 0, 2);
    a.autoTrader = BandsAutoTrader();
    b.autoTrader = BandsAutoTrader();
    b.autoTrader.dropdownLabel = a.autoTrader.dropdownLabel;
    Write(dir, "shared_label_instance", new List<TradingUser> {a, b});

    Write(dir, "auto_traders_empty", new List<SavedAutoTrader>());
    Write(dir, "auto_traders",
          new List<SavedAutoTrader> {BandsAutoTrader(), AroonAutoTrader(),
                                     StopTakeProfitAutoTrader()});
  }
}
