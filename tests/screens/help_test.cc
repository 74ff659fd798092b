// The help screen: its pages, the back rules and the black background.
#include "screens/help.h"

#include "screens/screen_names.h"
#include "screens_fixture.h"

namespace pipsim {
namespace {

// Drives the help screen on the headless host: a test opens it, clicks a topic or Back, then reads
// which widgets are visible. The first test needs no host; it cuts the static page texts into
// lines and checks lengths and blank rows by index. SplitLines keeps empty pieces, so a text that
// ends in a line break yields one last empty entry, and an empty text yields a single empty entry.
// Widget pointers come from the screen that is current, so tests fetch them again after opening it
// anew.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = s.find('\n', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(HelpTexts, PagesHaveTheirLinesAndBreaks) {
  const auto basic = SplitLines(Help::basicInstructionsString);
  ASSERT_EQ(basic.size(), 14u) << "thirteen lines and a final line break";
  EXPECT_EQ(basic[0], "Basic instructions: ");
  EXPECT_EQ(basic[5], "");
  EXPECT_EQ(basic[11], "Scroll data : swipe or drag screen ");
  EXPECT_EQ(basic[13], "");

  const auto auto_ = SplitLines(Help::autoTraderInstructionsString);
  ASSERT_EQ(auto_.size(), 16u);
  // The last entry holds text, so unlike the basic page this one has no final line break.
  EXPECT_EQ(auto_.back(),
            "Marker Color Code: Orange=Enter SELL, Magenta=Exit SELL, Blue=Enter BUY, Cyan=Exit "
            "BUY");
  for (size_t empty : {2u, 5u, 9u, 12u, 14u}) EXPECT_EQ(auto_[empty], "") << empty;

  const auto ind = SplitLines(Help::indicatorInstructionsString);
  ASSERT_EQ(ind.size(), 24u);
  EXPECT_EQ(ind[3], "TREND Indicators: (5 total)");
  EXPECT_EQ(ind[10], "MOMENTUM and OVERBOUGHT/SOLD Indicators: (6 total)");
  // Two entries follow at 19 and 20, and the blank at 21 closes the group, which agrees with the
  // total in the heading.
  EXPECT_EQ(ind[18], "OTHER Indicators (2 total)");
  EXPECT_EQ(ind[15], "Williams %r oscillator");
  EXPECT_EQ(ind[21], "");
  EXPECT_EQ(ind[23],
            "The indicators can be removed at any time using the 'Remove Indicator' dropdown "
            "menu");
}

class HelpTest : public testing::ScreensTest {
 protected:
  Help& Screen() { return Current<Help>(); }
  // Gathers the texts of visible labels made from the page template, leaving out labels of other
  // templates. Comparing the result with a one-element list proves both that the page shows and
  // that no second page shows with it.
  std::vector<std::string> VisiblePages() {
    std::vector<std::string> out;
    for (Widget* w : host.VisibleWidgets()) {
      if (w->kind() == WidgetKind::kLabel && w->templateName() == "InfoText") {
        out.push_back(static_cast<Label*>(w)->text);
      }
    }
    return out;
  }
};

TEST_F(HelpTest, TopicButtonsShowTheirPageAtItsFontSize) {
  SetSize(1080, 1920);
  struct Case {
    // A pointer to member lets the table name a button before a screen exists; it is applied to
    // the current screen after the case has opened it.
    Button* Help::*button;
    const std::string* text;
    int font;  // 0: the keyboard page, which takes the size it fits at (its own test)
  };
  for (const Case& c :
       {Case{&Help::basicInstructionsButton, &Help::basicInstructionsString, 64},
        Case{&Help::autoTraderInstructionsButton, &Help::autoTraderInstructionsString, 38},
        Case{&Help::indicatorInstructionsButton, &Help::indicatorInstructionsString, 38},
        Case{&Help::desktopInstructionsButton, &Help::desktopInstructionsString, 0}}) {
    Open(kHelpScene);
    // At a height of 1920 this is 1920 / 30 = 64. The smaller 38 in the table is 1920 / 50 = 38.4,
    // truncated.
    EXPECT_EQ(Screen().fontSize, 64);
    EXPECT_EQ(Screen().basicInstructionsButton->label()->text, "How to do basic stuff?");
    EXPECT_EQ(Screen().backButton->colors.normalColor, (Color{0.2f, 0.2f, 0.2f, 1}));
    Click(Screen().*c.button);
    EXPECT_TRUE(Screen().inTextMode);
    EXPECT_EQ(VisiblePages(), (std::vector<std::string>{*c.text}));
    for (Widget* w : host.VisibleWidgets()) {
      if (w->kind() == WidgetKind::kLabel && w->templateName() == "InfoText") {
        if (c.font != 0) {
          EXPECT_EQ(static_cast<Label*>(w)->fontSize, c.font);
        }
        EXPECT_EQ(static_cast<Label*>(w)->color, (Color{0.8f, 0.8f, 0.8f, 1}));
        // Y runs upwards: the page starts at 0.2 * 1920 = 384 and ends at 384 + 1536 = 1920, the
        // top, which leaves the bottom fifth to Back.
        EXPECT_EQ(w->rect(), (PixelRect{0, 384, 1080, 1536}));
      }
    }
    EXPECT_FALSE(Screen().basicInstructionsButton->IsVisible());
    EXPECT_FALSE(Screen().desktopInstructionsButton->IsVisible());
    EXPECT_TRUE(Screen().backButton->IsVisible());
  }
}

TEST_F(HelpTest, TheDesktopTopicFillsTheFreeRowAboveBack) {
  SetSize(1280, 720);
  Open(kHelpScene);
  Button* desktop = VisibleButton("Keyboard and mouse");
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop, Screen().desktopInstructionsButton);
  // At 720 high a row is a fifth, 144: Back takes 0 to 144, this topic 144 to 288, and the
  // indicator topic starts at 288.
  EXPECT_EQ(desktop->rect(), (PixelRect{0, 144, 1280, 144}));
  EXPECT_EQ(desktop->label()->fontSize, 24);
  // No topic covers another, and Back keeps the bottom row.
  EXPECT_EQ(Screen().indicatorInstructionsButton->rect().y, desktop->rect().Top());
  EXPECT_EQ(Screen().backButton->rect().Top(), desktop->rect().y);
  // Back from the page hides it and brings back all four topics.
  Click(desktop);
  ASSERT_EQ(VisiblePages(), (std::vector<std::string>{Help::desktopInstructionsString}));
  Click(VisibleButton("Back"));
  EXPECT_TRUE(VisiblePages().empty());
  EXPECT_NE(VisibleButton("Keyboard and mouse"), nullptr);
  EXPECT_NE(VisibleButton("How to do basic stuff?"), nullptr);
}

