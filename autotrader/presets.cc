/*
 * Builds the ready strategies as plain values: helpers fill one indicator's settings, and each
 * strategy joins an entry and an exit indicator with their type labels and threshold pairs, entry
 * before exit throughout.
 */
#include "autotrader/presets.h"

namespace pipsim {
namespace {

SavedIndicator Bands(float period, float width) {
  SavedIndicator r;
  r.indicatorType = "Bollinger Bands";
  r.mvgPeriod = period;
  r.bollingerBandStd = width;
  return r;
}

SavedIndicator Aroon(int period) {
  SavedIndicator r;
  r.indicatorType = "Aroon";
  r.AroonPeriod = period;
  return r;
}

}  // namespace

// For a band crossing the pair holds directions, 0 upward and 1 downward. Entry {1, 0} therefore
// gives 1 on a fall through the lower band and -1 on a rise through the upper one; exit {0, 1} is
// the mirror image.
SavedAutoTrader AutoTraderPresets::CreateBBand2EntryBBand2Exit() {
  return {Bands(150, 2.5f), Bands(150, 2.5f), "Bollinger Bands", "Bollinger Bands", {1, 0}, {0, 1}};
}

SavedAutoTrader AutoTraderPresets::CreateAroon2EntryAroon2Exit() {
  return {Aroon(600), Aroon(600), "Aroon", "Aroon", {-50, 50}, {50, -50}};
}

SavedAutoTrader AutoTraderPresets::CreateBBand2EntryAroon2Exit() {
  return {Bands(35, 1.75f), Aroon(600), "Bollinger Bands", "Aroon", {1, 0}, {50, -50}};
}

SavedAutoTrader AutoTraderPresets::CreateCCI2EntryAroon2Exit() {
  SavedIndicator cci;
  cci.indicatorType = "CCI";
  cci.CCIPeriod = 40;
  return {cci, Aroon(600), "CCI", "Aroon", {-100, 100}, {50, -50}};
}

SavedAutoTrader AutoTraderPresets::CreateMACD2EntryAroon2Exit() {
  SavedIndicator macd;
  macd.indicatorType = "MACD";
  macd.MACDPeriodOne = 80;
  macd.MACDPeriodTwo = 40;
  macd.MACDPeriodSignal = 10;
  return {macd, Aroon(600), "MACD", "Aroon", {1, 0}, {50, -50}};
}

// The order matters: a chosen auto-trader is remembered by its index in the selection list, so
// moving an entry changes what a kept index means.
std::vector<std::shared_ptr<SavedAutoTrader>> AutoTraderPresets::All() {
  return {std::make_shared<SavedAutoTrader>(CreateBBand2EntryBBand2Exit()),
          std::make_shared<SavedAutoTrader>(CreateAroon2EntryAroon2Exit()),
          std::make_shared<SavedAutoTrader>(CreateBBand2EntryAroon2Exit()),
          std::make_shared<SavedAutoTrader>(CreateCCI2EntryAroon2Exit()),
          std::make_shared<SavedAutoTrader>(CreateMACD2EntryAroon2Exit())};
}

}  // namespace pipsim
