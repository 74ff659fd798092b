// Driver script fragments the reliability and end-to-end tests start from.
#pragma once

namespace pipsim::drive {

// A new EURUSD realistic one-hour account of $10000, opened on the trading screen.
inline constexpr const char* kNewAccount =
    "click \"New Game\"\n"
    "choose \"Select Initial Deposit\" \"$10000\"\n"
    "choose \"Select Instrument\" \"EURUSD\"\n"
    "choose \"Select Difficulty\" \"realistic - include spread\"\n"
    "choose \"Select Time Frame\" \"1 hour\"\n"
    "click \"Start Trading!\"\n"
    "frames 1\n";

// A custom auto-trader built in the workshop: RSI 14 entry, a 50-pip target and a 20-pip stop.
inline constexpr const char* kCustomAutoTrader =
    "choose \"Options\" \"Autotrader Workshop\"\n"
    "click \"Create Custom AutoTrader\"\n"
    "choose \"Select Trigger to OPEN Trade\" \"RSI\"\n"
    "choose \"Select RSI Period\" \"14\"\n"
    "click \"Accept Parameters\"\n"
    "choose \"Select Trigger to CLOSE Trade\" \"Stop/TP\"\n"
    "choose \"RSI Open BUY Trigger\" \"RSI < 30\"\n"
    "choose \"RSI Open SELL Trigger\" \"RSI > 70\"\n"
    "choose \"Take Profit\" \"pips=50\"\n"
    "choose \"Stop/TP Stop Loss\" \"pips=20\"\n"
    "click \"Accept\"\n";

}  // namespace pipsim::drive
