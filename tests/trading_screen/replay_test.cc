// The trading screen as a replay tool: looking back over the bars before the account's start,
// with the live index and the feed where they were.
#include <gtest/gtest.h>

#include "plot_fixture.h"

namespace pipsim {
namespace {

using ReplayTest = testing::PlotTest;

TEST_F(ReplayTest, TheViewScrollsBackOverTheBarsBeforeTheStartButTheFeedStaysPut) {
  TradingUser& user = NewAccount();
  Plot& plot = OpenPlot();
  DataHolder& h = *plot.dataHolder;
  ASSERT_EQ(h.startIndex, 1300);
  ASSERT_EQ(plot.plotLength, 100);
  plot.ScrollPlot(1100);  // a drag of 1100 pixels to the right
  EXPECT_EQ(h.currentDataScrollPoint, 200) << "bars before the start are shown";
  plot.ScrollPlot(99);  // the oldest full window: bars 1 to 100
  EXPECT_EQ(h.currentDataScrollPoint, 101);
  plot.ScrollPlot(1);  // a window reaching bar 0 is not taken
  EXPECT_EQ(h.currentDataScrollPoint, 101);
  EXPECT_EQ(h.currentDataPoint, 1300);
  EXPECT_EQ(user.liveIndex, 0) << "looking back moves no position of the game";

  plot.advanceLiveIndex(1);
  EXPECT_EQ(h.currentDataPoint, 1301);
  EXPECT_EQ(h.currentDataScrollPoint, 1301) << "the next step returns to the live edge";
}

}  // namespace
}  // namespace pipsim
