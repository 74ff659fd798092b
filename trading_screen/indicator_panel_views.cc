// The parameter panels of the chart's indicators: one to three dropdowns that write the chosen
// values into the current parameters, an Accept and a Cancel button.
#include <functional>
#include <map>

#include "base/number_format.h"
#include "host/widget.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"
#include "screens/widget_placement.h"
#include "trading_screen/indicator_panels.h"
#include "trading_screen/panel_rows.h"
#include "trading_screen/plot.h"

namespace pipsim {

// Null until CreatePanel first runs. After a cancel or an accept it still points at the hidden
// panel, so a non-null value doesn't mean a panel is showing.
Panel* IndicatorPanels::panel = nullptr;
// Corners are fractions of the parent with y counted upwards, so 0.3 is the panel's top edge. The
// rows and buttons below use fractions of the panel itself.
Vec2 IndicatorPanels::topRight{1, 0.3f};
Vec2 IndicatorPanels::bottomLeft{0, 0};
// Keyed by field name, not by panel: a name two panels share, such as "mvgPeriod" for Mvg and
// Bollinger Bands, counts as chosen in both once either sets it.
std::set<std::string> IndicatorPanels::chosen;
// Null between CreatePanel and AddAcceptButton; RefreshAccept does nothing during that time.
Button* IndicatorPanels::acceptButton = nullptr;
std::vector<std::string> IndicatorPanels::panelFields;

namespace {

// Keeps the order of mvgPeriods, because the handlers turn an entry's position back into a period
// by indexing that same list.
std::vector<std::string> Periods() {
  return OptionTexts(IndicatorPanels::mvgPeriods);
}

// Shared body of the list-backed handlers. The list must be the one the dropdown's options were
// made from: entry 3 of a period dropdown gives index 2 and stores 6. The field text must equal
// the row's field name, or RefreshAccept will never find it.
template <typename T, typename Store>
void Pick(Dropdown& d, const std::vector<T>& list, const char* field, Store store) {
  const int i = ChosenEntry(d, list.size());
  // The field also stays in the chosen set, so going back to the caption after a pick leaves
  // Accept available with the earlier value.
  if (i < 0) return;  // the caption entry stands for nothing: the parameter stays
  store(list[static_cast<size_t>(i)]);
  IndicatorPanels::chosen.insert(field);
  IndicatorPanels::RefreshAccept();
}

// The dropdown fields of each kind's panel, for telling whether a restored record set them.
const std::vector<std::string>& FieldsOf(const std::string& type) {
  // These names must match the ones in the panel rows and handlers, since they are compared as
  // text. A new panel field needs an entry here too, or restoring a record won't mark it.
  static const std::map<std::string, std::vector<std::string>, std::less<>> fields = {
      {"Mvg", {"mvgType", "mvgPeriod"}},
      {"Multiple Mvg", {"mvgType", "mmaInterval", "numberMMAPeriod"}},
      {"Bollinger Bands", {"mvgPeriod", "bollingerBandStd"}},
      {"MACD", {"MACDPeriodOne", "MACDPeriodTwo", "MACDPeriodSignal"}},
      {"RSI", {"RSIPeriod"}},
      {"Aroon", {"AroonPeriod"}},
      {"CCI", {"CCIPeriod"}},
      {"Williams %r", {"williamsPeriod"}},
      {"Stochastic", {"stochasticPeriod", "stochasticSmoothPeriod"}},
      {"ATR", {"ATRPeriod"}},
      {"ADX", {"ADXPeriod"}},
      {"Higher Timeframe", {"HigherTimeframePeriod"}},
  };
  // Static because the function returns a reference. Kinds without a panel, such as "Volume", end
  // up here.
  static const std::vector<std::string> none;
  auto it = fields.find(type);
  return it == fields.end() ? none : it->second;
}

// Common path of all openers. The type is set first because RefreshAccept reads it, and the panel
// must exist before dropdowns and buttons are placed on it. RefreshAccept comes last, when both
// the field list and the new Accept button are known; values chosen earlier can therefore make
// Accept available at once.
void OpenPanel(Widget& canvas, Plot& plot, const char* type,
               const std::vector<PanelDropdownRow>& rows) {
  IndicatorPanels::current.indicatorType = type;
  IndicatorPanels::selectingIndicatorParameters = true;
  IndicatorPanels::CreatePanel(canvas);
  IndicatorPanels::panelFields = AddPanelDropdowns(*IndicatorPanels::panel, rows, Plot::fontSize);
  IndicatorPanels::AddAcceptButton(plot);
  IndicatorPanels::AddCancelButton(plot);
  IndicatorPanels::RefreshAccept();
}

}  // namespace

// Accept is active only if each field of the open panel is in the chosen set. In the MACD panel,
// with both average periods picked but no signal period, it stays inactive.
void IndicatorPanels::RefreshAccept() {
  if (!acceptButton) return;
  // A panel without fields counts as incomplete, where the loop alone would let it pass.
  bool complete = !panelFields.empty();
  for (const std::string& f : panelFields) complete = complete && chosen.count(f) > 0;
  // A chosen timeframe must also lie above the account's own and inside the table. With five
  // timeframes and an account at index 2, only 3 and 4 pass. AcceptParameters tests the same
  // bounds again.
  if (complete && current.indicatorType == "Higher Timeframe" && TradingUser::currentUser) {
    complete = current.HigherTimeframePeriod > TradingUser::currentUser->timeFrameIndex &&
               current.HigherTimeframePeriod < TradeConstants::TimeFrameCount();
  }
  acceptButton->SetActive(complete);
}

void IndicatorPanels::CreatePanel(Widget& canvas) {
  if (panel) panel->Hide();  // an earlier panel stays hidden
  panel = canvas.AddPanel("Panel");
  panel->color = {0.25f, 0.25f, 0.25f, 1};
  AdjustRect(*panel, topRight, bottomLeft);
  // The old button sits on the panel just hidden; clearing the pointer keeps RefreshAccept from
  // switching it while the new panel is being filled.
  acceptButton = nullptr;
}

// Takes the left half of the strip below 0.3, which the dropdown rows leave free. The callback
// holds a plain pointer to the plot, so the plot must outlive the button.
void IndicatorPanels::AddAcceptButton(Plot& plot) {
  Button* b = CreateButton(*panel, {0.5f, 0.3f}, {0, 0}, "IndicatorButton");
  SetButtonLabel(*b, "Accept Parameters", Plot::fontSize, {1, 1, 1, 1});
  Plot* target = &plot;
  b->onClick = [target] { AcceptParameters(*target, true); };
  acceptButton = b;
}

void IndicatorPanels::AddCancelButton(Plot& plot) {
  Button* b = CreateButton(*panel, {1, 0.3f}, {0.5f, 0}, "IndicatorButton");
  SetButtonLabel(*b, "Cancel", Plot::fontSize, {1, 1, 1, 1});
  Plot* target = &plot;
  b->onClick = [target] { CancelParameters(*target); };
}

// Only closes the panel and brings back the add dropdown. Picks were written to the current
// parameters as they were made, and they stay there and in the chosen set.
void IndicatorPanels::CancelParameters(Plot& plot) {
  if (panel) panel->Hide();
  selectingIndicatorParameters = false;
  plot.CreateAddIndicatorDropdown();
}

// Makes restored values count as picks, so a panel of the same kind can be accepted without
// choosing again. A "Mvg" record without a type marks only "mvgPeriod", and Accept then waits for
// a type.
void IndicatorPanels::MarkRestored(const SavedIndicator& record) {
  for (const std::string& f : FieldsOf(record.indicatorType)) {
    if (f == "mvgType" && !record.mvgType) continue;
    chosen.insert(f);
  }
}

// --- openers -------------------------------------------------------------------------------------

void IndicatorPanels::InitializeMovingAveragePanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Mvg",
            {{"mvgType",
              {1, 0.65f},
              {0, 0.3f},
              "Mvg Type",
              OptionTexts(mvgTypes),
              nullptr,
              SetMovingAverageType},
             {"mvgPeriod",
              {1, 1},
              {0, 0.65f},
              "Mvg Period",
              Periods(),
              nullptr,
              SetMovingAveragePeriod}});
}

