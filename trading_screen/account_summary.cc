#include "trading_screen/account_summary.h"

#include "base/number_format.h"
#include "host/widget.h"
#include "market/trading_user.h"
#include "screens/widget_placement.h"
#include "trading_screen/plot.h"

namespace pipsim {

Panel* AccountSummary::panel = nullptr;
std::vector<Label*> AccountSummary::lines;
Button* AccountSummary::cancelButton = nullptr;
Button* AccountSummary::equityCurveButton = nullptr;
Plot* AccountSummary::plt = nullptr;

namespace {

std::string Rounded(double value) {
  return FormatGeneral(RoundHalfEven(value, 2));
}

// Top and bottom edges of the eleven lines, in fractions of the screen height.
constexpr float kEdges[12] = {0.5f,    0.4688f, 0.4375f, 0.4063f, 0.375f,  0.3438f,
                              0.3125f, 0.2813f, 0.25f,   0.2188f, 0.1875f, 0.1563f};

}  // namespace

void AccountSummary::ResetStatics() {
  panel = nullptr;
  lines.clear();
  cancelButton = equityCurveButton = nullptr;
  plt = nullptr;
}

std::vector<std::string> AccountSummary::Texts(int startIndex, int liveIndex) {
  const TradingUser& user = *TradingUser::currentUser;
  const TradeController& t = user.tradeController;
  return {
      "Account Summary: ",
      "Equity: " + Rounded(user.accountEquity),
      "Number of Trades: " + std::to_string(t.closedTrades.size()),
      "Average Win (pips): " + Rounded(t.GetAverageWinPips()),
      "Average Loss (pips): " + Rounded(t.GetAverageLossPips()),
      "Winning %: " + Rounded(100 * t.GetWinningPercentage()),
      "Total ROI: " + Rounded(100 * t.GetTotalROI()) + "%",
      "Yearly ROI: " + Rounded(100 * t.GetYearlyROI(startIndex, liveIndex)) + "%",
      "Total Pips Gained: " + Rounded(t.GetPipsGained()),
      "Average Trade Duration: " + Rounded(t.GetAverageTradeDurationHours()) + " Hours",
      "Days Elapsed: " + Rounded(t.GetTotalTimeElapsedDays(startIndex, liveIndex)),
  };
}

void AccountSummary::CreatePanel(Widget& container, Plot& plot) {
  plt = &plot;
  plot.accountSummaryActive = true;
  panel = container.AddPanel("Panel");
  panel->color = {0.25f, 0.25f, 0.25f, 1};
  AdjustRect(*panel, {1, 0.5f}, {0, 0});

  const DataHolder& h = *plot.dataHolder;
  const std::vector<std::string> texts = Texts(h.startIndex, h.currentDataPoint);
  lines.clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    Label* line = CreateText(container, "InfoText", {1, kEdges[i]}, {0, kEdges[i + 1]});
    line->fontSize = fontSize;
    line->color = i == 0 ? Color{0.8f, 0.8f, 0.4f, 1} : Color{0.8f, 0.8f, 0.8f, 1};
    line->text = texts[i];
    lines.push_back(line);
  }

  cancelButton = CreateButton(*panel, {0.5f, 0.1f}, {0, 0}, "IndicatorButton");
  SetButtonLabel(*cancelButton, "Cancel", Plot::fontSize, {1, 1, 1, 1});
  cancelButton->onClick = [] { OnCancelButton(); };
  equityCurveButton = CreateButton(*panel, {1, 0.1f}, {0.5f, 0}, "IndicatorButton");
  SetButtonLabel(*equityCurveButton, "View Equity Curve", Plot::fontSize, {1, 1, 1, 1});
  equityCurveButton->onClick = [] { OnEquityCurveButton(); };
}

void AccountSummary::OnEquityCurveButton() {
  if (!plt || !TradingUser::currentUser) return;
  plt->ToggleEquityCurve(&TradingUser::currentUser->tradeController.equityCurve);
}

void AccountSummary::OnCancelButton() {
  if (panel) panel->Hide();
  for (Label* line : lines) line->Hide();
  if (plt) {
    plt->showEquityCurve = false;
    plt->accountSummaryActive = false;
  }
}

}  // namespace pipsim
