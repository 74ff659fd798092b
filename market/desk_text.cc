#include "market/desk_text.h"

#include "base/vocabulary.h"
#include "market/trade_constants.h"

namespace pipsim {

std::string DeskText::Price(double price, int instrumentIndex) {
  // With the decimals the chart and the trade list give the instrument's prices.
  return vocab::Price(price, vocab::PriceDecimals(TradeConstants::availableInstruments.at(
                                 static_cast<size_t>(instrumentIndex))));
}

}  // namespace pipsim
