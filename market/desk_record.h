// What the desk keeps that the saved-user file has no place for, as one plain value per account:
// the pending orders and the next order id, the open trades' trailing distances, the history of
// orders that left the book, and the order ticket's defaults. The side file beside the saves
// holds it; this is the model and its text form, with no file handling.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/order_ticket.h"
#include "market/pending_order.h"
#include "market/trade_controller.h"

namespace pipsim {

// What the order ticket starts with, and the size the Buy and Sell buttons use.
struct TicketDefaults {
  std::optional<OrderSize> oneClickSize;  // absent: Buy and Sell take the whole equity
  OrderType type = OrderType::kMarket;
  OrderSize size = OrderSize::Lots(0.1);
  Level stopLoss;
  Level takeProfit;
  double trailingPips = 0;

  bool operator==(const TicketDefaults&) const = default;
};

struct DeskRecord {
  // The trailing distance of one open trade, with what names the trade: its position in the open
  // trades and what never changes while it is open.
  struct Trailing {
    size_t position = 0;
    int entryIndex = 0;
    double entryPrice = 0;
    float direction = 0;
    double entryAccountEquity = 0;
    double pips = 0;
    bool operator==(const Trailing&) const = default;
  };

  std::vector<PendingOrder> pendingOrders;
  int nextOrderId = 1;
  std::vector<Trailing> trailingStops;
  std::vector<OrderEvent> orderEvents;
  TicketDefaults ticket;

  bool operator==(const DeskRecord&) const = default;

  // The desk of `ledger`, with the ticket's defaults.
  static DeskRecord Of(const TradeController& ledger, const TicketDefaults& ticket = {});
  // Puts the record into `ledger` (as read from the saved-user file, which holds its trades):
  // its pending orders and their history, the next id (never one an order already has), and
  // each trailing distance onto the open trade it was written for, matched by its entry bar,
  // price, direction and entry equity, at the written position first. A distance whose trade is
  // not open is dropped. What the ledger's desk held before is replaced.
  void ApplyTo(TradeController& ledger) const;

  // The record as text: a header line, then one line per item ("pending", "trail", "event",
  // "ticket", "next"), numbers written so that they read back exactly.
  std::string ToText() const;
  struct Read;
  // Reads ToText's form, keeping every whole line and skipping damaged ones.
  static Read FromText(std::string_view text);
};

// The word that names a kind of order size in the files ("lots", "units", "risk-money",
// "risk-percent"), and the kind a word names.
std::string_view SizeKindWord(OrderSize::Kind kind);
std::optional<OrderSize::Kind> SizeKindNamed(std::string_view word);

struct DeskRecord::Read {
  DeskRecord record;
  bool recognised = false;  // the header was this format's; nothing is read otherwise
  int skipped = 0;          // lines that were not whole items, left out
};

}  // namespace pipsim
