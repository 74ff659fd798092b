// The order ticket sizes an order three ways, places its stop and target three ways on the right
// side of the price, shows before sending what the ledger will then book, and refuses with a
// reason what it cannot send.
#include "market/order_ticket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "market/desk_text.h"
#include "market/trade_constants.h"
#include "market_fixture.h"

namespace pipsim {
namespace {

constexpr int kBitcoin = 0, kGold = 2, kEURUSD = 5;
constexpr int kHundredToOne = 6;

using OrderTicketTest = testing::MarketTest;

MarketQuote Quote(double price, double spread = 0.0002) {
  return {100, price, spread, 360000};
}

OrderRequest Market(float direction, OrderSize size, Level stop = {}, Level target = {}) {
  OrderRequest r;
  r.direction = direction;
  r.size = size;
  r.stopLoss = stop;
  r.takeProfit = target;
  return r;
}

TEST_F(OrderTicketTest, OnePercentAtATwentyFivePipStopWithATargetAtTwoR) {
  // $10,000 at 100:1 on EURUSD at 1.1000: 1 % is $100, a pip of a unit $0.0001, so 40,000 units
  // (0.4 lots, $4 a pip) lose $100 at 25 pips and gain $200 at 50.
  TradingUser& user = Account(kEURUSD, 10000, 0, 2);
  user.leverageIndex = kHundredToOne;
  const OrderRequest request =
      Market(1, OrderSize::RiskPercent(1), Level::Pips(25), Level::Pips(50));
  const OrderPreview p = OrderTicket::Preview(user, request, Quote(1.1));
  ASSERT_TRUE(p.ok()) << p.message;
  EXPECT_EQ(p.units, 40000);
  EXPECT_DOUBLE_EQ(p.lots, 0.4);
  EXPECT_DOUBLE_EQ(p.entryPrice, 1.1);
  EXPECT_DOUBLE_EQ(p.stopLoss, 1.0975);
  EXPECT_DOUBLE_EQ(p.takeProfit, 1.105);
  EXPECT_NEAR(p.risk, 100, 1e-9);
  EXPECT_NEAR(p.reward, 200, 1e-9);
  EXPECT_NEAR(p.rewardRisk, 2, 1e-12);
  EXPECT_NEAR(p.margin, 440, 1e-9);  // 40,000 * $1.10 / 100
  EXPECT_EQ(p.marginLevel, 0.01);    // 440 / (10,000 * 400), as the Buy button's test reads it
  EXPECT_NEAR(p.marginLeft, 10000 * 400 - 440, 1e-6);
  EXPECT_TRUE(user.tradeController.openTrades.empty()) << "a preview changes nothing";

  // Sending books exactly that: the trade, and $100 lost when a bar crosses its stop.
  const OrderPreview sent = OrderTicket::Send(user, request, Quote(1.1));
  ASSERT_TRUE(sent.ok());
  ASSERT_EQ(user.tradeController.openTrades.size(), 1u);
  const Trade& t = user.tradeController.openTrades[0];
  EXPECT_EQ(t.entryIndex, 100);
  EXPECT_EQ(t.stopLoss, p.stopLoss);
  EXPECT_EQ(t.takeProfit, p.takeProfit);
  EXPECT_EQ(t.usedMargin, p.margin);
  EXPECT_DOUBLE_EQ(t.pipScale, 4);
  EXPECT_EQ(t.Units(), 40000);
  user.tradeController.UpdateNewPrice(101, {1.099, 1.099, 1.097, 1.098, 0, 0, 0});
  EXPECT_NEAR(user.accountEquity, 10000 - p.risk, 1e-9);
}

TEST_F(OrderTicketTest, SizesByLotsUnitsMoneyAndShareOfEquity) {
  struct Case {
    const char* name;
    int instrument;
    double price;
    OrderSize size;
    Level stop;
    double units;  // rounded down to a hundred-thousandth of a lot
  } cases[] = {
      {"half a lot of EURUSD", kEURUSD, 1.1, OrderSize::Lots(0.5), {}, 50000},
      {"units round down to a whole one", kEURUSD, 1.1, OrderSize::Units(12345.6), {}, 12345},
      {"$250 at 25 pips: a lot", kEURUSD, 1.1, OrderSize::RiskMoney(250), Level::Pips(25), 100000},
      // 1 % of $10,000 at a stop 0.00333 away is 30,030.03 units: never more than asked.
      {"1 % at an odd stop rounds down", kEURUSD, 1.1, OrderSize::RiskPercent(1),
       Level::Price(1.09667), 30030},
      // Gold: a pip is $0.01 of an ounce's price, so 1 % at 25 pips ($0.25) is 400 ounces.
      {"1 % of gold at 25 pips", kGold, 2000, OrderSize::RiskPercent(1), Level::Pips(25), 400},
      // Bitcoin: a unit moves $10 a dollar of price (ten coins); a lot is one coin.
      {"a lot of bitcoin", kBitcoin, 60000, OrderSize::Lots(1), {}, 0.1},
      {"1 % of bitcoin at 25 pips ($2.50)", kBitcoin, 60000, OrderSize::RiskPercent(1),
       Level::Pips(25), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingUser& user = Account(c.instrument, 10000, 0, 2);
    user.leverageIndex = 8;  // 400:1, so that every size fits the margin
    const OrderPreview p = OrderTicket::Preview(user, Market(1, c.size, c.stop), Quote(c.price, 0));
    ASSERT_TRUE(p.ok()) << p.message;
    EXPECT_NEAR(p.units, c.units, c.units * 1e-12);
    EXPECT_NEAR(p.lots, c.units / TradeConstants::unitsPerLot[static_cast<size_t>(c.instrument)],
                1e-12);
    if (c.size.SizedByRisk()) {
      const double asked =
          c.size.kind == OrderSize::Kind::kRiskMoney ? c.size.value : 10000 * c.size.value / 100;
      EXPECT_LE(p.risk, asked + 1e-9);
      EXPECT_GT(p.risk, asked * 0.999);
    }
  }
}

TEST_F(OrderTicketTest, StopsAndTargetsAsAPriceInPipsOrInMoney) {
  // Half a lot ($5 a pip) on the realistic difficulty: a buy enters at 1.1002, a sell at 1.0998;
  // pips and money are measured from the entry, as the account's own stop and target are.
  struct Case {
    const char* name;
    float direction;
    Level stop, target;
    double stopLoss, takeProfit;
  } cases[] = {
      {"buy, prices", 1, Level::Price(1.095), Level::Price(1.11), 1.095, 1.11},
      {"buy, pips", 1, Level::Pips(20), Level::Pips(40), 1.0982, 1.1042},
      {"buy, money", 1, Level::Money(50), Level::Money(150), 1.0992, 1.1032},
      {"sell, pips", -1, Level::Pips(20), Level::Pips(40), 1.1018, 1.0958},
      {"sell, money", -1, Level::Money(100), Level::None(), 1.1018, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingUser& user = Account(kEURUSD, 10000, 1, 2);
    const OrderPreview p = OrderTicket::Preview(
        user, Market(c.direction, OrderSize::Lots(0.5), c.stop, c.target), Quote(1.1));
    ASSERT_TRUE(p.ok()) << p.message;
    EXPECT_DOUBLE_EQ(p.entryPrice, c.direction == 1 ? 1.1002 : 1.0998);
    EXPECT_NEAR(p.stopLoss, c.stopLoss, 1e-12);
    EXPECT_NEAR(p.takeProfit, c.takeProfit, 1e-12);
    if (c.stop.kind == Level::Kind::kMoney) {
      EXPECT_NEAR(p.risk, c.stop.value, 1e-9);
    }
    if (c.target.kind == Level::Kind::kMoney) {
      EXPECT_NEAR(p.reward, c.target.value, 1e-9);
    }
    EXPECT_EQ(p.rewardRisk == 0, c.target.kind == Level::Kind::kNone);
  }
}

TEST_F(OrderTicketTest, RefusesWhatItCannotSendAndSaysWhy) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto pending = [](float direction, OrderType type, double price) {
    OrderRequest r;
    r.direction = direction;
    r.type = type;
    r.price = price;
    r.size = OrderSize::Lots(0.1);
    return r;
  };
  OrderRequest expired = pending(1, OrderType::kLimit, 1.09);
  expired.expiry = 360000;  // the last drawn bar's own time
  OrderRequest trailing = Market(1, OrderSize::Lots(0.1));
  trailing.trailingPips = -5;
  struct Case {
    const char* name;
    OrderRequest request;
    Refusal refusal;
    const char* message;
  } cases[] = {
      {"a buy's stop above the price", Market(1, OrderSize::Lots(0.1), Level::Price(1.101)),
       Refusal::kStopSide, "A BUY's stop loss goes below the price (1.10000)"},
      {"a sell's target above the price", Market(-1, OrderSize::Lots(0.1), {}, Level::Price(1.12)),
       Refusal::kTargetSide, "A SELL's take profit goes below the price (1.10000)"},
      {"a sell's stop below the price", Market(-1, OrderSize::Lots(0.1), Level::Pips(-3)),
       Refusal::kStopSide, "A SELL's stop loss goes above the price (1.10000)"},
      {"a stop of no pips is no stop", Market(1, OrderSize::Lots(0.1), Level::Pips(0)),
       Refusal::kStopSide, "A BUY's stop loss goes below the price (1.10000)"},
      {"a stop below zero", Market(1, OrderSize::Lots(0.1), Level::Pips(20000)), Refusal::kBadLevel,
       "The stop loss must be a price above zero"},
      {"a target that is not a number", Market(1, OrderSize::Lots(0.1), {}, Level::Price(nan)),
       Refusal::kBadLevel, "The take profit must be a price above zero"},
      {"risk without a stop", Market(1, OrderSize::RiskPercent(1)), Refusal::kRiskNeedsStop,
       "Sizing by risk needs a stop loss"},
      {"risk with the stop in money", Market(1, OrderSize::RiskPercent(1), Level::Money(100)),
       Refusal::kRiskStopAsMoney, "Sized by risk, the stop loss goes as a price or in pips"},
      {"no size", Market(1, OrderSize::Lots(0)), Refusal::kBadSize,
       "Give the order a size above zero"},
      {"a size that is not a number", Market(1, OrderSize::Units(nan)), Refusal::kBadSize,
       "Give the order a size above zero"},
      {"half a unit", Market(1, OrderSize::Units(0.5)), Refusal::kSizeRoundsToZero,
       "The size rounds to nothing: the smallest is 0.00001 lots"},
      {"a buy limit above the market", pending(1, OrderType::kLimit, 1.11), Refusal::kWrongSide,
       "A buy limit goes below the price (1.10000); above it, use a buy stop"},
      {"a sell stop above the market", pending(-1, OrderType::kStop, 1.11), Refusal::kWrongSide,
       "A sell stop goes below the price (1.10000); above it, use a sell limit"},
      {"a buy stop at the market", pending(1, OrderType::kStop, 1.1), Refusal::kWrongSide,
       "A buy stop goes above the price (1.10000); below it, use a buy limit"},
      {"a pending price that is no price", pending(1, OrderType::kLimit, -1), Refusal::kBadPrice,
       "The order's price must be a price above zero"},
      {"an expiry not after the last bar", expired, Refusal::kExpiryPast,
       "The expiry must come after the last bar (1970-01-05 04:00)"},
      {"a trailing distance below zero", trailing, Refusal::kBadTrailing,
       "A trailing stop needs a distance above zero pips"},
      {"more than the margin carries", Market(1, OrderSize::Lots(1000)), Refusal::kNoMargin,
       "Insufficient Margin - Decrease Leverage or Close Positions!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingUser& user = Account(kEURUSD, 10000, 0, 2);
    const OrderPreview p = OrderTicket::Send(user, c.request, Quote(1.1));
    EXPECT_EQ(p.refusal, c.refusal);
    EXPECT_EQ(p.message, c.message);
    EXPECT_TRUE(user.tradeController.openTrades.empty());
    EXPECT_TRUE(user.tradeController.pendingOrders.empty());
  }
}

// The desk's messages write a price as the chart and the trade list do, for every kind of quote.
TEST(DeskTextTest, PricesReadWithTheInstrumentsOwnDecimals) {
  const struct {
    const char* instrument;
    double price;
    const char* shown;
  } cases[] = {{"EURUSD", 1.0879712, "1.08797"},
               {"XAUUSD", 2345.6781, "2,345.68"},
               {"USDJPY", 151.23461, "151.235"},
               {"BTCUSD", 43012.3456, "43,012.35"}};
  for (const auto& c : cases) {
    const auto& codes = TradeConstants::availableInstruments;
    const auto at = std::find(codes.begin(), codes.end(), c.instrument);
    ASSERT_NE(at, codes.end()) << c.instrument;
    EXPECT_EQ(DeskText::Price(c.price, static_cast<int>(at - codes.begin())), c.shown)
        << c.instrument;
  }
}

TEST_F(OrderTicketTest, AMarketOrderMeetsTheOtherSideRefusedAPendingOneIsPlaced) {
  TradingUser& user = Account(kEURUSD, 10000, 0, 2);
  user.tradeController.Sell(99, 1.1);
  const OrderPreview market = OrderTicket::Send(user, Market(1, OrderSize::Lots(0.1)), Quote(1.1));
  EXPECT_EQ(market.refusal, Refusal::kOppositeOpen);
  EXPECT_EQ(market.message,
            "Close the open SELL trades first: an account's trades all face one way");
  EXPECT_EQ(user.tradeController.openTrades.size(), 1u);

  OrderRequest limit = Market(1, OrderSize::Lots(0.1), Level::Pips(10));
  limit.type = OrderType::kLimit;
  limit.price = 1.095;
  const OrderPreview placed = OrderTicket::Send(user, limit, Quote(1.1));
  ASSERT_TRUE(placed.ok()) << placed.message;
  ASSERT_EQ(user.tradeController.pendingOrders.size(), 1u);
  const PendingOrder& o = user.tradeController.pendingOrders[0];
  EXPECT_EQ(o.id, placed.pendingId);
  EXPECT_EQ(o.price, 1.095);
  EXPECT_EQ(o.units, 10000);
  EXPECT_DOUBLE_EQ(o.stopLoss, 1.094);  // 10 pips from its price
  EXPECT_EQ(o.placedIndex, 100);
  EXPECT_FALSE(o.expiry);
}

TEST_F(OrderTicketTest, TheMarginTestIsTheBuyButtonsOnTheTradesOwnMargin) {
  // At 1:1 a trade of the whole equity takes the equity as margin, so the Buy button refuses the
  // 400th; a sized order is refused exactly when its own margin would bring the level to 100 %.
  TradingUser& user = Account(kEURUSD, 10000, 0, 2);
  const double room = 10000.0 * 400;  // the used margin at which the level reaches 100 %
  const double unitsAtRoom = room / 1.1;
  EXPECT_TRUE(
      OrderTicket::Preview(user, Market(1, OrderSize::Units(unitsAtRoom + 1)), Quote(1.1, 0))
          .refusal == Refusal::kNoMargin);
  const OrderPreview below =
      OrderTicket::Preview(user, Market(1, OrderSize::Units(unitsAtRoom * 0.99)), Quote(1.1, 0));
  ASSERT_TRUE(below.ok());
  EXPECT_EQ(below.marginLevel, 99);
  EXPECT_GT(below.marginLeft, 0);
  // The margin the open trades use counts: with one of the whole equity open, less fits.
  user.tradeController.Buy(99, 1.1);
  const OrderPreview after =
      OrderTicket::Preview(user, Market(1, OrderSize::Units(unitsAtRoom * 0.99)), Quote(1.1, 0));
  EXPECT_EQ(after.marginLevel, 99.25);
  EXPECT_NEAR(after.marginLeft, below.marginLeft - 10000, 1e-6);
  // An account with nothing left refuses every order.
  user.accountEquity = -5;
  EXPECT_EQ(OrderTicket::Preview(user, Market(1, OrderSize::Units(1)), Quote(1.1, 0)).refusal,
            Refusal::kNoMargin);
}

TEST_F(OrderTicketTest, OneClickKeepsItsRulesAndTakesTheDefaultSizeWhenSet) {
  // Without a default size, Buy and Sell are the ledger's own orders at the quote.
  TradingUser& user = Account(kEURUSD, 10000, 1, 2);
  user.stopLoss = 20;
  TradingUser twin = user;
  twin.tradeController.Buy(100, 1.1, CloseReason::kManual, 0.0002);
  TradingUser::currentUser = std::make_shared<TradingUser>(user);
  TradingUser& clicked = *TradingUser::currentUser;
  ASSERT_TRUE(OrderTicket::OneClick(clicked, 1, Quote(1.1), std::nullopt).ok());
  EXPECT_EQ(clicked.tradeController.openTrades, twin.tradeController.openTrades);

  // With one, the size is the ticket's and the stop the account's; buys still stack, and a sell
  // still closes the newest buy.
  TradingUser& sized = Account(kEURUSD, 10000, 1, 2);
  sized.stopLoss = 20;
  const std::optional<OrderSize> tenth = OrderSize::Lots(0.1);
  ASSERT_TRUE(OrderTicket::OneClick(sized, 1, Quote(1.1), tenth).ok());
  ASSERT_TRUE(OrderTicket::OneClick(sized, 1, Quote(1.1), tenth).ok());
  ASSERT_EQ(sized.tradeController.openTrades.size(), 2u);
  const Trade& t = sized.tradeController.openTrades[0];
  EXPECT_EQ(t.Units(), 10000);
  EXPECT_DOUBLE_EQ(t.entryPrice, 1.1002);
  EXPECT_DOUBLE_EQ(t.stopLoss, 1.0982);
  EXPECT_TRUE(OrderTicket::OneClick(sized, -1, Quote(1.1), tenth).ok());
  EXPECT_EQ(sized.tradeController.openTrades.size(), 1u);
  ASSERT_EQ(sized.tradeController.closedTrades.size(), 1u);
  EXPECT_EQ(sized.tradeController.ReasonOf(0), CloseReason::kManual);
  EXPECT_EQ(sized.tradeController.closedTrades[0].exitPrice, 1.1);

  // A refusal says why, as the button always has.
  TradingUser& broke = Account(kEURUSD, 10000, 0, 2);
  broke.accountEquity = 0;
  EXPECT_EQ(OrderTicket::OneClick(broke, 1, Quote(1.1), std::nullopt).message,
            "Insufficient Margin - Decrease Leverage or Close Positions!");
  EXPECT_EQ(OrderTicket::OneClick(broke, 1, Quote(1.1), tenth).refusal, Refusal::kNoMargin);
}

}  // namespace
}  // namespace pipsim
