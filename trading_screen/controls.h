// The trading screen's controls: the BUY, SELL, play and step buttons, the seven dropdowns (the
// options menu, adding and removing indicators, leverage, stop loss, take profit, speed), the
// auto-trader row (its mode and remove buttons and its label), and the desktop keys. What a
// control does to the chart, the account or the texts is done here; what reaches further (an
// order, the feed, a panel, leaving) is asked of the screen.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "trading_screen/account_texts.h"
#include "trading_screen/chart.h"
#include "trading_screen/trading_session.h"

namespace pipsim {

// What the controls ask of the trading screen.
class ControlsScreen {
 public:
  virtual void OnBuy() = 0;
  virtual void OnSell() = 0;
  virtual void OnPlay() = 0;
  virtual void StepBars(int bars) = 0;
  virtual void OnTradeModeButton() = 0;
  virtual void OnRemoveAutoTraderButton() = 0;
  virtual void OpenAccountSummary() = 0;
  virtual void OpenWorkshop() = 0;
  // The parameter panel of a chart kind ("Mvg", ..., "Volume" added at once).
  virtual void OpenIndicatorPanel(const std::string& kind) = 0;
  virtual void OpenTradeList() = 0;
  virtual void OpenGoToDate() = 0;
  virtual void Leave() = 0;
  // The account was saved on the way out: from then on no control changes it.
  virtual bool leaving() const = 0;

 protected:
  ~ControlsScreen() = default;
};

class Controls {
 public:
  // The options menu's entries, the stop loss and take profit choices in pips (0: none), and the
  // speeds (single-precision; the account holds the chosen one widened to double).
  static const std::vector<std::string> options;
  static const std::vector<float> tradeThresholds;
  static const std::vector<float> speedFloats;
  // The marks beside the options list's rows, its caption entry first: a check beside each
  // toggle that is on (for "Hide Price": while the price is hidden), nothing beside the rest.
  static std::vector<std::string> OptionMarks(const ChartStyle& style);

  Controls(Host& host, TradingSession& session, Chart& chart, AccountTexts& texts,
           ControlsScreen& screen)
      : host_(host), session_(session), chart_(chart), texts_(texts), screen_(screen) {}

  // The share of the screen's width the play and step buttons take at the band's right: a
  // tenth, or what "Step \u25B6|" needs on one line at the screen's text size (a phone held
  // upright); the three columns of dropdowns share the rest.
  static float ReplayColumn(TextMetrics& metrics, int screenWidth, int fontSize);
  // The gap between that band and the BUY and SELL buttons below it, a share of the height.
  static float OrderGap(int screenHeight);
  // The order band (Sell, the desk's column, Buy), in fractions of the screen: its top and bottom
  // below the control band's gap, and the desk's column between the two order buttons.
  static float OrderBandTop(int screenHeight) { return 0.2f - OrderGap(screenHeight); }
  static float OrderBandBottom(int screenHeight) { return 0.075f - OrderGap(screenHeight); }
  static constexpr float kDeskColumnLeft = 0.4f;
  static constexpr float kDeskColumnRight = 0.6f;

  // BUY, SELL, play and step, then the dropdowns in the order the screen makes them.
  void CreateButtons(int fontSize);
  void CreateDropdowns();

  // Each builder replaces its dropdown, which then shows its caption with value 0. The options
  // list marks each option that is on (OptionMarks).
  void CreateOptionsDropdown();
  void CreateAddIndicatorDropdown();
  void CreateRemoveIndicatorDropdown();
  void CreateLeverageDropdown();
  void CreateStopLossDropdown();
  void CreateTakeProfitDropdown();
  void CreateSpeedDropdown();
  // The handlers; a value of 0 (the caption entry) does nothing.
  void SelectOption(Dropdown& dropdown);
  void AddIndicator(Dropdown& dropdown);
  void RemoveIndicator(Dropdown& dropdown);
  void SelectLeverage(Dropdown& dropdown);
  void SelectStopLoss(Dropdown& dropdown);
  void SelectTakeProfit(Dropdown& dropdown);
  void selectSpeed(Dropdown& dropdown);
  // One of the seven has its list open.
  bool dropdownOpen() const;

  // The play button's symbol and the step button's state follow the feed.
  void ShowPlaying(bool playing);

  // The auto-trader row: its two buttons and its label, made for every assigned auto-trader.
  void CreateAutoTraderRow(const std::string& label);
  void ShowTradeModeColors(bool autoTradeMode);
  void HideAutoTraderRow();

  // The frame's key presses, for as long as the chart has the keyboard.
  void Keys(const Input& input);

  Button* buyButton() const { return buyButton_; }
  Button* sellButton() const { return sellButton_; }
  Button* playButton() const { return playButton_; }
  Button* stepButton() const { return stepButton_; }
  Button* tradeModeButton() const { return tradeModeButton_; }
  Label* autoTraderText() const { return autoTraderText_; }
  Dropdown* optionsDropdown() const { return optionsDropdown_; }
  Dropdown* addIndicatorDropdown() const { return addIndicatorDropdown_; }
  Dropdown* removeIndicatorDropdown() const { return removeIndicatorDropdown_; }
  Dropdown* leverageDropdown() const { return leverageDropdown_; }
  Dropdown* stopLossDropdown() const { return stopLossDropdown_; }
  Dropdown* takeProfitDropdown() const { return takeProfitDropdown_; }
  Dropdown* speedDropdown() const { return speedDropdown_; }

 private:
  Button* MakeButton(const char* templateName, Vec2 topRight, Vec2 bottomLeft,
                     const std::string& text, int size, Color highlighted, Color normal,
                     Color pressed);
  Dropdown* MakeDropdown(Dropdown*& field, const char* templateName, Vec2 topRight, Vec2 bottomLeft,
                         const std::string& captionEntry, const std::vector<std::string>& items,
                         const std::string& caption, void (Controls::*handler)(Dropdown&));
  void CopyChartFlagsToAccount();
  // The left edge of dropdown column 0, 1 or 2, or with 3 the replay column's.
  float ColumnX(int column) const;

  Host& host_;
  TradingSession& session_;
  Chart& chart_;
  AccountTexts& texts_;
  ControlsScreen& screen_;
  int fontSize_ = 14;
  float replayColumn_ = 0.1f;

  Button* buyButton_ = nullptr;
  Button* sellButton_ = nullptr;
  Button* playButton_ = nullptr;
  Button* stepButton_ = nullptr;  // beside play: one bar while paused
  Button* tradeModeButton_ = nullptr;
  Button* removeAutoTraderButton_ = nullptr;
  Label* autoTraderText_ = nullptr;
  Dropdown* optionsDropdown_ = nullptr;
  Dropdown* addIndicatorDropdown_ = nullptr;
  Dropdown* removeIndicatorDropdown_ = nullptr;
  Dropdown* leverageDropdown_ = nullptr;
  Dropdown* stopLossDropdown_ = nullptr;
  Dropdown* takeProfitDropdown_ = nullptr;
  Dropdown* speedDropdown_ = nullptr;
};

}  // namespace pipsim
