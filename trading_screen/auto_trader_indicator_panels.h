// The parameter panels the auto-trader workshop opens over itself, one per kind of trigger
// indicator. Accept computes the indicator over the trading screen's history and hands it, with its
// parameter record, to the workshop as the entry or the exit indicator of the build; nothing is
// drawn or recorded with the account here.
#pragma once

#include <optional>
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

struct AutoTraderIndicatorPanels {
  // Option lists.
  static const std::vector<std::string> mvgTypes;
  static const std::vector<float> mvgPeriods;
  static const std::vector<float> bollingerBandStds;

  // Current parameters: the last value chosen in any panel of this run, kept across openings.
  // Six of them belong to no panel here and stay 0.
  static std::optional<std::string> mvgType;
  static float mvgPeriod;
  static float numberMMAPeriod;
  static float mmaInterval;
  static float bollingerBandStd;
  static float MACDPeriodOne;
  static float MACDPeriodTwo;
  static float MACDPeriodSignal;
  static int RSIPeriod;
  static int AroonPeriod;
  static int CCIPeriod;
  static int williamsPeriod;
  static int stochasticPeriod;
  static int stochasticSmoothPeriod;
  static int ATRPeriod;
  static int ADXPeriod;
  static int HigherTimeframePeriod;

  // Kind of the panel last opened, and which side of the build it is for ("entry" or "exit").
  static std::string indicatorType;
  static std::string triggerType;
  static Panel* panel;
  static Button* acceptButton;
  // Where the next panel opens.
  static Vec2 topRight;
  static Vec2 bottomLeft;

  static void AdjustCanvasPosition(Vec2 topR, Vec2 bottomL);

  static void InitializeAroonPanel(Widget& canvas, Plot& plot);
  static void InitializeCCIPanel(Widget& canvas, Plot& plot);
  static void InitializeRSIPanel(Widget& canvas, Plot& plot);
  static void InitializeStochasticPanel(Widget& canvas, Plot& plot);
  static void InitializeMovingAveragePanel(Widget& canvas, Plot& plot);
  static void InitializeBollingerBandPanel(Widget& canvas, Plot& plot);
  static void InitializeMACDPanel(Widget& canvas, Plot& plot);

  static void CreatePanel(Widget& canvas);
  static void AddAcceptButton(Plot& plot);
  static void AddCancelButton(Plot& plot);

  // Value handlers: option k >= 1 stores element k - 1 of the dropdown's list; the caption entry
  // stores nothing.
  static void SetAroonPeriod(Dropdown& d);
  static void SetCCIPeriod(Dropdown& d);
  static void SetRSIPeriod(Dropdown& d);
  static void SetStochasticPeriod(Dropdown& d);
  static void SetStochasticSmoothPeriod(Dropdown& d);
  static void SetMovingAveragePeriod(Dropdown& d);
  static void SetMovingAverageType(Dropdown& d);
  static void SetBollingerBandStd(Dropdown& d);
  static void SetMACDPeriodOne(Dropdown& d);
  static void SetMACDPeriodTwo(Dropdown& d);
  static void SetMACDPeriodSignal(Dropdown& d);

  // Builds the indicator from the current parameters and gives it to the workshop. Does nothing
  // until every dropdown of the open panel has had a value chosen in this run.
  static void AcceptParameters(Plot& plot);
  static SavedIndicator GetSavedIndicator();
  static void CancelParameters(Plot& plot);

  // Parameters chosen in this run (a panel's Accept waits for all of its own), and the fields of
  // the open panel.
  static std::set<std::string> chosen;
  static std::vector<std::string> panelFields;
  static bool ReadyToAccept();

  // The screen's widgets are gone (the trading screen opened anew).
  static void ForgetScreen();
  static void ResetStatics();
};

}  // namespace pipsim
