// Accounts at the edges: a report over trades that never lost, extreme leverage with the largest
// and the smallest deposits, thousands of stacked trades and the end of the history at every
// speed. No label may show a number that is not finite, and nothing may escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/trading_screen/plot_fixture.h"
#include "tools/drive/driver.h"

namespace pipsim::testing {
namespace {

using drive::NotFiniteLabel;

class Extremes : public PlotTest {
 protected:
  void ExpectAllFinite() {
    EXPECT_EQ(NotFiniteLabel(harness_.host), "");
    EXPECT_TRUE(harness_.host.errors().empty());
  }
};

TEST_F(Extremes, AReportOverOnlyWinningTradesShowsNoInfinity) {
  NewAccount(0, 2);
  Plot& plot = OpenPlot();
  // The history rises a pip a bar: a buy closed later wins, and nothing ever loses.
  plot.advanceLiveIndex(20);
  plot.OnBuy();
  plot.advanceLiveIndex(30);
  plot.OnSell();
  ASSERT_EQ(TradingUser::currentUser->tradeController.closedTrades.size(), 1u);
  ChooseEntry(plot.controls().optionsDropdown(), "Account Summary");
  harness_.Frame();
  ASSERT_NE(AccountSummary::strategyReportButton(), nullptr);
  AccountSummary::strategyReportButton()->Click();
  harness_.Frame();
  ExpectAllFinite();
}

// The fixture's 1-hour history has 2000 bars.
constexpr int kLastBar = 1999;

class EndOfHistory : public Extremes, public ::testing::WithParamInterface<float> {};

TEST_P(EndOfHistory, PlayingStopsAtTheLastBarWithOneMessage) {
  TradingUser& user = NewAccount(1, 2);
  user.liveIndex = kLastBar - 3;
  Plot& plot = OpenPlot();
  plot.OnBuy();  // a trade open through the end
  plot.session().SetSpeedMultiplier(GetParam());
  plot.OnPlay();
  for (int frame = 0; frame < 2500 && plot.messages().endOfDataText() == nullptr; ++frame) {
    harness_.Frame();
    ASSERT_LE(plot.dataHolder()->currentDataPoint, kLastBar + 1);
  }
  ASSERT_NE(plot.messages().endOfDataText(), nullptr) << "the end was never reported";
  const int at = plot.dataHolder()->currentDataPoint;
  harness_.Frames(100);
  EXPECT_EQ(plot.dataHolder()->currentDataPoint, at) << "the feed stays at the end";
  int shown = 0;
  for (Widget* w : harness_.host.VisibleWidgets()) {
    if (w == plot.messages().endOfDataText()) ++shown;
  }
  EXPECT_EQ(shown, 1);
  ExpectAllFinite();
}

INSTANTIATE_TEST_SUITE_P(EverySpeed, EndOfHistory, ::testing::ValuesIn(Controls::speedFloats),
                         [](const auto& info) {
                           std::string name = std::to_string(info.param);
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return "x" + name;
                         });

struct StackCase {
  const char* name;
  float deposit;
  int sells;    // against a rising market, so that they lose, until the margin refuses more
  int stacked;  // open buys placed straight in the ledger, beyond what any margin allows
};

class MarginCall : public Extremes, public ::testing::WithParamInterface<StackCase> {};

TEST_P(MarginCall, ExtremeLeverageStaysFiniteToTheEnd) {
  const StackCase& c = GetParam();
  auto user = std::make_shared<TradingUser>(5, c.deposit, 1, 2);
  TradingUser::currentUser = user;
  SaveLoad::InitUsers();
  SaveLoad::savedUsers->push_back(user);
  Plot& plot = OpenPlot();
  ChooseEntry(plot.controls().leverageDropdown(), "400:1");
  harness_.Frame();
  for (int i = 0; i < c.stacked; ++i) {
    const int at = plot.dataHolder()->currentDataPoint - 1;
    user->tradeController.openTrades.emplace_back(
        at, plot.dataHolder()->closeData[static_cast<size_t>(at)], 1.0f);
  }
  for (int i = 0; i < c.sells; ++i) plot.OnSell();
  harness_.Frame();
  ExpectAllFinite();
  plot.session().SetSpeedMultiplier(1000);
  plot.OnPlay();
  for (int frame = 0; frame < 100 && plot.messages().endOfDataText() == nullptr; ++frame) {
    harness_.Frame();
    ASSERT_EQ(NotFiniteLabel(harness_.host), "") << "frame " << frame;
    ASSERT_TRUE(std::isfinite(user->accountEquity));
  }
  EXPECT_NE(plot.messages().endOfDataText(), nullptr);
  // The summary and the report over whatever happened.
  ChooseEntry(plot.controls().optionsDropdown(), "Account Summary");
  harness_.Frame();
  ExpectAllFinite();
  ASSERT_NE(AccountSummary::strategyReportButton(), nullptr);
  AccountSummary::strategyReportButton()->Click();
  harness_.Frame();
  ExpectAllFinite();
}

INSTANTIATE_TEST_SUITE_P(Cases, MarginCall,
                         ::testing::Values(StackCase{"SmallDepositOneTrade", 200, 1, 0},
                                           StackCase{"SmallDepositUpToTheMargin", 200, 2000, 0},
                                           StackCase{"LargeDepositOneTrade", 1000000, 1, 0},
                                           StackCase{"LargeDepositUpToTheMargin", 1000000, 2000, 0},
                                           StackCase{"SmallDepositTwoThousandBuys", 200, 0, 2000},
                                           StackCase{"LargeDepositTwoThousandBuys", 1000000, 0,
                                                     2000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipsim::testing
