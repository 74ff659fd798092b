// The trading screen's keys and the moves of its window by keys, the wheel and the trade list:
// what each press asks for (and what a held key's repeats may not), and moves that stop at the
// limits instead of being dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/host/host_fixture.h"
#include "trading_screen/chart_moves.h"
#include "trading_screen/key_bindings.h"

namespace pipsim {
namespace {

// Every bar is the same dummy, since these tests look at indexes and counts, never at prices.
// `live` becomes the live index and `scrollLimit` the floor below which the window may not scroll.
DataHolder Holder(int bars, int live, int scrollLimit = 0) {
  PriceHistory history(static_cast<size_t>(bars), PriceBar{1, 1, 1, 1, 0, 0, 0});
  DataHolder h(std::move(history), live, scrollLimit);
  return h;
}

// The scroll position is one past the right-most drawn bar. The lowest is one more than the larger
// of window length and scroll limit, capped at the live index: 100 bars with no limit give 101, a
// limit of 500 gives 501, and with 50 bars of history 101 is cut to 50.
TEST(ChartMoves, BoundsLeaveAFullWindowAndEndAtTheLiveEdge) {
  struct Case {
    int live, scrollLimit, plotLength, lowest, highest;
  };
  const Case cases[] = {
      {1300, 0, 100, 101, 1300},      // the bars before the start bar are history too
      {1300, 1300, 100, 1300, 1300},  // a floor at the live index leaves nowhere to go
      {1300, 500, 100, 501, 1300},
      {50, 0, 100, 50, 50},  // less history than a window
  };
  for (const Case& c : cases) {
    const DataHolder h = Holder(2000, c.live, c.scrollLimit);
    const ChartMoves::Bounds b = ChartMoves::BoundsFor(h, c.plotLength);
    EXPECT_EQ(b.lowest, c.lowest) << c.live << " " << c.scrollLimit;
    EXPECT_EQ(b.highest, c.highest);
    // Targets far outside either bound must land on the bound itself, so a large jump still moves
    // the window.
    EXPECT_EQ(ChartMoves::Clamp(h, c.plotLength, -1000000000LL), c.lowest);
    EXPECT_EQ(ChartMoves::Clamp(h, c.plotLength, 1000000000LL), c.highest);
  }
  // A step is a tenth of the window, but at least one bar: 6 / 10 would be 0 in whole numbers and
  // the key would do nothing.
  EXPECT_EQ(ChartMoves::StepFor(100), 10);
  EXPECT_EQ(ChartMoves::StepFor(6), 1);
}

TEST(ChartMoves, ATradeIsCentredWithinTheBounds) {
  const DataHolder h = Holder(2000, 1300);
  // The middle of the trade is bar 1005; half a window (50) and one more, as the scroll position
  // is exclusive, give 1056. The window then draws bars 956 to 1055.
  EXPECT_EQ(ChartMoves::ScrollToShow(h, 100, 1000, 1010), 1056);
  EXPECT_EQ(ChartMoves::ScrollToShow(h, 100, 1010, 1000), 1056) << "either order";
  EXPECT_EQ(ChartMoves::ScrollToShow(h, 100, 1290, 1299), 1300) << "not past the live edge";
  EXPECT_EQ(ChartMoves::ScrollToShow(h, 100, 3, 9), 101) << "not before the oldest window";
}

// Each click in multiplies the length by 0.9 and each click out divides by it: 100 becomes 90, 73
// after three clicks, or 111 going out. With the pointer halfway at scroll 1300, the bar under it
// is 1200 + 50 = 1250, and half of the new 90 bars to its right puts the scroll at 1295.
TEST(ChartMoves, WheelZoomKeepsTheBarUnderThePointerAndStopsAtTheLimits) {
  struct Case {
    const char* what;
    int plotLength, scroll, clicks;
    // The pointer's place across the window, from 0 at the left edge to 1 at the right.
    double at;
    int wantLength, wantScroll;
  };
  const Case cases[] = {
      {"in at the right edge stays at live", 100, 1300, 1, 1.0, 90, 1300},
      {"three steps in", 100, 1300, 3, 1.0, 73, 1300},
      {"in around the middle", 100, 1300, 1, 0.5, 90, 1295},
      {"out around the middle, held at live", 100, 1300, -1, 0.5, 111, 1300},
      {"out off the live edge", 100, 1000, -1, 0.5, 111, 1006},
      {"a fast flick in lands on the fewest bars", 100, 1300, 50, 1.0, 6, 1300},
      {"a fast flick out lands on what the history holds", 100, 1300, -80, 1.0, 1299, 1300},
      {"a short window still zooms", 8, 1300, 1, 1.0, 7, 1300},
      {"the fewest bars stay", 6, 1300, 2, 1.0, 6, 1300},
  };
  for (const Case& c : cases) {
    DataHolder h = Holder(5000, 1300);
    h.currentDataScrollPoint = c.scroll;
    const ChartMoves::Window w = ChartMoves::WheelZoom(h, c.plotLength, c.clicks, c.at);
    EXPECT_EQ(w.plotLength, c.wantLength) << c.what;
    EXPECT_EQ(w.scroll, c.wantScroll) << c.what;
  }
  // Here the history is long enough not to be the limit: 3900 bars five clicks out would be about
  // 6600, so the cap on drawn bars decides.
  DataHolder big = Holder(20000, 15000);
  EXPECT_EQ(ChartMoves::WheelZoom(big, 3900, -5, 1).plotLength, ChartMoves::kMaxBars);
}

TEST(ChartMoves, TheBarUnderThePointerStaysWhereTheBoundsAllowIt) {
  // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  DataHolder h = Holder(20000, 15000);
  for (int i = 0; i < 2000; ++i) {
    const int length = std::uniform_int_distribution<int>(6, 3999)(rng);
    // Scroll positions far from both the first bar and the live index at 15000 leave the zoomed
    // window room to keep its bar in place.
    h.currentDataScrollPoint = std::uniform_int_distribution<int>(5000, 10000)(rng);
    const double at = std::uniform_real_distribution<double>(0, 1)(rng);
    const int clicks = std::uniform_int_distribution<int>(-4, 4)(rng);
    const ChartMoves::Window w = ChartMoves::WheelZoom(h, length, clicks, at);
    ASSERT_GE(w.plotLength, ChartMoves::kMinBars);
    ASSERT_LE(w.plotLength, ChartMoves::kMaxBars);
    ASSERT_GE(w.scroll - w.plotLength, 1);
    ASSERT_LE(w.scroll, h.currentDataPoint);
    // The fractional bar index under the pointer: the window's left edge plus the pointer's share
    // of its length.
    const double before = h.currentDataScrollPoint - length + at * length;
    const double after = w.scroll - w.plotLength + at * w.plotLength;
    // One bar of tolerance covers rounding the length and the scroll to whole bars.
    ASSERT_NEAR(after, before, 1.0) << length << " " << clicks << " " << at;
  }
}

TEST(KeyBindings, EachKeyAsksForItsCommandAndRepeatsNeverOrder) {
  const Modifiers none, shift{true, false, false}, ctrl{false, true, false},
      alt{false, false, true};
  struct Case {
    KeyPress press;
    ChartCommand command;
  };
  // Stepping, scrolling and speed keys act again on repeats; play, orders and the trade list need
  // a fresh press. Ctrl or Alt turns B and S into no order, while Shift leaves B a buy.
  const Case cases[] = {
      {{Key::kSpace, none, false}, ChartCommand::kPlayPause},
      {{Key::kSpace, none, true}, ChartCommand::kNone},  // holding Space does not flicker
      {{Key::kRight, none, false}, ChartCommand::kStepOne},
      {{Key::kRight, none, true}, ChartCommand::kStepOne},  // holding Right steps on
      {{Key::kRight, shift, false}, ChartCommand::kStepTen},
      {{Key::kRight, ctrl, false}, ChartCommand::kScrollForward},
      {{Key::kLeft, ctrl, true}, ChartCommand::kScrollBack},
      {{Key::kLeft, none, false}, ChartCommand::kNone},
      {{Key::kUp, none, false}, ChartCommand::kFaster},
      {{Key::kPlus, shift, false}, ChartCommand::kFaster},
      {{Key::kPlus, none, true}, ChartCommand::kFaster},
      {{Key::kDown, none, false}, ChartCommand::kSlower},
      {{Key::kMinus, none, false}, ChartCommand::kSlower},
      {{Key::kB, none, false}, ChartCommand::kBuy},
      {{Key::kB, shift, false}, ChartCommand::kBuy},  // Caps or Shift: still B
      {{Key::kB, none, true}, ChartCommand::kNone},
      {{Key::kS, none, false}, ChartCommand::kSell},
      {{Key::kS, none, true}, ChartCommand::kNone},
      {{Key::kS, ctrl, false}, ChartCommand::kNone},  // Ctrl+S is not an order
      {{Key::kB, alt, false}, ChartCommand::kNone},
      {{Key::kHome, none, false}, ChartCommand::kScrollOldest},
      {{Key::kEnd, none, false}, ChartCommand::kScrollLive},
      {{Key::kT, none, false}, ChartCommand::kTradeList},
      {{Key::kT, none, true}, ChartCommand::kNone},
      {{Key::kQ, none, false}, ChartCommand::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyBindings::CommandFor(c.press), c.command)
        << static_cast<int>(c.press.key) << " repeat " << c.press.repeat;
  }
}

// The result is an index into the list, not a speed. A current speed that is not listed goes to
// the nearest entry in the asked direction: 0.7 goes up to index 3 (1) or down to index 2 (0.4).
TEST(KeyBindings, SpeedStepsWalkTheListAndStopAtItsEnds) {
  const std::vector<float> speeds = {0.1f, 0.2f, 0.4f, 1, 5, 1000};
  struct Case {
    double current;
    int direction;
    size_t next;
  };
  const Case cases[] = {
      {static_cast<double>(0.1f), -1, 0},
      {static_cast<double>(0.1f), 1, 1},
      {1, 1, 4},
      {1, -1, 2},
      {1000, 1, 5},
      {1000, -1, 4},
      {0.7, 1, 3},
      {0.7, -1, 2},  // between entries: to the neighbour that way
      {0.01, 1, 0},
      {5000, -1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyBindings::NextSpeed(speeds, c.current, c.direction), c.next)
        << c.current << " " << c.direction;
  }
}

TEST(KeyBindings, TheChartHasTheKeysOnlyWhileNothingElseIsOpen) {
  testing::HostHarness h(800, 600);
  Panel* panel = nullptr;
  Panel* notice = nullptr;
  Button* ok = nullptr;
  Dropdown* dropdown = nullptr;
  // The callback fills the pointers declared above, so they may be used only once the screen has
  // been started.
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      dropdown = host.canvas().AddDropdown("MenuDropdown");
      dropdown->SetAnchors({0.5f, 0.1f}, {0, 0});
      dropdown->AddOptions({"a", "b"});
      panel = host.canvas().AddPanel();
      panel->SetAnchors({1, 1}, {0.5f, 0.5f});
      // Hidden at first, so that the first check sees the notice alone.
      panel->Hide();
      // A notice's backing: a panel with a text only.
      notice = host.canvas().AddPanel();
      notice->AddLabel("InfoText")->text = "Stop loss hit";
      ok = panel->AddButton("IndicatorButton");
    };
  });
  h.Start("S");
  EXPECT_TRUE(KeyBindings::ChartHasKeys(h.host)) << "a notice does not take the keys";
  panel->Show();
  EXPECT_FALSE(KeyBindings::ChartHasKeys(h.host));
  // The panel itself stays visible; without its button there is nothing in it to press, so the
  // keys return to the chart.
  ok->Hide();
  EXPECT_TRUE(KeyBindings::ChartHasKeys(h.host)) << "a panel that asks nothing";
  // The button is shown again but its panel hidden, which leaves the open list as the one thing
  // that can take the keys in the next check.
  ok->Show();
  panel->Hide();
  dropdown->OpenList();
  EXPECT_FALSE(KeyBindings::ChartHasKeys(h.host));
  dropdown->CloseList();
  EXPECT_TRUE(KeyBindings::ChartHasKeys(h.host));
}

}  // namespace
}  // namespace pipsim
