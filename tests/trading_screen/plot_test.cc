// The trading screen on a headless host: opening, the live feed, orders, messages, navigation
// limits, the chart's layout and saving when the player leaves or the app closes.
#include "trading_screen/plot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "plot_fixture.h"

namespace pipsim {
namespace {

using testing::PlotTest;

TEST_F(PlotTest, OpensAtTheStartIndexWithTheAccountTexts) {
  NewAccount(1);
  Plot& plot = OpenPlot();
  ASSERT_FALSE(plot.loadError.has_value());
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1300);
  EXPECT_EQ(Plot::fontSize, 720 / 50);
  harness_.Frame();
  EXPECT_EQ(plot.equityText->text, "Equity/Margin:10000$ / 0%");
  EXPECT_EQ(plot.uplText->text, "UPL: 0.0");
  EXPECT_EQ(plot.instrumentText->text, "EURUSD");
  EXPECT_EQ(plot.timeframeText->text, "1 hour");
  EXPECT_EQ(plot.spreadText->text, "Spread: 2");
  EXPECT_EQ(plot.stopLossText->text, "Stop Loss: n/a");
  EXPECT_EQ(plot.priceText->text, "hidden");
}

TEST_F(PlotTest, PlayingRevealsBarsAtTheSpeedsRate) {
  NewAccount();
  Plot& plot = OpenPlot();
  plot.OnPlay();
  harness_.Frames(9);
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1300);
  harness_.Frame();
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1301);
  EXPECT_EQ(TradingUser::currentUser->liveIndex, 1301);
  plot.speedMultiplier = 1000;
  harness_.Frame();
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1401);
  plot.OnPlay();
  harness_.Frames(5);
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1401);
}

TEST_F(PlotTest, ManualOrdersTradeAtTheBarBeforeTheLiveIndex) {
  NewAccount(1);
  Plot& plot = OpenPlot();
  plot.OnBuy();
  const auto& open = TradingUser::currentUser->tradeController.openTrades;
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].entryIndex, 1299);
  // The spread of the bar the market stands at, even before the first live step.
  EXPECT_DOUBLE_EQ(open[0].entryPrice,
                   plot.dataHolder->closeData[1299] + static_cast<double>(0.0002f));
  plot.OnSell();
  EXPECT_TRUE(open.empty());
  EXPECT_EQ(TradingUser::currentUser->tradeController.closedTrades.size(), 1u);
}

TEST_F(PlotTest, RefusedOrdersShowOneMessageThatClearsAfterThreeHundredFrames) {
  TradingUser& user = NewAccount();
  Plot& plot = OpenPlot();
  user.accountEquity = 0;
  plot.OnBuy();
  ASSERT_NE(plot.marginText, nullptr);
  EXPECT_EQ(plot.marginText->text, "Insufficient Margin - Decrease Leverage or Close Positions!");
  harness_.Frames(150);
  plot.OnBuy();  // a repeated cause does not extend it
  harness_.Frames(149);
  EXPECT_FALSE(plot.marginText->text.empty());
  harness_.Frames(2);
  EXPECT_TRUE(plot.marginText->text.empty());
}

TEST_F(PlotTest, TheEndOfTheHistoryIsReported) {
  TradingUser& user = NewAccount();
  user.liveIndex = 1990;
  Plot& plot = OpenPlot();
  plot.speedMultiplier = 1000;
  plot.OnPlay();
  harness_.Frame();
  EXPECT_EQ(plot.dataHolder->currentDataPoint, 1990);
  ASSERT_NE(plot.endOfDataText, nullptr);
  EXPECT_EQ(plot.endOfDataText->text, "Reached End of Data! Create New User to Continue!");
}

