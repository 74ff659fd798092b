// The current indicator parameters (what the player last picked in a parameter panel), and the
// operations that turn them into an indicator on the trading screen and keep a record of it in
// the account so that the screen can rebuild the same indicators when it opens.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "market/saved_indicator.h"

namespace pipsim {

class Plot;
class Panel;
class Dropdown;
class Button;
class Widget;

struct IndicatorPanels {
  // The current parameters, one set for the whole run; the same eighteen fields as a record.
  static SavedIndicator current;
  static bool selectingIndicatorParameters;

  // The option lists of the panels.
  static const std::vector<std::string> mvgTypes;
  static const std::vector<float> mvgPeriods;
  static const std::vector<float> numberMMAPeriods;
  static const std::vector<float> mmaIntervals;
  static const std::vector<float> bollingerBandStds;
  static const std::vector<std::string>& higherTimeFramePeriods();
  static const std::vector<int> higherTimeFrameUnits;

  // creatingNew: the player accepted a panel (the record is saved first); otherwise a saved
  // record is being rebuilt. Returns false when nothing could be built.
  static bool AcceptParameters(Plot& plot, bool creatingNew);
  // Appends a record of the current parameters to the current account and saves the list.
  static void SaveIndicator(Plot& plot);
  // Restores the record into the current parameters and builds it without saving.
  static bool LoadIndicator(const SavedIndicator& savedIndicator, Plot& plot);
  // The volume indicator needs no parameters.
  static void InitializeVolumeIndicator(Plot& plot);

  // --- the parameter panels over the lowest 30 % of the trading screen ---
  static Panel* panel;
  static Vec2 topRight;
  static Vec2 bottomLeft;
  static void InitializeMovingAveragePanel(Widget& canvas, Plot& plot);
  static void InitializeMultipleMovingAveragePanel(Widget& canvas, Plot& plot);
  static void InitializeBollingerBandPanel(Widget& canvas, Plot& plot);
  static void InitializeMACDPanel(Widget& canvas, Plot& plot);
  static void InitializeRSIPanel(Widget& canvas, Plot& plot);
  static void InitializeAroonPanel(Widget& canvas, Plot& plot);
  static void InitializeCCIPanel(Widget& canvas, Plot& plot);
  static void InitializeWilliamsPanel(Widget& canvas, Plot& plot);
  static void InitializeStochasticPanel(Widget& canvas, Plot& plot);
  static void InitializeATRPanel(Widget& canvas, Plot& plot);
  static void InitializeADXPanel(Widget& canvas, Plot& plot);
  static void InitializeHigherTimeframe(Widget& canvas, Plot& plot);
  static void CreatePanel(Widget& canvas);
  static void AddAcceptButton(Plot& plot);
  static void AddCancelButton(Plot& plot);
  static void CancelParameters(Plot& plot);

  // Value handlers: the dropdown's value is the position of the chosen entry (0: caption entry).
  static void SetMovingAverageType(Dropdown& d);
  static void SetMovingAveragePeriod(Dropdown& d);
  static void SetMultipleMovingAverageInterval(Dropdown& d);
  static void SetMultipleMovingAverageNumber(Dropdown& d);
  static void SetBollingerBandStd(Dropdown& d);
  static void SetMACDPeriodOne(Dropdown& d);
  static void SetMACDPeriodTwo(Dropdown& d);
  static void SetMACDPeriodSignal(Dropdown& d);
  static void SetRSIPeriod(Dropdown& d);
  static void SetAroonPeriod(Dropdown& d);
  static void SetCCIPeriod(Dropdown& d);
  static void SetWilliamsPeriod(Dropdown& d);
  static void SetStochasticPeriod(Dropdown& d);
  static void SetStochasticSmoothPeriod(Dropdown& d);
  static void SetATRPeriod(Dropdown& d);
  static void SetADXPeriod(Dropdown& d);
  static void SetHigherTimeframePeriod(Dropdown& d);

  // Parameters that hold a value chosen in this run or restored from a record; Accept is offered
  // only once every dropdown of the open panel has one.
  static std::set<std::string> chosen;
  static Button* acceptButton;
  static std::vector<std::string> panelFields;
  static void RefreshAccept();
  // The dropdown fields of a restored record's kind now hold values.
  static void MarkRestored(const SavedIndicator& record);

  static void ResetStatics();
};

}  // namespace pipsim
