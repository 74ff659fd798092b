#include "market/desk_record.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace pipsim {
namespace {

constexpr std::string_view kHeader = "pipsim desk 1";
// Ids at or past this are damage: no player places a billion orders, and ids stay far from
// overflowing an int.
constexpr int kMaxOrderId = 1'000'000'000;

template <class Enum>
struct Word {
  Enum value;
  std::string_view word;
};
constexpr Word<OrderType> kTypes[] = {
    {OrderType::kMarket, "market"}, {OrderType::kLimit, "limit"}, {OrderType::kStop, "stop"}};
constexpr Word<OrderOutcome> kOutcomes[] = {{OrderOutcome::kFilled, "filled"},
                                            {OrderOutcome::kExpired, "expired"},
                                            {OrderOutcome::kNoMargin, "no-margin"},
                                            {OrderOutcome::kOppositeOpen, "opposite-open"},
                                            {OrderOutcome::kCancelled, "cancelled"}};
constexpr Word<OrderSize::Kind> kSizes[] = {{OrderSize::Kind::kLots, "lots"},
                                            {OrderSize::Kind::kUnits, "units"},
                                            {OrderSize::Kind::kRiskMoney, "risk-money"},
                                            {OrderSize::Kind::kRiskPercent, "risk-percent"}};
constexpr Word<Level::Kind> kLevels[] = {{Level::Kind::kNone, "none"},
                                         {Level::Kind::kPrice, "price"},
                                         {Level::Kind::kPips, "pips"},
                                         {Level::Kind::kMoney, "money"}};

template <class Enum, size_t N>
std::string_view WordOf(const Word<Enum> (&words)[N], Enum value) {
  for (const auto& w : words) {
    if (w.value == value) return w.word;
  }
  return "?";
}

// Writes the words of one line.
class Line {
 public:
  explicit Line(std::string_view keyword) : text_(keyword) {}
  Line& operator<<(std::string_view word) {
    text_ += ' ';
    text_ += word;
    return *this;
  }
  Line& operator<<(double v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return *this << std::string_view(buffer, static_cast<size_t>(end - buffer));
  }
  Line& operator<<(long long v) { return *this << std::string_view(std::to_string(v)); }
  Line& operator<<(int v) { return *this << static_cast<long long>(v); }
  Line& operator<<(size_t v) { return *this << static_cast<long long>(v); }
  std::string Done() { return std::move(text_) + "\n"; }

 private:
  std::string text_;
};

// Reads the words of one line in order; any word that does not read fails the whole line.
class Words {
 public:
  explicit Words(std::string_view line) {
    size_t at = 0;
    while (at < line.size()) {
      const size_t end = std::min(line.find(' ', at), line.size());
      if (end > at) words_.push_back(line.substr(at, end - at));
      at = end + 1;
    }
  }
  std::string_view Keyword() const { return words_.empty() ? "" : words_[0]; }
  void Fail() { ok_ = false; }
  // Takes the next word when it is `word`.
  bool Skip(std::string_view word) {
    if (Peek() != word) return false;
    ++next_;
    return true;
  }
  // True when every word was read and none is left over.
  bool Whole() const { return ok_ && next_ == words_.size(); }

  Words& operator>>(double& v) {
    const std::string_view w = Take();
    if (ok_ && !Parse(w, v)) ok_ = false;
    return *this;
  }
  Words& operator>>(int& v) {
    const std::string_view w = Take();
    if (ok_ && !Parse(w, v)) ok_ = false;
    return *this;
  }
  Words& operator>>(size_t& v) {
    const std::string_view w = Take();
    if (ok_ && !Parse(w, v)) ok_ = false;
    return *this;
  }
  Words& operator>>(float& direction) {
    double v = 0;
    *this >> v;
    if (v != 1 && v != -1) ok_ = false;
    direction = static_cast<float>(v);
    return *this;
  }
  // An optional number: "-" for none.
  Words& operator>>(std::optional<double>& v) {
    if (Skip("-")) {
      v.reset();
      return *this;
    }
    double d = 0;
    *this >> d;
    v = d;
    return *this;
  }
  template <class Enum, size_t N>
  Words& Choice(const Word<Enum> (&words)[N], Enum& value) {
    const std::string_view w = Take();
    for (const auto& word : words) {
      if (word.word == w) {
        value = word.value;
        return *this;
      }
    }
    ok_ = false;
    return *this;
  }