TEST_F(PlotTest, ZoomAndScrollStayWithinTheirLimits) {
  NewAccount();
  Plot& plot = OpenPlot();
  DataHolder& h = *plot.dataHolder;
  struct Zoom {
    int plotLength, scroll, request, expected;
  } zooms[] = {{100, 150, 60, 100},
               {100, 150, 45, 115},
               {3990, 4000, 15, 3990},
               {8, 150, -5, 8},
               {100, 1300, -30, 90}};
  h.dataPoints.resize(5000, h.dataPoints.back());
  for (const Zoom& z : zooms) {
    plot.plotLength = z.plotLength;
    h.currentDataScrollPoint = z.scroll;
    plot.ZoomPlot(z.request);
    EXPECT_EQ(plot.plotLength, z.expected) << z.plotLength << " + " << z.request;
    EXPECT_EQ(TradingUser::currentUser->plotLength, z.expected);
  }
  h.dataPoints.resize(2000);

  plot.plotLength = 100;
  h.currentDataPoint = 1500;
  h.currentDataScrollPoint = 1500;
  plot.ScrollPlot(3);
  EXPECT_EQ(h.currentDataScrollPoint, 1497);
  plot.ScrollPlot(-3);  // back onto the live index: dropped
  EXPECT_EQ(h.currentDataScrollPoint, 1497);
  plot.ScrollPlot(-2);
  EXPECT_EQ(h.currentDataScrollPoint, 1499);
  h.currentDataScrollPoint = h.scrollLimit + 1;
  plot.ScrollPlot(1);
  EXPECT_EQ(h.currentDataScrollPoint, h.scrollLimit + 1);
}

TEST_F(PlotTest, TheMainChartKeepsHalfTheBandAndSpheresSitOnTheBoxesTopEdges) {
  // The band runs from above the time scale (0.33) to 0.9: 0.57 high.
  NewAccount();
  Plot& plot = OpenPlot();
  EXPECT_NEAR(Plot::mainPlotRect.y, 0.33, 1e-6);
  IndicatorPanels::InitializeVolumeIndicator(plot);
  IndicatorPanels::InitializeVolumeIndicator(plot);
  ASSERT_EQ(plot.indicatorBoxes.size(), 2u);
  EXPECT_NEAR(Plot::mainPlotRect.y, 0.615, 1e-6);
  EXPECT_NEAR(Plot::mainPlotRect.y + Plot::mainPlotRect.height, 0.9, 1e-6);
  const Rect& top = plot.indicatorBoxes[0]->rect;
  const Rect& bottom = plot.indicatorBoxes[1]->rect;
  EXPECT_NEAR(top.y, 0.4725, 1e-6);
  EXPECT_NEAR(top.y + top.height, 0.615, 1e-6);
  EXPECT_NEAR(bottom.y, 0.33, 1e-6);
  EXPECT_NEAR(bottom.y + bottom.height, 0.4725, 1e-6);
  const Sphere* sphere = plot.indicatorBoxes[0]->sphere;
  ASSERT_NE(sphere, nullptr);
  const Vec3 onScreen = harness_.host.view().WorldToScreenPoint(sphere->position);
  EXPECT_NEAR(onScreen.x, 20, 0.01);
  EXPECT_NEAR(onScreen.y, 0.615 * 720, 0.01);
  EXPECT_EQ(TradingUser::currentUser->savedIndicators->size(), 2u);
  // Removing the top box leaves the other one the lower half.
  plot.removeIndicatorDropdown->SetValue(1);
  EXPECT_EQ(plot.indicatorBoxes.size(), 1u);
  EXPECT_EQ(TradingUser::currentUser->savedIndicators->size(), 1u);
  EXPECT_NEAR(Plot::mainPlotRect.y, 0.615, 1e-6);
  EXPECT_NEAR(plot.indicatorBoxes[0]->rect.y, 0.33, 1e-6);
}

TEST_F(PlotTest, TheBackKeySavesAndAReloadResumesWhereThePlayerLeft) {
  NewAccount();
  Plot& plot = OpenPlot();
  plot.OnPlay();
  harness_.Frames(30);
  plot.OnBuy();
  const int live = plot.dataHolder->currentDataPoint;
  harness_.tracker.BackKey(true);
  harness_.Frame();
  harness_.tracker.BackKey(false);
  EXPECT_EQ(harness_.host.screenName(), "MainMenuScene");
  SaveLoad::ResetStatics();
  SaveLoad::Load(false);
  ASSERT_TRUE(SaveLoad::savedUsers.has_value());
  ASSERT_EQ(SaveLoad::savedUsers->size(), 1u);
  const TradingUser& saved = *SaveLoad::savedUsers->at(0);
  EXPECT_EQ(saved.liveIndex, live);
  EXPECT_EQ(saved.tradeController.openTrades.size(), 1u);
}