// Two dropdowns share the left half, and the third fills the right half at full height.
void IndicatorPanels::InitializeMultipleMovingAveragePanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Multiple Mvg",
            {{"mvgType",
              {0.5f, 0.65f},
              {0, 0.3f},
              "Mvg Type",
              OptionTexts(mvgTypes),
              nullptr,
              SetMovingAverageType},
             {"mmaInterval",
              {0.5f, 1},
              {0, 0.65f},
              "Space between mvgs",
              OptionTexts(mmaIntervals),
              nullptr,
              SetMultipleMovingAverageInterval},
             {"numberMMAPeriod",
              {1, 1},
              {0.5f, 0.3f},
              "Number of mvgs",
              OptionTexts(numberMMAPeriods),
              nullptr,
              SetMultipleMovingAverageNumber}});
}

// The period uses the same field and handler as the Mvg panel, so a pick in one replaces the value
// of the other.
void IndicatorPanels::InitializeBollingerBandPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Bollinger Bands",
            {{"mvgPeriod",
              {1, 1},
              {0, 0.65f},
              "Bollinger band period",
              Periods(),
              nullptr,
              SetMovingAveragePeriod},
             {"bollingerBandStd",
              {1, 0.65f},
              {0, 0.3f},
              "Standard deviation",
              OptionTexts(bollingerBandStds),
              nullptr,
              SetBollingerBandStd}});
}

