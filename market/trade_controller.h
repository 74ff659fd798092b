// The trade ledger of an account: open and closed trades, the last bar fed to it and the equity
// curve. It opens, reverses and closes trades on orders, closes trades whose stop loss or take
// profit a new bar crosses, and answers the account statistics.
#pragma once

#include <optional>
#include <vector>

#include "market/price_bar.h"
#include "market/trade.h"

namespace pipsim {

struct TradeController {
  std::vector<Trade> closedTrades;
  std::vector<Trade> openTrades;
  std::optional<PriceBar> currentPrice;  // absent until the first bar is fed
  std::vector<double> equityCurve;

  // Orders at bar `index` and quoted `price`. True means refused for lack of margin (nothing
  // changed); false means a trade was closed or opened.
  bool Buy(int index, double price);
  bool Sell(int index, double price);

  // Feeds the bar at `index`: closes trades whose stop loss or take profit it crosses.
  void UpdateNewPrice(int index, const PriceBar& newPrice);

  // Closes every open trade at `currentPrice` (the margin call).
  void CloseAllTrades(int index, double currentPrice);

  // Sum of the open trades' unrealised profit; 0 when none is open.
  double getUPL(double currentPrice) const;

  // Statistics over the closed trades of the current account.
  double GetPipsGained() const;
  double GetWinningPercentage() const;
  double GetAverageWinPips() const;
  double GetAverageLossPips() const;
  double GetTotalROI() const;
  double GetYearlyROI(int startIndex, int currentIndex) const;
  const std::vector<double>& GetEquityCumSum() const { return equityCurve; }
  double GetAverageTradeDurationHours() const;
  double GetTotalTimeElapsedDays(int startIndex, int currentIndex) const;

  bool operator==(const TradeController&) const = default;

 private:
  // The margin level (percent, rounded to 2 decimals) that a new trade at `price` would produce.
  double MarginLevelWithNewTrade(double price) const;
  bool Order(int index, double price, float direction);
};

}  // namespace pipsim