TEST_F(PlotTest, ClosingTheAppWhileTradingSavesTheAccount) {
  NewAccount();
  Plot& plot = OpenPlot();
  plot.OnPlay();
  harness_.Frames(20);
  const int live = plot.dataHolder->currentDataPoint;
  plot.Suspend();
  SaveLoad::ResetStatics();
  SaveLoad::Load(false);
  EXPECT_EQ(SaveLoad::savedUsers->at(0)->liveIndex, live);
}

TEST_F(PlotTest, AMissingHistoryIsShownWithAWayBack) {
  auto user = std::make_shared<TradingUser>(0, 5000.0f, 0, 4);  // no bitcoin file was written
  TradingUser::currentUser = user;
  Plot& plot = OpenPlot();
  ASSERT_TRUE(plot.loadError.has_value());
  EXPECT_NE(plot.loadError->find("float_BTCUSD_minute_1440.bin"), std::string::npos);
  harness_.Frames(3);
  harness_.tracker.BackKey(true);
  harness_.Frame();
  EXPECT_EQ(harness_.host.screenName(), "MainMenuScene");
}

TEST_F(PlotTest, GesturesOnTheChartZoomScrollAndMoveBoundaries) {
  NewAccount();
  TradingUser::currentUser->liveIndex = 1900;
  Plot& plot = OpenPlot();
  plot.plotLength = 100;
  auto& t = harness_.tracker;
  // Two fingers moving apart by 10 pixels: 5 * -10 = -50, a third of it fewer bars.
  t.FingerDown(1, {600, 500});
  t.FingerDown(2, {700, 500});
  harness_.Frame();
  t.FingerMove(1, {595, 500});
  t.FingerMove(2, {705, 500});
  harness_.Frame();
  EXPECT_EQ(plot.plotLength, 100 - 50 / 3);
  t.FingerUp(1, {595, 500});
  t.FingerUp(2, {705, 500});
  harness_.Frame();

  // The wheel over the chart zooms as a pinch would; below the gate line it does nothing.
  const int before = plot.plotLength;
  harness_.Wheel({600, 500}, -1);
  EXPECT_GT(plot.plotLength, before);
  const int zoomed = plot.plotLength;
  harness_.Wheel({600, 100}, -1);
  EXPECT_EQ(plot.plotLength, zoomed);

  // Dragging right by 30 pixels shows bars 30 bars older.
  const int scroll = plot.dataHolder->currentDataScrollPoint;
  harness_.Press({600, 500});
  harness_.Move({630, 500});
  harness_.Release({630, 500});
  EXPECT_EQ(plot.dataHolder->currentDataScrollPoint, scroll - 30);

  // Dragging the top box's sphere down to 45 % of the height moves the boundary there; dragging
  // it up stops where the main chart would give up its half of the band (0.615), and dragging
  // it below the box's lower edge (still above the gesture gate) stops a little above that edge.
  IndicatorPanels::InitializeVolumeIndicator(plot);
  harness_.Frame();
  const Rect& box = plot.indicatorBoxes[0]->rect;
  for (auto [to, boundary] :
       {std::pair{0.45f, 0.45f}, std::pair{0.8f, 0.615f}, std::pair{0.32f, 0.33f + 0.04f}}) {
    const Sphere* sphere = plot.indicatorBoxes[0]->sphere;
    const Vec3 at = harness_.host.view().WorldToScreenPoint(sphere->position);
    harness_.Press({at.x, at.y});
    EXPECT_TRUE(plot.sphereSelected);
    harness_.Move({at.x, to * 720});
    harness_.Release({at.x, to * 720});
    EXPECT_NEAR(Plot::mainPlotRect.y, boundary, 1e-5) << "dragged to " << to;
    EXPECT_NEAR(box.y + box.height, boundary, 1e-5);
    EXPECT_NEAR(box.y, 0.33, 1e-6);
    // The sphere stays on the boundary it moves.
    EXPECT_NEAR(harness_.host.view().WorldToScreenPoint(plot.indicatorBoxes[0]->sphere->position).y,
                boundary * 720, 0.01);
  }
  EXPECT_EQ(plot.dataHolder->currentDataScrollPoint, scroll - 30);  // no scroll while dragging
}

