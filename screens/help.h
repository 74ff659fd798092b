// The help screen: a column of topic buttons (basic use, the auto-trader workshop, the
// indicators, and the keyboard and mouse of the desktop app); a topic replaces the buttons with
// its page of text, "Back" returns from the page to the buttons or from the buttons to the main
// menu, and the back key always returns to the main menu. The background is drawn black after each
// frame.
#pragma once

#include <string>

#include "host/host.h"

namespace pipsim {

class Help : public Screen {
 public:
  explicit Help(Host& host) : Screen(host) {}

  void Open() override;
  void Frame() override;
  void AfterFrame() override;

  void InitButtons();
  void OnBasicInstructionsButton();
  void OnAutoTraderInstructionsButton();
  void OnIndicatorInstructionsButton();
  void OnDesktopInstructionsButton();
  void OnBackButton();

  static const std::string basicInstructionsString;
  static const std::string autoTraderInstructionsString;
  static const std::string indicatorInstructionsString;
  static const std::string desktopInstructionsString;

  Layer* canvas = nullptr;
  Button* basicInstructionsButton = nullptr;
  Button* autoTraderInstructionsButton = nullptr;
  Button* indicatorInstructionsButton = nullptr;
  Button* desktopInstructionsButton = nullptr;
  Button* backButton = nullptr;
  bool inTextMode = false;
  int fontSize = 0;
  Label* basicInstructionsText = nullptr;
  Label* autoTraderInstructionsText = nullptr;
  Label* indicatorInstructionsText = nullptr;
  Label* desktopInstructionsText = nullptr;

 private:
  Label* ShowPage(const std::string& text, int divisor);
};

}  // namespace pipsim