// Period one is the long average and period two the short one, the reverse of the usual
// fast-then-slow order.
void IndicatorPanels::InitializeMACDPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "MACD",
            {{"MACDPeriodOne",
              {0.5f, 1},
              {0, 0.65f},
              "MACD period (long term)",
              Periods(),
              "Select Slow Mvg Period",
              SetMACDPeriodOne},
             {"MACDPeriodTwo",
              {0.5f, 0.65f},
              {0, 0.3f},
              "MACD period (short term)",
              Periods(),
              "Select ",
              SetMACDPeriodTwo},
             {"MACDPeriodSignal",
              {1, 1},
              {0.5f, 0.3f},
              "MACD signal line period",
              Periods(),
              "Select Signal Line Period",
              SetMACDPeriodSignal}});
}

void IndicatorPanels::InitializeRSIPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "RSI",
            {{"RSIPeriod",
              {1, 1},
              {0, 0.65f},
              "RSI period",
              Periods(),
              "Select RSI Period",
              SetRSIPeriod}});
}

void IndicatorPanels::InitializeAroonPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Aroon",
            {{"AroonPeriod",
              {1, 1},
              {0, 0.65f},
              "Aroon period",
              Periods(),
              "Select Aroon Period",
              SetAroonPeriod}});
}

void IndicatorPanels::InitializeCCIPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "CCI",
            {{"CCIPeriod",
              {1, 1},
              {0, 0.65f},
              "CCI period",
              Periods(),
              "Select CCI Period",
              SetCCIPeriod}});
}

void IndicatorPanels::InitializeWilliamsPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Williams %r",
            {{"williamsPeriod",
              {1, 1},
              {0, 0.65f},
              "Williams period",
              Periods(),
              "Select Williams Period",
              SetWilliamsPeriod}});
}

void IndicatorPanels::InitializeStochasticPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "Stochastic",
            {{"stochasticPeriod",
              {1, 1},
              {0, 0.65f},
              "Stochastic period",
              Periods(),
              "Select Stochastic Period",
              SetStochasticPeriod},
             {"stochasticSmoothPeriod",
              {1, 0.65f},
              {0, 0.3f},
              "Smoothing period",
              Periods(),
              "Select Smoothing Period",
              SetStochasticSmoothPeriod}});
}

void IndicatorPanels::InitializeATRPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "ATR",
            {{"ATRPeriod",
              {1, 1},
              {0, 0.65f},
              "ATR period",
              Periods(),
              "Select ATR Period",
              SetATRPeriod}});
}

void IndicatorPanels::InitializeADXPanel(Widget& canvas, Plot& plot) {
  OpenPanel(canvas, plot, "ADX",
            {{"ADXPeriod",
              {1, 1},
              {0, 0.65f},
              "ADX period",
              Periods(),
              "Select ADX Period",
              SetADXPeriod}});
}

