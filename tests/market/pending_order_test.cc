// Pending orders: the fill model, written down as a table; the rules of the stepped bar (fill,
// the trade's own stop and target on that bar, expiry, refusal) as the live feed runs them; what
// the player sees of them before the bar is drawn; and moving and cancelling them.
#include "market/order_book.h"

#include <gtest/gtest.h>

#include "market/drawn_ledger.h"
#include "market/live_feed.h"
#include "market_fixture.h"

namespace pipsim {
namespace {

constexpr int kEURUSD = 5;

using PendingOrderTest = testing::MarketTest;

PriceBar Bar(double open, double high, double low, double close, double spread = 0,
             double time = 0) {
  return {open, high, low, close, spread, 0, time};
}

// The fill model. A level is reached when the bar trades strictly beyond it. A limit fills at
// its price, or at the open when the bar opens beyond it (better); a stop fills at its price, or
// at the open when the bar gaps past it (worse).
TEST(FillModel, LimitsAndStopsByTheBarsOpenAndRange) {
  struct Case {
    const char* name;
    float direction;
    OrderType type;
    PriceBar bar;
    std::optional<double> fill;
  } cases[] = {
      {"buy limit: the bar trades through it", 1, OrderType::kLimit, Bar(1.102, 1.103, 1.099, 1.1),
       1.1},
      {"buy limit: the low only touches it", 1, OrderType::kLimit, Bar(1.102, 1.103, 1.1, 1.101),
       std::nullopt},
      {"buy limit: the bar opens below it, filled at the open (better)", 1, OrderType::kLimit,
       Bar(1.098, 1.099, 1.097, 1.098), 1.098},
      {"buy limit: the bar stays above", 1, OrderType::kLimit, Bar(1.102, 1.104, 1.101, 1.103),
       std::nullopt},
      {"sell limit: through it", -1, OrderType::kLimit, Bar(1.098, 1.101, 1.097, 1.099), 1.1},
      {"sell limit: opens above it (better)", -1, OrderType::kLimit,
       Bar(1.103, 1.104, 1.102, 1.103), 1.103},
      {"sell limit: the high only touches it", -1, OrderType::kLimit, Bar(1.098, 1.1, 1.097, 1.099),
       std::nullopt},
      {"buy stop: through it", 1, OrderType::kStop, Bar(1.098, 1.101, 1.097, 1.1), 1.1},
      {"buy stop: gaps above it, filled at the open (worse)", 1, OrderType::kStop,
       Bar(1.103, 1.104, 1.102, 1.103), 1.103},
      {"buy stop: the high only touches it", 1, OrderType::kStop, Bar(1.098, 1.1, 1.097, 1.099),
       std::nullopt},
      {"sell stop: through it", -1, OrderType::kStop, Bar(1.102, 1.103, 1.099, 1.1), 1.1},
      {"sell stop: gaps below it (worse)", -1, OrderType::kStop, Bar(1.097, 1.098, 1.096, 1.097),
       1.097},
      {"sell stop: the bar stays above", -1, OrderType::kStop, Bar(1.102, 1.104, 1.101, 1.103),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOrder order;
    order.direction = c.direction;
    order.type = c.type;
    order.price = 1.1;
    EXPECT_EQ(FillPrice(order, c.bar), c.fill);
  }
}

// A 1-hour EURUSD account of $10,000 at 1:1 over flat bars at 1.1000, fed to the live feed from
// bar 10, with one pending order placed at the last drawn bar.
class BookOverBars : public PendingOrderTest {
 protected:
  void SetUp() override {
    PendingOrderTest::SetUp();
    for (int i = 0; i < 40; ++i) bars_.push_back(Bar(1.1, 1.1, 1.1, 1.1, 0.0002, 3600.0 * i));
  }
  TradingUser& Open(int difficulty = 0) {
    TradingUser& user = Account(kEURUSD, 10000, difficulty, 2);
    holder_ = std::make_unique<DataHolder>(bars_, 10, 1);
    user.tradeController.currentPrice = bars_[10];
    return user;
  }
  MarketQuote Drawn() const {
    return MarketQuote::At(holder_->dataPoints, LiveFeed::LastDrawnBar(*holder_));
  }
  int Place(TradingUser& user, float direction, OrderType type, double price, Level stop = {},
            Level target = {}, std::optional<double> expiry = std::nullopt) {
    OrderRequest r;
    r.direction = direction;
    r.type = type;
    r.price = price;
    r.size = OrderSize::Lots(0.1);  // $1 a pip
    r.stopLoss = stop;
    r.takeProfit = target;
    r.expiry = expiry;
    const OrderPreview p = OrderTicket::Send(user, r, Drawn());
    EXPECT_TRUE(p.ok()) << p.message;
    return p.pendingId;
  }
  void Step(TradingUser& user, int bars = 1) { LiveFeed::Advance(*holder_, user, bars, {}, false); }

  PriceHistory bars_;
  std::unique_ptr<DataHolder> holder_;
};

TEST_F(BookOverBars, AFillOpensItsTradeWithItsLevelsAtTheSteppedBarWithTheSpread) {
  bars_[12] = Bar(1.1, 1.1, 1.097, 1.099, 0.0003, bars_[12][bar::kTime]);
  TradingUser& user = Open(1);  // realistic: a buy pays the bar's spread
  const int id = Place(user, 1, OrderType::kLimit, 1.098, Level::Pips(20), Level::Pips(40));
  Step(user);
  EXPECT_TRUE(user.tradeController.openTrades.empty()) << "bar 11 does not reach it";
  ASSERT_EQ(user.tradeController.pendingOrders.size(), 1u);
  Step(user);
  ASSERT_EQ(user.tradeController.openTrades.size(), 1u);
  EXPECT_TRUE(user.tradeController.pendingOrders.empty());
  const Trade& t = user.tradeController.openTrades[0];
  EXPECT_EQ(t.entryIndex, 12);
  EXPECT_DOUBLE_EQ(t.entryPrice, 1.0983);  // its price plus bar 12's spread
  const PendingOrder& placed = user.tradeController.orderEvents.at(0).order;
  EXPECT_EQ(t.stopLoss, placed.stopLoss);
  EXPECT_EQ(t.takeProfit, placed.takeProfit);
  EXPECT_DOUBLE_EQ(t.stopLoss, 1.098 + 0.0002 - 0.002);  // 20 pips from its expected entry
  EXPECT_EQ(t.Units(), 10000);
  ASSERT_EQ(user.tradeController.orderEvents.size(), 1u);
  const OrderEvent& e = user.tradeController.orderEvents[0];
  EXPECT_EQ(e.outcome, OrderOutcome::kFilled);
  EXPECT_EQ(e.index, 12);
  EXPECT_EQ(e.price, t.entryPrice);
  EXPECT_EQ(e.order.id, id);
}

TEST_F(BookOverBars, OnTheFillBarTheWorseIsAssumed) {
  // A buy order at 1.0990 with its stop at 1.0970 and target at 1.1010, and one bar that reaches
  // all three. Its stop is taken whenever the bar crosses it; its target only when the trade
  // surely held until the bar got there.
  struct Case {
    const char* name;
    OrderType type;
    double price;
    PriceBar bar;
    std::optional<CloseReason> closed;
    double exit;
  } cases[] = {
      {"limit, through the order and the stop: stopped", OrderType::kLimit, 1.099,
       Bar(1.1, 1.102, 1.096, 1.1), CloseReason::kStopLoss, 1.097},
      {"limit, through the order and the target: the target may have come first", OrderType::kLimit,
       1.099, Bar(1.1, 1.102, 1.0985, 1.1), std::nullopt, 0},
      {"limit, filled at the open: the target counts", OrderType::kLimit, 1.099,
       Bar(1.0985, 1.102, 1.098, 1.1), CloseReason::kTakeProfit, 1.101},
      {"stop order, on through its target", OrderType::kStop, 1.099, Bar(1.0985, 1.102, 1.098, 1.1),
       CloseReason::kTakeProfit, 1.101},
      {"stop order, the low may have come after the fill: stopped", OrderType::kStop, 1.099,
       Bar(1.098, 1.1, 1.096, 1.098), CloseReason::kStopLoss, 1.097},
      {"stop order, both levels crossed: the stop wins", OrderType::kStop, 1.099,
       Bar(1.098, 1.102, 1.096, 1.1), CloseReason::kStopLoss, 1.097},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The market before the bar sits above a limit's price and below a stop's.
    const double before = c.type == OrderType::kLimit ? 1.1 : 1.098;
    for (PriceBar& b : bars_) b = Bar(before, before, before, before, 0, b[bar::kTime]);
    bars_[11] = c.bar;
    bars_[11][bar::kTime] = 3600.0 * 11;
    TradingUser& user = Open();
    Place(user, 1, c.type, c.price, Level::Price(1.097), Level::Price(1.101));
    Step(user);
    const TradeController& ledger = user.tradeController;
    ASSERT_EQ(ledger.orderEvents.size(), 1u);
    EXPECT_EQ(ledger.orderEvents[0].outcome, OrderOutcome::kFilled);
    EXPECT_EQ(ledger.openTrades.size(), c.closed ? 0u : 1u);
    ASSERT_EQ(ledger.closedTrades.size(), c.closed ? 1u : 0u);
    if (c.closed) {
      EXPECT_EQ(ledger.ReasonOf(0), *c.closed);
      EXPECT_EQ(ledger.closedTrades[0].exitPrice, c.exit);
      EXPECT_EQ(ledger.closedTrades[0].entryIndex, 11);
      EXPECT_EQ(ledger.closedTrades[0].exitIndex, 11);
    }
  }
}

TEST_F(BookOverBars, ExpiriesAndRefusalsLeaveTheBookWithTheirReasons) {
  bars_[13] = Bar(1.1, 1.1, 1.09, 1.1, 0, bars_[13][bar::kTime]);   // reaches the two below
  bars_[14] = Bar(1.1, 1.103, 1.1, 1.1, 0, bars_[14][bar::kTime]);  // reaches the one above
  TradingUser& user = Open();
  // Void from bar 13's time: bars 11 and 12 may still fill it, bar 13 may not.
  const int expiring = Place(user, 1, OrderType::kLimit, 1.099, {}, {}, 3600.0 * 13);
  const int opposite = Place(user, -1, OrderType::kStop, 1.095);
  const int tooBig = Place(user, 1, OrderType::kStop, 1.102);
  user.tradeController.pendingOrders.back().units = 1e9;  // more than the margin carries
  user.tradeController.Buy(10, 1.1);  // a BUY is open when the sell stop is reached
  Step(user, 4);
  const std::vector<OrderEvent>& events = user.tradeController.orderEvents;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].outcome, OrderOutcome::kExpired);
  EXPECT_EQ(events[0].order.id, expiring);
  EXPECT_EQ(events[0].index, 13);
  EXPECT_EQ(events[1].outcome, OrderOutcome::kOppositeOpen);
  EXPECT_EQ(events[1].order.id, opposite);
  EXPECT_EQ(events[1].index, 13);
  EXPECT_EQ(events[2].outcome, OrderOutcome::kNoMargin);
  EXPECT_EQ(events[2].order.id, tooBig);
  EXPECT_EQ(events[2].index, 14);
  EXPECT_EQ(OrderOutcomeName(events[2].outcome), "refused: insufficient margin");
  EXPECT_TRUE(user.tradeController.pendingOrders.empty());
  EXPECT_EQ(user.tradeController.openTrades.size(), 1u) << "only the BUY opened by hand";
}

TEST_F(BookOverBars, WhatTheLiveBarDidToTheBookShowsOnceThatBarIsDrawn) {
  bars_[11] = Bar(1.1, 1.1, 1.096, 1.1, 0, bars_[11][bar::kTime]);  // fills it and stops it out
  TradingUser& user = Open();
  const int id = Place(user, 1, OrderType::kLimit, 1.099, Level::Price(1.097));
  Step(user);
  ASSERT_EQ(user.tradeController.closedTrades.size(), 1u);
  const DrawnLedger drawn(user.tradeController, user.accountEquity, 10);
  ASSERT_TRUE(drawn.hidesAnything());
  const TradeController& shown = drawn.trades();
  ASSERT_EQ(shown.pendingOrders.size(), 1u);
  EXPECT_EQ(shown.pendingOrders[0].id, id);
  EXPECT_TRUE(shown.orderEvents.empty());
  EXPECT_TRUE(shown.openTrades.empty());
  EXPECT_TRUE(shown.closedTrades.empty());
  EXPECT_NEAR(drawn.balance(), 10000, 1e-9);
  EXPECT_NEAR(user.accountEquity, 9980, 1e-9);
  // Cancelling what the player still sees as pending comes too late, and says nothing yet.
  const DeskResult late = OrderBook::Cancel(user.tradeController, id, 10);
  EXPECT_EQ(late.refusal, Refusal::kTooLate);
  EXPECT_EQ(late.message, "");
  EXPECT_EQ(OrderBook::Cancel(user.tradeController, 99, 10).message,
            "The order is no longer pending");

  const DrawnLedger next(user.tradeController, user.accountEquity, 11);
  EXPECT_FALSE(next.hidesAnything());
  EXPECT_TRUE(next.trades().pendingOrders.empty());
  EXPECT_EQ(next.trades().orderEvents.size(), 1u);
}

TEST_F(BookOverBars, TheOpenTradesStopsComeBeforeTheBarsFills) {
  // A SELL whose stop bar 11 crosses, and a buy limit bar 11 reaches: the stop closes the SELL
  // first, so the buy limit fills instead of meeting a trade the other way.
  bars_[11] = Bar(1.1, 1.103, 1.098, 1.1, 0, bars_[11][bar::kTime]);
  TradingUser& user = Open();
  OrderRequest sell;
  sell.direction = -1;
  sell.size = OrderSize::Lots(0.1);
  sell.stopLoss = Level::Price(1.102);
  ASSERT_TRUE(OrderTicket::Send(user, sell, Drawn()).ok());
  Place(user, 1, OrderType::kLimit, 1.099);
  Step(user);
  const TradeController& ledger = user.tradeController;
  ASSERT_EQ(ledger.closedTrades.size(), 1u);
  EXPECT_EQ(ledger.ReasonOf(0), CloseReason::kStopLoss);
  ASSERT_EQ(ledger.orderEvents.size(), 1u);
  EXPECT_EQ(ledger.orderEvents[0].outcome, OrderOutcome::kFilled);
  ASSERT_EQ(ledger.openTrades.size(), 1u);
  EXPECT_EQ(ledger.openTrades[0].direction, 1);
}

TEST_F(BookOverBars, MovedAndCancelledById) {
  TradingUser& user = Open();
  const int a = Place(user, 1, OrderType::kLimit, 1.098, Level::Price(1.096), Level::Price(1.1));
  const int b = Place(user, -1, OrderType::kLimit, 1.103);
  ASSERT_NE(a, b);
  const MarketQuote q = Drawn();

  // Moving keeps the stop and target at their distances.
  ASSERT_TRUE(OrderBook::Move(user, a, 1.095, q).ok());
  const PendingOrder* moved = OrderBook::Find(user.tradeController, a);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->price, 1.095);
  EXPECT_DOUBLE_EQ(moved->stopLoss, 1.093);
  EXPECT_DOUBLE_EQ(moved->takeProfit, 1.097);
  // ... and is refused past the market, as placing it there would be.
  EXPECT_EQ(OrderBook::Move(user, a, 1.105, q).refusal, Refusal::kWrongSide);
  EXPECT_EQ(moved->price, 1.095);
  // ... and where its stop would land on zero, which would read as no stop at all.
  const int low = Place(user, 1, OrderType::kLimit, 1.0, Level::Price(0.5));
  EXPECT_FALSE(OrderBook::Move(user, low, 0.5, q).ok());
  EXPECT_EQ(OrderBook::Find(user.tradeController, low)->stopLoss, 0.5);
  ASSERT_TRUE(OrderBook::Cancel(user.tradeController, low, q.index).ok());
  user.tradeController.orderEvents.clear();

  // New levels are measured and checked as a new order's.
  EXPECT_EQ(OrderBook::SetLevels(user, b, Level::Price(1.1), {}, q).refusal, Refusal::kStopSide);
  ASSERT_TRUE(OrderBook::SetLevels(user, b, Level::Pips(15), Level::Money(30), q).ok());
  const PendingOrder* sell = OrderBook::Find(user.tradeController, b);
  EXPECT_DOUBLE_EQ(sell->stopLoss, 1.1045);
  EXPECT_DOUBLE_EQ(sell->takeProfit, 1.1);  // $30 at $1 a pip

  ASSERT_TRUE(OrderBook::Cancel(user.tradeController, a, q.index).ok());
  EXPECT_EQ(OrderBook::Find(user.tradeController, a), nullptr);
  ASSERT_EQ(user.tradeController.orderEvents.size(), 1u);
  EXPECT_EQ(user.tradeController.orderEvents[0].outcome, OrderOutcome::kCancelled);
  EXPECT_EQ(user.tradeController.orderEvents[0].index, q.index);
  EXPECT_EQ(OrderBook::Move(user, a, 1.09, q).refusal, Refusal::kNoSuchOrder);
}

}  // namespace
}  // namespace pipsim
