// The auto-trader: the conversions from indicator series to trigger series (per bar 1 for the
// BUY side, -1 for the SELL side, 0 for nothing), and the workshop in which the player selects a
// ready auto-trader or builds one from an entry and an exit trigger.
//
// The conversions are pure and live with the autotrader library. The workshop is a panel over the
// trading screen; its state is static (it outlives the screen's widgets, which is why the trading
// screen forgets the widget pointers when it opens) and its operations are defined with the
// trading screen, so that this header needs no host type beyond the forward declarations below.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "indicators/indicator.h"
#include "market/price_bar.h"
#include "market/saved_indicator.h"

namespace pipsim {

class Panel;
class Button;
class Dropdown;
class Widget;
class Plot;
struct Vec2;

struct AutoTrader {
  // --- conversions ---------------------------------------------------------------------------
  // Each returns a new series and changes none of its inputs. The value at bar k depends only on
  // the indicator values at bars k and k - 1.

  // Crossings of the close through a line. directionThresholds: element 0 the crossing that gives
  // 1, element 1 the crossing that gives -1; 0 = upward, 1 = downward, anything else matches
  // nothing. The first element is always 0; the result has max(1, closePrice.size()) elements.
  static Series GetMvgCrossover(const Series& closePrice, const Series& mvg,
                                const std::array<int, 2>& directionThresholds);
  // The same with the upward test against the upper band bbands[0] and the downward test against
  // the lower band bbands[1].
  static Series GetBBandCrossover(const Series& closePrice, const std::vector<Series>& bbands,
                                  const std::array<int, 2>& directionThresholds);
  // Levels around the pivot 0.
  static Series ConvertCCIToEntries(const Series& cci,
                                    const std::array<double, 2>& buySellThresholds);
  // Levels around the pivot 50.
  static Series ConvertStochasticRSIToEntries(const Series& stochRSI,
                                              const std::array<double, 2>& buySellThresholds);
  // Levels of the Aroon oscillator (high line minus low line) around the pivot 0.
  static Series ConvertAroonToEntries(const Series& lowAroon, const Series& highAroon,
                                      const std::array<double, 2>& buySellThresholds);

  // Threshold pair to direction pair: truncation toward zero.
  static std::array<int, 2> DirectionPair(const std::array<double, 2>& thresholds);

  // --- the workshop --------------------------------------------------------------------------
  // Opened from the trading screen's options menu. First view: select a ready auto-trader,
  // build a custom one, or cancel. Accept replaces the account's auto-trader; Cancel changes
  // nothing.

  static void CreatePanel(Widget& canvas, Plot& plot);

  // The selection view: "Remove All", then every auto-trader of the selection list.
  static void UsePreOptimizedAutoTrader();
  static void SetPreselectedAutoTrader(Dropdown& dropdown);

  // The build view: entry and exit trigger types, then their four thresholds.
  static void BuildCustomAutoTrader();
  static void SetEntryTriggerType(Dropdown& dropdown);
  static void SetExitTriggerType(Dropdown& dropdown);
  static void SetBuyEntryTrigger(Dropdown& dropdown);
  static void SetSellEntryTrigger(Dropdown& dropdown);
  static void SetBuyExitTrigger(Dropdown& dropdown);
  static void SetSellExitTrigger(Dropdown& dropdown);
  // Offers Accept once the build is complete: all four thresholds chosen and the indicators its
  // types need accepted in their panels.
  static void CheckForAccept();
  // Opens the indicator parameter panel of one trigger type over the workshop; triggerType is
  // "entry" or "exit". A label that names no indicator opens nothing.
  static void GetIndicator(const std::string& indicatorLabel, const std::string& triggerType);

  static void AddPreselectButton();
  static void AddCreateCustomButton();
  static void AddCancelMainButton();
  static void AddAcceptButton(const Vec2& topRight, const Vec2& bottomLeft);
  static void AddCancelButton(const Vec2& topRight, const Vec2& bottomLeft);

  static void AcceptParameters();
  static void CancelParameters();

  // True while the workshop's panel is showing.
  static bool Showing();
  // Any of the six dropdowns of the build view has its list open.
  static bool AnyTriggerDropdownOpen();

  // The trading screen opened anew: the widgets, the screen and the indicators computed over its
  // history went with the old one. The choices are kept.
  static void ForgetScreen();
  // Everything back to its start-up value (tests).
  static void ResetStatics();

  // Widgets.
  static Panel* panel;
  static Plot* plt;
  static Widget* canv;
  static Button* preSelectAutoTraderButton;
  static Button* createCustomAutoTraderButton;
  static Button* cancelMainButton;
  static Button* acceptButton;
  static Button* cancelButton;
  static Dropdown* preselectedAutoTraderDropdown;
  static Dropdown* entryTriggerTypeDropdown;
  static Dropdown* exitTriggerTypeDropdown;
  static Dropdown* buyEntryTriggerDropdown;
  static Dropdown* sellEntryTriggerDropdown;
  static Dropdown* buyExitTriggerDropdown;
  static Dropdown* sellExitTriggerDropdown;

  // Choices.
  static int entryTriggerTypeIndex;
  static int exitTriggerTypeIndex;
  static int buyEntryTriggerIndex;
  static int sellEntryTriggerIndex;
  static int buyExitTriggerIndex;
  static int sellExitTriggerIndex;
  static bool buyEntryTriggerSet;
  static bool sellEntryTriggerSet;
  static bool buyExitTriggerSet;
  static bool sellExitTriggerSet;
  // An auto-trader was picked in the selection view showing now (Accept waits for it).
  static bool preselectedAutoTraderChosen;
  static std::shared_ptr<Indicator> entryTriggerIndicator;
  static std::shared_ptr<Indicator> exitTriggerIndicator;
  static std::optional<SavedIndicator> savedEntryIndicator;
  static std::optional<SavedIndicator> savedExitIndicator;
  // Index into the selection list of the chosen auto-trader; -1: a custom build.
  static int currentPreselectedAutoTraderIndex;

  // Trigger types and their threshold rows (row i belongs to type i). An option's value is the
  // threshold that is stored.
  static const std::vector<std::string> entryTriggerTypes;
  static const std::vector<std::string> exitTriggerTypes;
  static const std::vector<std::vector<std::string>> entryTriggerThresholdLabels;
  static const std::vector<std::vector<double>> entryTriggerThresholdValues;
  static const std::vector<std::vector<std::string>> exitTriggerThresholdLabels;
  static const std::vector<std::vector<double>> exitTriggerThresholdValues;
  // The option texts of a row: label and value ("Aroon < -90", "pips=25"), or the label alone for
  // the crossover kinds.
  static std::vector<std::string> ThresholdOptions(const std::string& type,
                                                   const std::vector<std::string>& labels,
                                                   const std::vector<double>& values);
};

}  // namespace pipsim
