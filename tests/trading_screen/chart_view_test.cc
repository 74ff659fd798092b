// The chart on the trading screen: the header's date, the way back to live from a scrolled-back
// view, the last-price tag and the crosshair all stop at the right-most drawn bar; a finger held
// still reads the chart instead of scrolling it.
#include <gtest/gtest.h>

#include "base/number_format.h"
#include "plot_fixture.h"
#include "trading_screen/chart_scales.h"

namespace pipsim::testing {
namespace {

using ChartViewTest = PlotTest;

double Inspected(const Plot& plot, const std::string& name) {
  for (const auto& [key, value] : plot.Inspect()) {
    if (key == name) return value;
  }
  ADD_FAILURE() << "no " << name;
  return -1;
}

TEST_F(ChartViewTest, ScrolledBackEverythingShownStopsAtTheRightMostDrawnBarAndOneTapGoesLive) {
  NewAccount();
  Plot& plot = OpenPlot();
  DataHolder& h = *plot.dataHolder;
  plot.showRealPrice = true;
  plot.advanceLiveIndex(200);  // history to scroll back over (not before the account's start)
  harness_.Frame();
  const int live = h.currentDataPoint;
  auto time = [&](int bar) {
    return FormatDateTime(h.dataPoints[static_cast<size_t>(bar)][bar::kTime]);
  };
  EXPECT_EQ(plot.header.dateText->text, time(live - 1) + " UTC");
  EXPECT_FALSE(plot.header.liveButton->IsVisible());

  harness_.Press({600, 500});
  harness_.Move({650, 500});
  harness_.Release({650, 500});
  const int scroll = h.currentDataScrollPoint;
  ASSERT_EQ(scroll, live - 50);
  // The mouse over the price scale at the far right reads the right-most drawn bar.
  harness_.tracker.PointerMove({1275, 500}, true);
  harness_.Frame();
  EXPECT_EQ(Inspected(plot, "crosshairBar"), scroll - 1);
  EXPECT_EQ(plot.header.dateText->text, time(scroll - 1) + " UTC");
  EXPECT_EQ(plot.priceText->text, FormatN(h.closeData[static_cast<size_t>(scroll - 1)], 5));
  ASSERT_TRUE(plot.header.liveButton->IsVisible());
  EXPECT_EQ(plot.header.liveButton->label()->text, "-50 bars \u00BB");

  harness_.Tap(plot.header.liveButton->rect().Center());
  EXPECT_EQ(h.currentDataScrollPoint, live);
  EXPECT_FALSE(plot.header.liveButton->IsVisible());
  EXPECT_EQ(plot.header.dateText->text, time(live - 1) + " UTC");
  EXPECT_TRUE(harness_.host.errors().empty());
}

TEST_F(ChartViewTest, AFingerHeldStillReadsTheChartAndMovesTheCrosshairNotTheBars) {
  NewAccount();
  Plot& plot = OpenPlot();
  const int scroll = plot.dataHolder->currentDataScrollPoint;
  harness_.Press({600, 500});
  harness_.Frames(20);  // 0.32 s: not yet
  EXPECT_FALSE(plot.crosshair.active());
  harness_.Frames(20);
  ASSERT_TRUE(plot.crosshair.holding());
  harness_.Move({400, 500});
  EXPECT_EQ(plot.dataHolder->currentDataScrollPoint, scroll);
  // The bar under x = 400 of the 1,152 pixels that the window's bars share.
  const int s0 = scroll - plot.plotLength;
  const int expected = s0 + static_cast<int>(400.0 / (1280 * 0.9 / plot.plotLength));
  EXPECT_NEAR(Inspected(plot, "crosshairBar"), expected, 1);
  harness_.Release({400, 500});
  EXPECT_FALSE(plot.crosshair.active());
  EXPECT_EQ(Inspected(plot, "crosshairBar"), -1);
  EXPECT_EQ(plot.dataHolder->currentDataScrollPoint, scroll);
}

}  // namespace
}  // namespace pipsim::testing
