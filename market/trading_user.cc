#include "market/trading_user.h"

#include "market/trade_constants.h"

namespace pipsim {

thread_local std::shared_ptr<TradingUser> TradingUser::currentUser;

TradingUser::TradingUser(int instrumentIndexIn, float initialDepositIn, int difficultyIndexIn,
                         int timeFrameIndexIn) {
  const auto instrumentAt = static_cast<size_t>(instrumentIndexIn);
  const auto timeFrameAt = static_cast<size_t>(timeFrameIndexIn);
  if (difficultyIndexIn < 0 || difficultyIndexIn >= TradeConstants::DifficultyCount()) {
    throw std::out_of_range("difficulty index " + std::to_string(difficultyIndexIn));
  }
  instrumentIndex = instrumentIndexIn;
  instrument = TradeConstants::availableInstruments.at(instrumentAt);
  accountEquity = initialDeposit = static_cast<double>(initialDepositIn);
  difficultyIndex = difficultyIndexIn;
  timeFrameIndex = timeFrameIndexIn;
  instrumentScale = TradeConstants::instrumentScales.at(instrumentAt);
  timeFrameString = TradeConstants::timeFrameValues.at(timeFrameAt);
  leverageIndex = 0;
  leverageString = TradeConstants::leverages.at(0);
  pipScale = TradeConstants::instrumentScales.at(instrumentAt);
}

void TradingUser::SumMargin() {
  double sum = 0;
  for (const Trade& trade : tradeController.openTrades) sum += trade.usedMargin;
  accountMargin = sum;
}

bool TradingUser::SameAs(const TradingUser& o) const {
  const bool sameAutoTrader = (!autoTrader && !o.autoTrader) ||
                              (autoTrader && o.autoTrader && *autoTrader == *o.autoTrader);
  return speedMultiplier == o.speedMultiplier && plotLength == o.plotLength &&
         liveIndex == o.liveIndex && instrument == o.instrument &&
         instrumentIndex == o.instrumentIndex && instrumentScale == o.instrumentScale &&
         accountEquity == o.accountEquity && accountMargin == o.accountMargin &&
         leverageIndex == o.leverageIndex && priceLeverageFactor == o.priceLeverageFactor &&
         leverageString == o.leverageString && pipScale == o.pipScale &&
         difficultyIndex == o.difficultyIndex && timeFrameIndex == o.timeFrameIndex &&
         timeFrameString == o.timeFrameString && tradeController == o.tradeController &&
         stopLoss == o.stopLoss && takeProfit == o.takeProfit &&
         savedIndicators == o.savedIndicators && gridLines == o.gridLines &&
         priceLine == o.priceLine && lineChart == o.lineChart && candleChart == o.candleChart &&
         barChart == o.barChart && sameAutoTrader && initialDeposit == o.initialDeposit;
}

}  // namespace pipsim