 private:
  std::string_view Peek() const { return next_ < words_.size() ? words_[next_] : ""; }
  std::string_view Take() {
    if (next_ >= words_.size()) {
      ok_ = false;
      return "";
    }
    return words_[next_++];
  }
  template <class T>
  static bool Parse(std::string_view w, T& v) {
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(v);
    return true;
  }

  std::vector<std::string_view> words_;
  size_t next_ = 1;  // past the keyword
  bool ok_ = true;
};

void WriteOrder(Line& line, const PendingOrder& o) {
  line << o.id << static_cast<double>(o.direction) << WordOf(kTypes, o.type) << o.price << o.units
       << o.stopLoss << o.takeProfit << o.trailingPips;
  if (o.expiry) {
    line << *o.expiry;
  } else {
    line << std::string_view("-");
  }
  line << o.placedIndex;
}

// A pending order as a ledger may hold it: a limit or stop with a price, a size, levels and a
// trailing distance that are prices or nothing.
bool ReadOrder(Words& w, PendingOrder& o) {
  w >> o.id >> o.direction;
  w.Choice(kTypes, o.type);
  w >> o.price >> o.units >> o.stopLoss >> o.takeProfit >> o.trailingPips >> o.expiry >>
      o.placedIndex;
  return o.id > 0 && o.id < kMaxOrderId && o.type != OrderType::kMarket && o.price > 0 &&
         o.units > 0 && o.stopLoss >= 0 && o.takeProfit >= 0 && o.trailingPips >= 0 &&
         o.placedIndex >= 0;
}

}  // namespace

std::string_view SizeKindWord(OrderSize::Kind kind) {
  return WordOf(kSizes, kind);
}

std::optional<OrderSize::Kind> SizeKindNamed(std::string_view word) {
  for (const auto& w : kSizes) {
    if (w.word == word) return w.value;
  }
  return std::nullopt;
}

DeskRecord DeskRecord::Of(const TradeController& ledger, const TicketDefaults& ticket) {
  DeskRecord r;
  r.pendingOrders = ledger.pendingOrders;
  r.nextOrderId = ledger.nextOrderId;
  r.orderEvents = ledger.orderEvents;
  r.ticket = ticket;
  for (size_t i = 0; i < ledger.openTrades.size(); ++i) {
    const double pips = ledger.TrailingPipsOf(i);
    if (pips == 0) continue;
    const Trade& t = ledger.openTrades[i];
    r.trailingStops.push_back(
        {i, t.entryIndex, t.entryPrice, t.direction, t.entryAccountEquity, pips});
  }
  return r;
}

void DeskRecord::ApplyTo(TradeController& ledger) const {
  ledger.pendingOrders = pendingOrders;
  ledger.orderEvents = orderEvents;
  long long next = std::max(1, nextOrderId);
  for (const PendingOrder& o : pendingOrders) next = std::max(next, o.id + 1LL);
  for (const OrderEvent& e : orderEvents) next = std::max(next, e.order.id + 1LL);
  ledger.nextOrderId = static_cast<int>(std::min<long long>(next, INT_MAX));
  ledger.trailingPips.clear();
  std::vector<bool> taken(ledger.openTrades.size(), false);
  const auto fits = [&](size_t i, const Trailing& t) {
    return !taken[i] && ledger.openTrades[i].SameEntryAs(t);
  };
  for (const Trailing& t : trailingStops) {
    std::optional<size_t> at;
    if (t.position < ledger.openTrades.size() && fits(t.position, t)) at = t.position;
    for (size_t i = 0; !at && i < ledger.openTrades.size(); ++i) {
      if (fits(i, t)) at = i;
    }
    if (!at) continue;
    taken[*at] = true;
    ledger.SetTrailingPips(*at, t.pips);
  }
}

