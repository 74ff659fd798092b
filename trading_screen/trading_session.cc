#include "trading_screen/trading_session.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/number_format.h"
#include "base/vocabulary.h"
#include "persistence/desk_store.h"
#include "persistence/save_load.h"
#include "trading_screen/close_reason_record.h"

namespace pipsim {

// --- opening -------------------------------------------------------------------------------------

void TradingSession::TakeAccount() {
  if (TradingUser::currentUser) return;
  TradingUser::currentUser = std::make_shared<TradingUser>(0, 5000.0f, 0, 0);
  Log::Write("creating new user!");
}

Status TradingSession::Load() {
  try {
    holder_ = std::make_unique<DataHolder>();
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  return {};
}

void TradingSession::HoldLiveIndexToTheHistory() {
  TradingUser& user = account();
  DataHolder& h = *holder_;
  if (h.currentDataPoint < h.startIndex) {
    Log::Write("saved live index " + std::to_string(h.currentDataPoint) +
               " lies before the start of the replay at bar " + std::to_string(h.startIndex) +
               "; resuming there");
    h.currentDataPoint = h.startIndex;
  }
  if (user.liveIndex != 0 && user.liveIndex != h.currentDataPoint) {
    user.liveIndex = h.currentDataPoint;
  }
  if (h.currentDataScrollPoint != h.currentDataPoint) h.currentDataScrollPoint = h.currentDataPoint;
}

void TradingSession::HoldSpeedToItsRange(double slowest, double fastest) {
  if (speedMultiplier_ >= slowest && speedMultiplier_ <= fastest) return;
  const double held =
      std::isnan(speedMultiplier_) ? 1.0 : std::clamp(speedMultiplier_, slowest, fastest);
  Log::Write("saved speedMultiplier " + FormatGeneral(speedMultiplier_) + " is outside " +
             FormatGeneral(static_cast<float>(slowest)) + " .. " +
             FormatGeneral(static_cast<float>(fastest)) + "; playing at " +
             FormatGeneral(static_cast<float>(held)));
  speedMultiplier_ = account().speedMultiplier = held;
}

void TradingSession::RestoreDesk() {
  DeskStore::Restore(SaveLoad::DataFolder(), TradingUser::currentUser,
                     SaveLoad::savedUsers ? *SaveLoad::savedUsers : SaveLoad::UserList{});
}

void TradingSession::RestoreCloseReasons() {
  CloseReasonRecord::Restore(SaveLoad::DataFolder(), account());
  lastSaved_ = account();
}

// --- the feed ------------------------------------------------------------------------------------

TriggerSeries TradingSession::Signals() const {
  TriggerSeries signals;
  if (autoTrader_) {
    signals.entryTriggers = &autoTrader_->entryTriggers;
    signals.exitTriggers = &autoTrader_->exitTriggers;
  }
  return signals;
}

bool TradingSession::Advance(int bars) {
  return LiveFeed::Advance(*holder_, account(), bars, Signals(),
                           autoTrader_ != nullptr && autoTradeMode_)
      .stepped;
}

bool TradingSession::JumpFrames(int target, int frames) {
  const TriggerSeries signals = Signals();
  const bool autoTrade = autoTrader_ != nullptr && autoTradeMode_;
  for (int k = 0; k < frames && TimeJump::StepsThisFrame(*holder_, target) > 0; ++k) {
    TimeJump::Frame(*holder_, account(), target, signals, autoTrade);
  }
  return TimeJump::StepsThisFrame(*holder_, target) > 0;
}

// --- orders --------------------------------------------------------------------------------------

MarketQuote TradingSession::Quote() const {
  return MarketQuote::At(holder_->dataPoints, LastDrawnBar());
}

DeskResult TradingSession::Buy() {
  return OrderTicket::OneClick(account(), 1, Quote(), ticket().oneClickSize);
}

DeskResult TradingSession::Sell() {
  return OrderTicket::OneClick(account(), -1, Quote(), ticket().oneClickSize);
}

TicketDefaults& TradingSession::ticket() const {
  return DeskStore::Ticket(TradingUser::currentUser);
}

OrderPreview TradingSession::PreviewOrder(const OrderRequest& request) const {
  if (!ShownLedger().hidesAnything()) return OrderTicket::Preview(account(), request, Quote());
  // The live bar closed or opened something the chart has not drawn: the figures are those of
  // the account as shown. The trade arithmetic reads the current account, which is the shown
  // copy for as long as the preview takes.
  const auto shown = std::make_shared<TradingUser>(ShownAccount());
  const CurrentAccount current(shown);
  return OrderTicket::Preview(*shown, request, Quote());
}

OrderPreview TradingSession::SendOrder(const OrderRequest& request) {
  return OrderTicket::Send(account(), request, Quote());
}

// --- what the player may see ---------------------------------------------------------------------

DrawnLedger TradingSession::ShownLedger() const {
  return DrawnLedger(account().tradeController, account().accountEquity, LastDrawnBar());
}

TradingUser TradingSession::ShownAccount() const {
  const DrawnLedger drawn = ShownLedger();
  TradingUser shown = account();
  if (drawn.hidesAnything()) {
    shown.tradeController = drawn.trades();
    shown.accountEquity = drawn.balance();
    shown.accountMargin = drawn.usedMargin();
  }
  return shown;
}

MarginCheck TradingSession::RefreshShownFigures() {
  // The margin rule itself runs with every live step; here the used margin is refreshed for the
  // next order's margin test, and the figures are those of the last drawn bar: they leave out
  // what the feed did on the bar not drawn yet.
  account().SumMargin();
  const DrawnLedger drawn = ShownLedger();
  const double close = holder_->closeData[static_cast<size_t>(LastDrawnBar())];
  return MarginCheck::Figures(drawn.balance(), drawn.trades().getUPL(close), drawn.usedMargin());
}

// --- saving --------------------------------------------------------------------------------------

Status TradingSession::Save() {
  try {
    SaveLoad::Save();
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  lastSaved_ = account();
  KeepCloseReasons();
  return {};
}

void TradingSession::KeepCloseReasons() {
  // The reasons are a record beside the accounts, not part of them: a failure to keep them is
  // logged and leaves the saved accounts as they are; reopened, those trades read "unknown".
  try {
    CloseReasonRecord::Keep(SaveLoad::DataFolder(), account(),
                            SaveLoad::savedUsers ? *SaveLoad::savedUsers : SaveLoad::UserList{});
  } catch (const std::exception& e) {
    Log::Write(std::string("the reasons trades closed were not kept: ") + e.what());
  }
}

std::string TradingSession::WhatLeavingLoses() const {
  const TradingUser& now = account();
  const TradingUser& then = lastSaved_;
  // The desk is the account's too, though the saved-user file does not hold it.
  const TradeController& a = now.tradeController;
  const TradeController& b = then.tradeController;
  const bool deskSame = a.pendingOrders == b.pendingOrders && a.orderEvents == b.orderEvents &&
                        a.trailingPips == b.trailingPips;
  if (now.SameAs(then) && deskSame) {
    return "nothing: the account has not changed since the last save";
  }
  std::vector<std::string> parts;
  // A live index of 0 stands for the start of the replay.
  const auto live = [this](const TradingUser& u) {
    return u.liveIndex != 0 ? u.liveIndex : holder_->startIndex;
  };
  const int bars = live(now) - live(then);
  if (bars > 0) parts.push_back(vocab::Bars(bars) + " replayed");
  const auto trades = [](const TradeController& l) {
    return static_cast<long long>(l.closedTrades.size() + l.openTrades.size());
  };
  const long long opened = trades(now.tradeController) - trades(then.tradeController);
  const long long closed = static_cast<long long>(now.tradeController.closedTrades.size()) -
                           static_cast<long long>(then.tradeController.closedTrades.size());
  if (opened > 0) parts.push_back(vocab::Trades(opened) + " opened");
  if (closed > 0) parts.push_back(vocab::Trades(closed) + " closed");
  if (const long long placed = static_cast<long long>(a.nextOrderId) - b.nextOrderId; placed > 0) {
    parts.push_back(vocab::Orders(placed) + " placed");
  }
  if (now.accountEquity != then.accountEquity) {
    parts.push_back("the balance going from " + vocab::Money(then.accountEquity) + " to " +
                    vocab::Money(now.accountEquity));
  }
  std::string text = "everything since the last save";
  if (!parts.empty()) {
    text += ": ";
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
      text += parts[i];
    }
  }
  return text;
}

}  // namespace pipsim
