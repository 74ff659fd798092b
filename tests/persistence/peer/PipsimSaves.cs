// Mirror of the classes the save files hold: same class names (no namespace), field names, field
// order and field types, so that a real BinaryFormatter reads and writes exactly our records. The
// assembly's simple name and version are the library name the application writes.
using System;
using System.Collections.Generic;
using System.Reflection;

[assembly: AssemblyVersion("1.0.0.0")]

[Serializable]
public class Trade {
  public double entryPrice;
  public int entryIndex;
  public double exitPrice;
  public int exitIndex;
  public float direction;
  public double stopLoss;
  public double takeProfit;
  public double usedMargin;
  public double entryAccountEquity;
  public double valueOnEntryUSD;
  public double pipValueUSD;
  public double pipScale;
}

[Serializable]
public class TradeController {
  public List<Trade> closedTrades = new List<Trade>();
  public List<Trade> openTrades = new List<Trade>();
  public double[] currentPrice;
  public List<double> equityCurve = new List<double>();
}

[Serializable]
public class SavedIndicator {
  public string indicatorType;
  public string mvgType;
  public float mvgPeriod;
  public float numberMMAPeriod;
  public float mmaInterval;
  public float bollingerBandStd;
  public float MACDPeriodOne;
  public float MACDPeriodTwo;
  public float MACDPeriodSignal;
  public int RSIPeriod;
  public int AroonPeriod;
  public int CCIPeriod;
  public int williamsPeriod;
  public int stochasticPeriod;
  public int stochasticSmoothPeriod;
  public int ATRPeriod;
  public int ADXPeriod;
  public int HigherTimeframePeriod;
}

[Serializable]
public class SavedAutoTrader {
  public SavedIndicator entryIndicator;
  public SavedIndicator exitIndicator;
  public string entryIndicatorType;
  public string exitIndicatorType;
  public double[] entryThresholds;
  public double[] exitThresholds;
  public string dropdownLabel;
}

[Serializable]
public class TradingUser {
  public double speedMultiplier = 1;
  public int plotLength = 100;
  public int liveIndex;
  public string instrument;
  public int instrumentIndex;
  public double instrumentScale;
  public double accountEquity;
  public double accountMargin;
  public int leverageIndex;
  public double priceLeverageFactor;
  public string leverageString;
  public double pipScale;
  public int difficultyIndex;
  public int timeFrameIndex;
  public string timeFrameString;
  public TradeController tradeController = new TradeController();
  public float stopLoss;
  public float takeProfit;
  public List<SavedIndicator> savedIndicators;
  public bool gridLines = true;
  public bool priceLine = true;
  public bool lineChart;
  public bool candleChart = true;
  public bool barChart;
  public SavedAutoTrader autoTrader;
  public double initialDeposit;
}