std::string DeskRecord::ToText() const {
  std::string text = std::string(kHeader) + "\n";
  text += Line("next").operator<<(nextOrderId).Done();
  for (const PendingOrder& o : pendingOrders) {
    Line line("pending");
    WriteOrder(line, o);
    text += line.Done();
  }
  for (const Trailing& t : trailingStops) {
    text += (Line("trail") << t.position << t.entryIndex << t.entryPrice
                           << static_cast<double>(t.direction) << t.entryAccountEquity << t.pips)
                .Done();
  }
  for (const OrderEvent& e : orderEvents) {
    Line line("event");
    line << WordOf(kOutcomes, e.outcome) << e.index << e.price;
    WriteOrder(line, e.order);
    text += line.Done();
  }
  Line line("ticket");
  if (ticket.oneClickSize) {
    line << WordOf(kSizes, ticket.oneClickSize->kind) << ticket.oneClickSize->value;
  } else {
    line << std::string_view("-") << std::string_view("-");
  }
  line << WordOf(kTypes, ticket.type) << WordOf(kSizes, ticket.size.kind) << ticket.size.value
       << WordOf(kLevels, ticket.stopLoss.kind) << ticket.stopLoss.value
       << WordOf(kLevels, ticket.takeProfit.kind) << ticket.takeProfit.value << ticket.trailingPips;
  text += line.Done();
  return text;
}

DeskRecord::Read DeskRecord::FromText(std::string_view text) {
  Read read;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      // Another format, or not this file at all: nothing in it is trusted.
      if (line != kHeader) return read;
      read.recognised = true;
      continue;
    }
    if (line.empty()) continue;
    Words w(line);
    bool whole = false;
    if (w.Keyword() == "next") {
      int next = 0;
      w >> next;
      whole = w.Whole() && next > 0 && next <= kMaxOrderId;
      if (whole) read.record.nextOrderId = next;
    } else if (w.Keyword() == "pending") {
      PendingOrder o;
      whole = ReadOrder(w, o) && w.Whole();
      if (whole) read.record.pendingOrders.push_back(o);
    } else if (w.Keyword() == "trail") {
      Trailing t;
      w >> t.position >> t.entryIndex >> t.entryPrice >> t.direction >> t.entryAccountEquity >>
          t.pips;
      whole = w.Whole() && t.pips > 0;
      if (whole) read.record.trailingStops.push_back(t);
    } else if (w.Keyword() == "event") {
      OrderEvent e;
      w.Choice(kOutcomes, e.outcome);
      w >> e.index >> e.price;
      whole = ReadOrder(w, e.order) && w.Whole();
      if (whole) read.record.orderEvents.push_back(e);
    } else if (w.Keyword() == "ticket") {
      TicketDefaults t;
      // The one-click size, or "- -" for none.
      if (w.Skip("-")) {
        if (!w.Skip("-")) w.Fail();
      } else {
        OrderSize size;
        w.Choice(kSizes, size.kind);
        w >> size.value;
        t.oneClickSize = size;
      }
      w.Choice(kTypes, t.type);
      w.Choice(kSizes, t.size.kind);
      w >> t.size.value;
      w.Choice(kLevels, t.stopLoss.kind);
      w >> t.stopLoss.value;
      w.Choice(kLevels, t.takeProfit.kind);
      w >> t.takeProfit.value >> t.trailingPips;
      whole = w.Whole();
      if (whole) read.record.ticket = t;
    }
    if (!whole) ++read.skipped;
  }
  return read;
}

}  // namespace pipsim
