#include "market/data_holder.h"

#include <cassert>

#include "base/log.h"
#include "base/number_format.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"

namespace pipsim {

DataHolder::DataHolder() {
  Log::Write("initializing data holder...");
  assert(TradingUser::currentUser);
  TradingUser& user = *TradingUser::currentUser;
  const int minutes = TradeConstants::timeFrameInts.at(static_cast<size_t>(user.timeFrameIndex));
  startIndex = StartIndexFor(minutes);

  const std::string name = TradeConstants::ResourceName(user.instrumentIndex, user.timeFrameIndex);
  dataPoints = DataLoader::ReadUncompressedBinary(name, &closeData);
  const int bars = static_cast<int>(dataPoints.size());
  if (bars <= startIndex) {
    throw ResourceError("The price history " + name + " holds " + std::to_string(bars) +
                        " bars, too few to start a replay at bar " + std::to_string(startIndex) +
                        ".");
  }

  if (!user.savedIndicators) user.savedIndicators.emplace();

  int live = user.liveIndex != 0 ? user.liveIndex : startIndex;
  if (live >= bars || live < 0) {
    // The history was replaced by a shorter one since the account was saved; resume at its end
    // rather than read past it.
    Log::Write("saved live index " + std::to_string(live) + " is outside the " +
               std::to_string(bars) + " bars of " + name + "; resuming at the last bar");
    live = live < 0 ? startIndex : bars - 1;
  }
  currentDataPoint = currentDataScrollPoint = live;
  // The bars before the start index were history when the game began: the chart may look back
  // over all of them. The live index and the feed never go there.
  scrollLimit = 0;

  // Orders placed before the first live step must still pay the spread of the bar the market
  // stands at, so the ledger is given that bar when it has none yet.
  if (!user.tradeController.currentPrice) {
    user.tradeController.currentPrice = dataPoints[static_cast<size_t>(live)];
  }

  Log::Write("priceLeverageFactor = " + FormatGeneral(user.priceLeverageFactor));
  Log::Write("data holder initialized");
}

DataHolder::DataHolder(PriceHistory bars, int liveIndex, int startIndexIn)
    : dataPoints(std::move(bars)),
      currentDataPoint(liveIndex),
      currentDataScrollPoint(liveIndex),
      scrollLimit(startIndexIn),
      startIndex(startIndexIn) {
  closeData.reserve(dataPoints.size());
  for (const PriceBar& b : dataPoints) closeData.push_back(b[bar::kClose]);
}

}  // namespace pipsim
