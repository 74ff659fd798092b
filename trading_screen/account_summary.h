// The account summary over the lower half of the trading screen: eleven lines of statistics,
// computed once when it opens, and the buttons that show the equity curve and close the panel.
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
  static constexpr int fontSize = 35;
  static Plot* plt;

  static void CreatePanel(Widget& container, Plot& plot);
  static void OnEquityCurveButton();
  static void OnCancelButton();

  // The eleven texts for the current account and the plot's start and live index.
  static std::vector<std::string> Texts(int startIndex, int liveIndex);

  static void ResetStatics();
};

}  // namespace pipsim
