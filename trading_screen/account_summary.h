// The account summary over the lower half of the trading screen: eleven lines of statistics,
// computed once when it opens, and the buttons that show the equity curve and close the panel.
// A third button switches the lines to the strategy report (drawdown, profit factor, expectancy,
// runs, exposure, Sharpe and Sortino) and back; while the report shows, the equity curve is the
// one it is computed from, the equity marked to market at every bar's close.
#pragma once

#include <string>
#include <vector>

namespace pipsim {

class Plot;
class Panel;
class Label;
class Button;
class Widget;

struct AccountSummary {
  static Panel* panel;
  static std::vector<Label*> lines;  // title first, top to bottom
  static Button* cancelButton;
  static Button* equityCurveButton;
  static Button* strategyReportButton;
  static std::vector<Label*> reportLines;  // the report's title and lines, made when first shown
  static bool reportShown;
  // The equity at each bar's close from the start index to the live index, as of the last time
  // the report was shown; the chart's equity panel draws it while the report shows.
  static std::vector<double> reportEquity;
  static constexpr int fontSize = 35;
  static Plot* plt;

  static void CreatePanel(Widget& container, Plot& plot);
  static void OnEquityCurveButton();
  static void OnCancelButton();
  // Shows the strategy report of the account's trades so far (computed now) in place of the
  // eleven lines, or the eleven lines again; the button's text names what it will show next.
  static void OnStrategyReportButton();

  // The eleven texts for the current account and the plot's start and live index.
  static std::vector<std::string> Texts(int startIndex, int liveIndex);
  // The same for what `plot` may show of the account (nothing of the bar not drawn yet).
  static std::vector<std::string> Texts(const Plot& plot);

  static void ResetStatics();
};

}  // namespace pipsim