TEST_F(PlotTest, AStopAndTargetAutoTraderShowsTheLevelsItSets) {
  TradingUser& user = NewAccount();
  SavedIndicator rsi;
  rsi.indicatorType = "RSI";
  rsi.RSIPeriod = 14;
  user.autoTrader = std::make_shared<SavedAutoTrader>(rsi, std::nullopt, "RSI", "Stop/TP",
                                                      std::array<double, 2>{30, 70},
                                                      std::array<double, 2>{50, 20});
  Plot& plot = OpenPlot();
  ASSERT_NE(plot.autoTraderInstance, nullptr);
  EXPECT_EQ(user.takeProfit, 50);
  EXPECT_EQ(user.stopLoss, 20);
  EXPECT_EQ(plot.takeProfitText->text, "Take Profit: 50");
  EXPECT_EQ(plot.stopLossText->text, "Stop Loss: 20");
  EXPECT_EQ(plot.autoTraderText->text,
            "Auto-Trader Parameters: Entry: RSI(14) | Exit: take profit=50, stop=20");
}

TEST_F(PlotTest, ADamagedAutoTraderRecordIsDroppedWithAMessage) {
  TradingUser& user = NewAccount();
  SavedIndicator odd;
  odd.indicatorType = "Ichimoku";
  user.autoTrader = std::make_shared<SavedAutoTrader>(
      odd, odd, "Ichimoku", "Ichimoku", std::array<double, 2>{0, 1}, std::array<double, 2>{0, 1});
  Plot& plot = OpenPlot();
  EXPECT_EQ(plot.autoTraderInstance, nullptr);
  EXPECT_EQ(user.autoTrader, nullptr);
  ASSERT_NE(plot.marginText, nullptr);
  EXPECT_NE(plot.marginText->text.find("auto-trader"), std::string::npos);
  EXPECT_TRUE(plot.amalgamatedIndicators.empty());
}

TEST(HigherTimeframe, FormsThePartialBarOfTheHourHoldingTheScrollPosition) {
  // Base: 15-minute bars from 23:00 of day 0; higher: hourly bars.
  const double day = 86400;
  PriceHistory base;
  for (int i = 0; i < 12; ++i) {
    const double t = day - 3600 + 900.0 * i;  // 23:00, 23:15, ..., 01:45
    base.push_back({10.0 + i, 20.0 + i, 1.0 + i, 15.0 + i, 0, 0, t});
  }
  std::vector<Series> hourly(7);
  for (int k = 0; k < 4; ++k) {
    for (int e = 0; e < 6; ++e) hourly[static_cast<size_t>(e)].push_back(1);
    hourly[6].push_back(day - 3600 + 3600.0 * k);  // 23:00, 00:00, 01:00, 02:00
  }
  Indicator ind(hourly, {0, 0.3f, 0.9f, 0.2f}, {}, "1 hour");
  ind.higherTimeframe = true;
  ind.higherTimeFrameUnit = 60;
  ind.baseTimeFrameUnit = 15;
  ind.UpdateHigherTimeframe(base, 6);      // the 00:30 bar
  EXPECT_EQ(ind.higherTimeFrameIndex, 1);  // the 00:00 bar
  // j = 1 (the 00:45 bar), ratio 4: start = 6 + 1 - 4 = the 23:45 bar.
  ASSERT_EQ(ind.partialBar.size(), 4u);
  EXPECT_EQ(ind.partialBar[0], base[3][0]);
  EXPECT_EQ(ind.partialBar[1], base[5][1]);  // highest high of 23:45, 00:00, 00:15
  EXPECT_EQ(ind.partialBar[2], base[3][2]);  // lowest low of the same bars
  EXPECT_EQ(ind.partialBar[3], base[6][3]);

  ind.UpdateHigherTimeframe(base, 0);  // before any bar but the first: index 0
  EXPECT_EQ(ind.higherTimeFrameIndex, 0);
  ind.UpdateHigherTimeframe(base, 11);  // the scan runs past the base history's end
  EXPECT_EQ(ind.partialBar.size(), 4u);
  ind.UpdateHigherTimeframe(base, 999);  // an impossible index is held to the history
  EXPECT_EQ(ind.partialBar.size(), 4u);
}

}  // namespace
}  // namespace pipsim
