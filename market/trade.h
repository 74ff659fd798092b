// One position in the current account's instrument. Its arithmetic reads the current account
// (TradingUser::currentUser): instrument, leverage, stop loss, take profit and equity.
#pragma once

namespace pipsim {

struct TradingUser;

struct Trade {
  double entryPrice = 0;  // spread included
  int entryIndex = 0;
  double exitPrice = 0;   // 0 while open
  int exitIndex = 0;      // 0 while open
  float direction = 0;    // +1 buy, -1 sell
  double stopLoss = 0;    // price level, 0 = none
  double takeProfit = 0;  // price level, 0 = none
  double usedMargin = 0;
  double entryAccountEquity = 0;
  double valueOnEntryUSD = 0;
  double pipValueUSD = 0;
  double pipScale = 0;  // dollars per pip for the whole trade

  Trade() = default;
  // Opens a trade for the current account with the whole equity as its basis and the account's
  // stop loss and take profit (the Buy and Sell buttons' trade).
  Trade(int entryIndex, double entryPrice, float direction);

  // A trade of `units` units of `user`'s instrument (the current account) at `entryPrice`, with no
  // stop or target: it moves units * pipValueUSD dollars a pip (pipScale) and uses the notional
  // units * valueOnEntryUSD divided by the account's leverage as margin, as a trade of the whole
  // equity does (its units are the equity's worth times the leverage).
  static Trade Sized(const TradingUser& user, int entryIndex, double entryPrice, float direction,
                     double units);

  // The units the trade holds (pipScale / pipValueUSD); 0 for a trade with no pip value.
  double Units() const { return pipValueUSD != 0 ? pipScale / pipValueUSD : 0; }

  // Closes the trade and books its profit or loss into the current account, appending the new
  // equity to the current account's equity curve.
  void Close(int exitIndex, double exitPrice);

  // Unrealised profit in dollars at `currentPrice`. Any direction other than -1 counts as a buy.
  double getUPL(double currentPrice) const;

  bool IsSell() const { return direction == -1; }
  // The same trade as `o` (a trade, or a record of one): entered at the same bar and price, the
  // same way, from the same equity. Copies of a trade, shown or saved, are told apart by these.
  template <class Entry>
  bool SameEntryAs(const Entry& o) const {
    return entryIndex == o.entryIndex && entryPrice == o.entryPrice && direction == o.direction &&
           entryAccountEquity == o.entryAccountEquity;
  }

  bool operator==(const Trade&) const = default;
};

}  // namespace pipsim