TEST_F(HelpTest, TheKeyboardPageIsAsLargeAsShowsItWholeBetweenTheOtherPagesSizes) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{720, 1280},
                      std::pair{2048, 1536}, std::pair{1080, 1920}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SetSize(w, h);
    Open(kHelpScene);
    Click(Screen().desktopInstructionsButton);
    Frame();
    Label* page = Screen().desktopInstructionsText;
    ASSERT_NE(page, nullptr);
    const int size = page->fontSize;
    // The bounds truncate: 720 high allows 14 to 24, and 1920 high allows 38 to 64.
    EXPECT_GE(size, h / 50);
    EXPECT_LE(size, h / 30);
    EXPECT_FALSE(page->Overflows(host.metrics())) << "at " << size << " px it scrolls";
    // Below the upper bound the size must be the largest that fits, so one pixel more has to
    // overflow. At the bound itself a larger size could still fit, and nothing is tried.
    if (size < h / 30) {
      page->fontSize = size + 1;
      EXPECT_TRUE(page->Overflows(host.metrics())) << "it would show whole at " << size + 1;
    }
  }
}

TEST_F(HelpTest, BackFromAPageReturnsToTheButtonsAndTheNextPageShowsAlone) {
  Open(kHelpScene);
  Click(Screen().basicInstructionsButton);
  Click(VisibleButton("Back"));
  EXPECT_FALSE(Screen().inTextMode);
  EXPECT_TRUE(VisiblePages().empty());
  Click(VisibleButton("How to use Indicators?"));
  EXPECT_EQ(VisiblePages(), (std::vector<std::string>{Help::indicatorInstructionsString}));
  Click(VisibleButton("Back"));
  // The first Back only leaves the page; this second one, pressed on the topic buttons, leaves the
  // screen.
  Click(VisibleButton("Back"));
  EXPECT_EQ(host.screenName(), kMainMenuScene);
}

TEST_F(HelpTest, TheBackKeyLeavesFromAPageAndTheNextVisitStartsOnTheButtons) {
  Open(kHelpScene);
  Click(Screen().autoTraderInstructionsButton);
  // The key differs from the Back button: one press goes straight from a page to the main menu.
  BackKey();
  EXPECT_EQ(host.screenName(), kMainMenuScene);
  Open(kHelpScene);
  EXPECT_FALSE(Screen().inTextMode);
  EXPECT_TRUE(VisiblePages().empty());
  Click(Screen().backButton);
  EXPECT_EQ(host.screenName(), kMainMenuScene);
}

TEST_F(HelpTest, DrawsABlackBackgroundUnderItsWidgets) {
  Open(kHelpScene);
  Frame();
  const auto& batches = host.drawList().batches();
  // The buttons are visible in this frame too, yet the list holds one batch, so widgets are not
  // part of it. The corners run from 0 to 1, covering the screen at whatever size it has.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].type, PrimitiveType::kQuads);
  EXPECT_EQ(
      batches[0].vertices,
      (std::vector<DrawVertex>{
          {0, 0, {0, 0, 0, 1}}, {0, 1, {0, 0, 0, 1}}, {1, 1, {0, 0, 0, 1}}, {1, 0, {0, 0, 0, 1}}}));
}

TEST_F(HelpTest, LongPagesScroll) {
  Open(kHelpScene);  // 720 high: the auto-trader page at 14 px is taller than its label
  Click(Screen().autoTraderInstructionsButton);
  Label* page = Screen().autoTraderInstructionsText;
  SetSize(400, 720);
  Frame();
  // A page that fits has nothing to scroll, so overflowing is a precondition of the wheel check
  // below.
  ASSERT_TRUE(page->Overflows(host.metrics()));
  // The pointer is placed over the page before the wheel turns, and both reach the host in the
  // same frame. A negative turn must move the text to a positive scroll.
  tracker.PointerMove(page->rect().Center(), true);
  tracker.Wheel(-2);
  Frame();
  EXPECT_GT(page->scroll, 0);
}

}  // namespace
}  // namespace pipsim