// Offers only timeframes above the account's own. For an account at index 1 the list starts at
// index 2, so dropdown entry 1 means timeframe 2; SetHigherTimeframePeriod undoes this shift and
// must change along with it.
void IndicatorPanels::InitializeHigherTimeframe(Widget& canvas, Plot& plot) {
  const int own = TradingUser::currentUser ? TradingUser::currentUser->timeFrameIndex : 0;
  const auto& names = higherTimeFramePeriods();
  // The clamp keeps the start inside the list: an account at the last index, 4 of five, starts at
  // 5, which is the end, and gets an empty list.
  std::vector<std::string> later(names.begin() + std::min<size_t>(names.size(), own + 1),
                                 names.end());
  // A higher timeframe chosen for another account says nothing about this one.
  chosen.erase("HigherTimeframePeriod");
  // The erase has to come before this call, which ends by refreshing Accept from the chosen set.
  OpenPanel(canvas, plot, "Higher Timeframe",
            {{"HigherTimeframePeriod",
              {1, 1},
              {0, 0.65f},
              "Timeframe",
              later,
              "Select Higher Timeframe",
              SetHigherTimeframePeriod}});
  // The note goes into the free row under the dropdown. Accept stays inactive, as there is nothing
  // to choose.
  if (later.empty()) {
    Label* note = CreateText(*panel, "InfoText", {1, 0.65f}, {0, 0.3f});
    note->color = {0.8f, 0.8f, 0.8f, 1};
    note->fontSize = Plot::fontSize;
    note->text = "There is no higher timeframe than 1 day to show.";
  }
}

// --- value handlers ------------------------------------------------------------------------------

void IndicatorPanels::SetMovingAverageType(Dropdown& d) {
  Pick(d, mvgTypes, "mvgType", [](const std::string& v) { current.mvgType = v; });
}
void IndicatorPanels::SetMovingAveragePeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "mvgPeriod", [](float v) { current.mvgPeriod = v; });
}
// Indexes its own list, which differs from the periods: entry 11 is an interval of 12 here, but a
// period of 25 there.
void IndicatorPanels::SetMultipleMovingAverageInterval(Dropdown& d) {
  Pick(d, mmaIntervals, "mmaInterval", [](float v) { current.mmaInterval = v; });
}
void IndicatorPanels::SetMultipleMovingAverageNumber(Dropdown& d) {
  Pick(d, numberMMAPeriods, "numberMMAPeriod", [](float v) { current.numberMMAPeriod = v; });
}
void IndicatorPanels::SetBollingerBandStd(Dropdown& d) {
  Pick(d, bollingerBandStds, "bollingerBandStd", [](float v) { current.bollingerBandStd = v; });
}
void IndicatorPanels::SetMACDPeriodOne(Dropdown& d) {
  Pick(d, mvgPeriods, "MACDPeriodOne", [](float v) { current.MACDPeriodOne = v; });
}
void IndicatorPanels::SetMACDPeriodTwo(Dropdown& d) {
  Pick(d, mvgPeriods, "MACDPeriodTwo", [](float v) { current.MACDPeriodTwo = v; });
}
void IndicatorPanels::SetMACDPeriodSignal(Dropdown& d) {
  Pick(d, mvgPeriods, "MACDPeriodSignal", [](float v) { current.MACDPeriodSignal = v; });
}
// The cast to int loses nothing, because the entries of mvgPeriods are whole numbers. The integer
// handlers below rely on this too.
void IndicatorPanels::SetRSIPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "RSIPeriod", [](float v) { current.RSIPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetAroonPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "AroonPeriod", [](float v) { current.AroonPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetCCIPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "CCIPeriod", [](float v) { current.CCIPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetWilliamsPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "williamsPeriod",
       [](float v) { current.williamsPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetStochasticPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "stochasticPeriod",
       [](float v) { current.stochasticPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetStochasticSmoothPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "stochasticSmoothPeriod",
       [](float v) { current.stochasticSmoothPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetATRPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "ATRPeriod", [](float v) { current.ATRPeriod = static_cast<int>(v); });
}
void IndicatorPanels::SetADXPeriod(Dropdown& d) {
  Pick(d, mvgPeriods, "ADXPeriod", [](float v) { current.ADXPeriod = static_cast<int>(v); });
}

// Doesn't use Pick, because the options are a slice and the stored value is a timeframe index.
// With the account at index 2, entry 1 stores 3. The caption entry stores 2, the account's own,
// and withdraws the choice, whereas in Pick it changes nothing.
void IndicatorPanels::SetHigherTimeframePeriod(Dropdown& d) {
  const int own = TradingUser::currentUser ? TradingUser::currentUser->timeFrameIndex : 0;
  current.HigherTimeframePeriod = d.value() + own;
  if (d.value() >= 1) {
    chosen.insert("HigherTimeframePeriod");
  } else {
    chosen.erase("HigherTimeframePeriod");  // the caption entry names the account's own timeframe
  }
  // Runs after both the value and the chosen set are updated, since RefreshAccept reads the two
  // together.
  RefreshAccept();
}

}  // namespace pipsim
