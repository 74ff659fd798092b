// One simulated trading account: its fixed choices, its money, its ledger, the replay position and
// the trading screen's per-account settings. Exactly one account is current at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "market/saved_auto_trader.h"
#include "market/saved_indicator.h"
#include "market/trade_controller.h"

namespace pipsim {

struct TradingUser {
  double speedMultiplier = 1;
  int plotLength = 100;
  int liveIndex = 0;
  std::string instrument;
  int instrumentIndex = 0;
  double instrumentScale = 0;
  double accountEquity = 0;
  double accountMargin = 0;
  int leverageIndex = 0;
  double priceLeverageFactor = 0;
  std::string leverageString;
  double pipScale = 0;
  int difficultyIndex = 0;
  int timeFrameIndex = 0;
  std::string timeFrameString;
  TradeController tradeController;
  float stopLoss = 0;                                          // pips, 0 = none
  float takeProfit = 0;                                        // pips, 0 = none
  std::optional<std::vector<SavedIndicator>> savedIndicators;  // absent until history is loaded
  bool gridLines = true;
  bool priceLine = true;
  bool lineChart = false;
  bool candleChart = true;
  bool barChart = false;
  std::shared_ptr<SavedAutoTrader> autoTrader;  // null = none
  double initialDeposit = 0;

  // The account being traded; shared by every screen. Each thread has its own, so that headless
  // replays can run side by side.
  static thread_local std::shared_ptr<TradingUser> currentUser;

  // A blank account with every field at its zero value (for readers that fill it in).
  TradingUser() = default;
  // A fresh account. Indices outside the catalogue throw std::out_of_range.
  TradingUser(int instrumentIndex, float initialDeposit, int difficultyIndex, int timeFrameIndex);

  // accountMargin = the used margin of the open trades.
  void SumMargin();

  // Field-by-field equality (the auto-trader compared by value).
  bool SameAs(const TradingUser& other) const;

  static void ResetStatics() { currentUser.reset(); }
};

// Makes `user` the current account of this thread for the scope, then makes the one before
// current again: the ledger's arithmetic reads the current account, so an account that is not
// the one being traded (a replay's, a shown copy, a scratch one) stands in while it is valued.
class CurrentAccount {
 public:
  explicit CurrentAccount(std::shared_ptr<TradingUser> user)
      : previous_(std::move(TradingUser::currentUser)) {
    TradingUser::currentUser = std::move(user);
  }
  ~CurrentAccount() { TradingUser::currentUser = std::move(previous_); }
  CurrentAccount(const CurrentAccount&) = delete;
  CurrentAccount& operator=(const CurrentAccount&) = delete;

 private:
  std::shared_ptr<TradingUser> previous_;
};

}  // namespace pipsim
