#include "market/live_feed.h"

#include <gtest/gtest.h>

#include "market_fixture.h"

namespace pipsim {
namespace {

using LiveFeedTest = testing::MarketTest;

TEST(PlayClock, FramesAndBarsPerStepForEverySpeed) {
  struct Case {
    float speed;
    int framesPerStep;
    int barsPerStep;
  } cases[] = {{0.1f, 101, 1}, {0.2f, 51, 1}, {0.4f, 25, 1}, {0.6f, 17, 1}, {0.8f, 13, 1},
               {1, 10, 1},     {1.5f, 7, 1},  {2, 6, 1},     {5, 3, 1},     {10, 2, 2},
               {50, 1, 5},     {100, 1, 10},  {500, 1, 50},  {1000, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    PlayClock clock;
    const double speed = static_cast<double>(c.speed);  // the account holds it widened
    for (int step = 0; step < 3; ++step) {
      int frames = 0, bars = 0;
      while (bars == 0) {
        ++frames;
        bars = clock.Tick(speed);
        ASSERT_LT(frames, 1000);
      }
      clock.Reset();
      EXPECT_EQ(frames, c.framesPerStep);
      EXPECT_EQ(bars, c.barsPerStep);
    }
  }
}

class FeedOverHistory : public LiveFeedTest {
 protected:
  // A 1-hour EURUSD account over `bars` bars, positioned at `live`.
  DataHolder& Open(int bars, int live, int difficulty = 0) {
    WriteHistory(5, 2, bars);
    TradingUser& user = Account(5, 10000, difficulty, 2);
    user.liveIndex = live;
    holder_ = std::make_unique<DataHolder>();
    return *holder_;
  }
  std::unique_ptr<DataHolder> holder_;
};

TEST_F(FeedOverHistory, StepsAreAllOrNothingAndTheEndOfDataIsReported) {
  // Speed 1000: 100 bars a step. From 1,990 of 2,000 no step can be taken.
  DataHolder& h = Open(2000, 1990);
  TradingUser& user = *TradingUser::currentUser;
  PlayClock clock;
  int owed = clock.Tick(1000);
  ASSERT_EQ(owed, 100);
  EXPECT_FALSE(LiveFeed::Advance(h, user, owed, {}, true).stepped);
  EXPECT_TRUE(LiveFeed::EndOfData(h, clock.advanceIncrement));
  EXPECT_EQ(h.currentDataPoint, 1990);

  // Speed 1 from 1,998: the next step reaches 1,999, the last bar, and reports the end with it.
  DataHolder& g = Open(2000, 1998);
  PlayClock slow;
  for (int bar = 1999; bar <= 2001; ++bar) {
    int n = 0;
    while ((n = slow.Tick(1)) == 0) {
    }
    bool stepped = LiveFeed::Advance(g, *TradingUser::currentUser, n, {}, true).stepped;
    EXPECT_EQ(stepped, bar == 1999);
    EXPECT_EQ(g.currentDataPoint, 1999);
    EXPECT_EQ(TradingUser::currentUser->liveIndex, 1999);
    EXPECT_EQ(LiveFeed::EndOfData(g, slow.advanceIncrement), true);
    slow.Reset();
  }
}

TEST_F(FeedOverHistory, EachStepFeedsTheLedgerAndBringsTheViewBack) {
  DataHolder& h = Open(2000, 1300);
  TradingUser& user = *TradingUser::currentUser;
  h.currentDataScrollPoint = 1250;                     // the player had dragged back
  user.stopLoss = 5;                                   // 0.0005 below entry
  user.tradeController.Sell(1299, h.closeData[1299]);  // the history rises 1 pip a bar
  EXPECT_TRUE(LiveFeed::Advance(h, user, 10, {}, false).stepped);
  EXPECT_EQ(h.currentDataPoint, 1310);
  EXPECT_EQ(h.currentDataScrollPoint, 1310);
  EXPECT_EQ(user.liveIndex, 1310);
  EXPECT_EQ(*user.tradeController.currentPrice, h.dataPoints[1310]);
  ASSERT_EQ(user.tradeController.closedTrades.size(), 1u);  // the stop was hit on the way
  EXPECT_LT(user.tradeController.closedTrades[0].exitIndex, 1310);
}

TEST_F(LiveFeedTest, AutoTraderRulesFirstMatchWins) {
  struct Case {
    const char* name;
    double entry, exit;
    std::vector<float> open;  // directions of the open trades before the bar
    std::vector<float> after;
    size_t closed;
  } cases[] = {
      {"entry 1, flat: buys", 1, 0, {}, {1}, 0},
      {"entry -1, flat: sells", -1, 0, {}, {-1}, 0},
      {"entry while a buy is open: ignored", -1, 0, {1}, {1}, 0},
      {"exit -1 with one sell: buys and closes it", 0, -1, {-1}, {}, 1},
      {"exit 1 with one buy: sells and closes it", 1, 1, {1}, {}, 1},
      {"exit 1 while a sell is open: ignored", 0, 1, {-1}, {-1}, 0},
      {"exit -1 with two sells: ignored", 0, -1, {-1, -1}, {-1, -1}, 0},
      {"exit 1 with two buys: ignored", 0, 1, {1, 1}, {1, 1}, 0},
      {"no signal", 0, 0, {1}, {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingUser& user = Account(5, 10000, 0, 2);
    for (float d : c.open)
      d == 1 ? user.tradeController.Buy(1, 1.1) : user.tradeController.Sell(1, 1.1);
    Series entry(5, 0), exit(5, 0);
    entry[3] = c.entry;
    exit[3] = c.exit;
    LiveFeed::ApplyAutoTraderRules(user, 3, 1.1, {&entry, &exit});
    std::vector<float> after;
    for (const Trade& t : user.tradeController.openTrades) after.push_back(t.direction);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(user.tradeController.closedTrades.size(), c.closed);
    if (!c.after.empty() && c.open.empty()) {
      EXPECT_EQ(user.tradeController.openTrades[0].entryIndex, 3);
    }
  }
  // A signal series shorter than the history gives nothing past its end.
  TradingUser& user = Account(5, 10000, 0, 2);
  Series shortEntry = {1};
  LiveFeed::ApplyAutoTraderRules(user, 3, 1.1, {&shortEntry, &shortEntry});
  EXPECT_TRUE(user.tradeController.openTrades.empty());
}

TEST_F(LiveFeedTest, MarginCallAboveHundredPercentButNotAtIt) {
  // The rule judges the bar it is given, at its close, on the trades open at that moment.
  struct Case {
    double usedMargin;
    bool call;
  } cases[] = {{4000000, false}, {4000400, true}, {10000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usedMargin);
    TradingUser& user = Account(5, 10000, 0, 2);
    user.tradeController.Buy(1, 1.1);
    user.tradeController.openTrades[0].usedMargin = c.usedMargin;
    MarginCheck check = MarginCheck::Judge(user, 1, 1.1);
    EXPECT_EQ(check.equity, 10000);
    EXPECT_EQ(check.marginCall, c.call);
    EXPECT_EQ(user.tradeController.openTrades.empty(), c.call);
    ASSERT_EQ(user.tradeController.closedTrades.size(), c.call ? 1u : 0u);
    if (c.call) {
      EXPECT_EQ(user.tradeController.closedTrades[0].exitIndex, 1);
      EXPECT_EQ(user.tradeController.closedTrades[0].exitPrice, 1.1);
      EXPECT_EQ(user.tradeController.ReasonOf(0), CloseReason::kMarginCall);
    }
  }
  TradingUser& fresh = Account(5, 5000, 0, 2);
  fresh.accountMargin = 5000;  // left from a trade that has closed since
  MarginCheck idle = MarginCheck::Judge(fresh, 1, 1.1);
  EXPECT_EQ(idle.equity, 5000);
  EXPECT_EQ(idle.marginLevel, 0);
  EXPECT_FALSE(idle.marginCall);
  EXPECT_EQ(fresh.accountMargin, 0) << "the next order's margin test reads a fresh figure";
}

// The rule at every step decides without the figures where it can; its call must be the one the
// player's figures make, on both sides of the edge, for stacks of buys and sells of any size, on
// every instrument, including closes a hair either side of the price where the level reaches 100.
TEST_F(LiveFeedTest, TheStepsMarginCallIsTheOneTheFiguresMake) {
  uint64_t state = 7;
  auto random = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  int calls = 0, judged = 0;
  for (int k = 0; k < 400; ++k) {
    const int instrument = k % TradeConstants::InstrumentCount();
    const double scale = TradeConstants::instrumentScales.at(static_cast<size_t>(instrument));
    const double deposit = 100 + random() * 50000;
    // The trades' prices near a price typical of the instrument's scale.
    const double entry = 1.1 * (instrument % 3 + 1) / scale * 10000 * (0.5 + random());
    struct Open {
      float direction;
      double entryPrice, pipScale, usedMargin;
    };
    std::vector<Open> stack;
    double slope = 0, offset = 0, margin = 0;
    const int count = 1 + k % 4;
    for (int t = 0; t < count; ++t) {
      const float direction = (k / 4 + t) % 3 == 0 ? -1.f : 1.f;
      const Open o{direction, entry * (1 + (random() - 0.5) * 0.01), 0.1 + random() * 50,
                   random() * deposit * 300};
      stack.push_back(o);
      slope += direction * o.pipScale / scale;
      offset += direction * o.pipScale * o.entryPrice / scale;
      margin += o.usedMargin;
    }
    if (slope == 0) continue;
    // Where the equity is the used margin over the divisor, the level is 100.
    const double edge = (margin / TradeConstants::kMarginDivisor - deposit + offset) / slope;
    for (double nudge : {-1e-3, -1e-7, -1e-12, 0.0, 1e-12, 1e-7, 1e-3, 0.2, -0.2}) {
      const double close = edge * (1 + nudge);
      TradingUser& user = Account(instrument, static_cast<float>(deposit), 0, 2);
      for (const Open& o : stack) {
        Trade t(1, o.entryPrice, o.direction);
        t.pipScale = o.pipScale;
        t.usedMargin = o.usedMargin;
        user.tradeController.openTrades.push_back(t);
      }
      double used = 0;
      for (const Trade& t : user.tradeController.openTrades) used += t.usedMargin;
      const MarginCheck figures =
          MarginCheck::Figures(user.accountEquity, user.tradeController.getUPL(close), used);
      const bool expected = figures.marginLevel > 100 || figures.marginLevel < 0;
      SCOPED_TRACE(::testing::Message()
                   << "case " << k << " nudge " << nudge << " level " << figures.marginLevel);
      EXPECT_EQ(MarginCheck::Apply(user, 2, close), expected);
      EXPECT_EQ(user.tradeController.openTrades.empty(), expected);
      calls += expected ? 1 : 0;
      ++judged;
    }
  }
  // Both answers came up often: the cases straddle the edge.
  EXPECT_GT(calls, judged / 5);
  EXPECT_LT(calls, judged * 4 / 5);
}

TEST_F(LiveFeedTest, FiguresAreRoundedAsThePlayerReadsThem) {
  // Equity 10,003.74 reads 10003.7 and the level 10,000 / (10003.7 * 400) * 100 =
  // 0.24990752...% reads 0.25.
  const MarginCheck odd = MarginCheck::Figures(10003.74, 0, 10000);
  EXPECT_EQ(odd.equity, 10003.7);
  EXPECT_EQ(odd.marginLevel, 0.25);
  EXPECT_FALSE(odd.marginCall);
}

// Flat bars at 1.0 on EURUSD, 1-hour, with the closes given at chosen bars: the margin rule's
// fixtures. Each bar's high and low are its close.
PriceHistory FlatWith(int count, std::vector<std::pair<int, double>> closes) {
  PriceHistory bars;
  for (int i = 0; i < count; ++i) {
    double c = 1.0;
    for (auto [at, close] : closes) {
      if (i >= at) c = close;
    }
    bars.push_back({c, c, c, c, 0, 0, 3600.0 * i});
  }
  return bars;
}

TEST_F(LiveFeedTest, AMarginCallNeverClosesATradeBeforeItOpened) {
  // Frames at the top speed step 100 bars each; the auto-trader buys at 400:1 on bar 101, the
  // last bar of the first frame. The bars before it close 1 % lower (0.99): valued at any of
  // them, the trade would have lost four times the account before it existed. It must be judged
  // at the close of bar 101 and later bars only, where it stands flat.
  const PriceHistory bars = FlatWith(300, {{0, 0.99}, {101, 1.0}});
  DataHolder h(bars, 1, 1);
  TradingUser& user = Account(5, 10000, 0, 2);
  user.leverageIndex = 8;  // 400:1
  Series entry(bars.size(), 0), exit(bars.size(), 0);
  entry[101] = 1;
  EXPECT_EQ(TimeJump::Run(h, user, 250, {&entry, &exit}, true), 3);
  EXPECT_TRUE(user.tradeController.closedTrades.empty());
  ASSERT_EQ(user.tradeController.openTrades.size(), 1u);
  EXPECT_EQ(user.tradeController.openTrades[0].entryIndex, 101);
}

TEST_F(LiveFeedTest, TheMarginCallJudgesTheSteppedBarBeforeTheNextBarsStop) {
  // A BUY at 1.0 at 400:1 with a 100-pip stop (0.99). Bar 6 closes 0.4 % lower (0.996), above
  // the stop but below zero equity (400 * 0.4 % = 160 % of the account); bar 7 falls 1 % to the
  // stop. The margin call takes the trade at bar 6's close, before bar 7's stop could.
  const PriceHistory bars = FlatWith(12, {{6, 0.996}, {7, 0.98}});
  for (const int perCall : {1, 3}) {  // one step a frame, and several steps in one frame
    SCOPED_TRACE(perCall);
    DataHolder h(bars, 4, 1);
    TradingUser& user = Account(5, 10000, 0, 2);
    user.leverageIndex = 8;
    user.stopLoss = 100;
    user.tradeController.Buy(4, 1.0);
    int calls = 0;
    while (h.currentDataPoint < 8) {
      calls += LiveFeed::Advance(h, user, perCall, {}, false).marginCalls;
    }
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(user.tradeController.closedTrades.size(), 1u);
    const Trade& t = user.tradeController.closedTrades[0];
    EXPECT_EQ(t.exitIndex, 6);
    EXPECT_DOUBLE_EQ(t.exitPrice, 0.996);
    EXPECT_EQ(user.tradeController.ReasonOf(0), CloseReason::kMarginCall);
  }
}

}  // namespace
}  // namespace pipsim
