#include "trading_screen/close_reason_record.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <span>
#include <tuple>

#include "base/atomic_file.h"
#include "base/log.h"
#include "persistence/store_file.h"

namespace pipsim {
namespace {

constexpr std::string_view kHeader = "pipsim close reasons 1";

struct Word {
  CloseReason reason;
  std::string_view word;
};
constexpr Word kWords[] = {
    {CloseReason::kManual, "manual"},          {CloseReason::kReverse, "reverse"},
    {CloseReason::kStopLoss, "stop-loss"},     {CloseReason::kTakeProfit, "take-profit"},
    {CloseReason::kMarginCall, "margin-call"}, {CloseReason::kAutoTrader, "auto-trader"},
    {CloseReason::kPartial, "part-closed"},    {CloseReason::kTrailingStop, "trailing-stop"},
};

using AccountKey = std::tuple<int, int, int, double>;
using TradeKey = std::tuple<int, int, float, double, double>;

AccountKey KeyOf(const CloseReasonRecord::Entry& e) {
  return {e.instrumentIndex, e.timeFrameIndex, e.difficultyIndex, e.initialDeposit};
}
AccountKey KeyOf(const TradingUser& u) {
  return {u.instrumentIndex, u.timeFrameIndex, u.difficultyIndex, u.initialDeposit};
}
TradeKey TradeOf(const CloseReasonRecord::Entry& e) {
  return {e.entryIndex, e.exitIndex, e.direction, e.entryPrice, e.exitPrice};
}
TradeKey TradeOf(const Trade& t) {
  return {t.entryIndex, t.exitIndex, t.direction, t.entryPrice, t.exitPrice};
}

std::string Exact(double v) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

template <typename T>
bool Read(std::string_view word, T& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The entries of `entries` that are not `user`'s trades: each of the user's closed trades takes
// out one entry written for it, in order.
std::vector<CloseReasonRecord::Entry> Without(std::vector<CloseReasonRecord::Entry> entries,
                                              const TradingUser& user) {
  std::map<TradeKey, int> owed;
  for (const Trade& t : user.tradeController.closedTrades) ++owed[TradeOf(t)];
  std::vector<CloseReasonRecord::Entry> kept;
  for (const auto& e : entries) {
    if (KeyOf(e) == KeyOf(user)) {
      auto it = owed.find(TradeOf(e));
      if (it != owed.end() && it->second > 0) {
        --it->second;
        continue;
      }
    }
    kept.push_back(e);
  }
  return kept;
}

}  // namespace

CloseReason CloseReasonRecord::Derive(const Trade& t) {
  if (t.stopLoss != 0 && t.exitPrice == t.stopLoss) return CloseReason::kStopLoss;
  if (t.takeProfit != 0 && t.exitPrice == t.takeProfit) return CloseReason::kTakeProfit;
  return CloseReason::kUnknown;
}

std::vector<CloseReasonRecord::Entry> CloseReasonRecord::EntriesOf(const TradingUser& user) {
  std::vector<Entry> out;
  const TradeController& ledger = user.tradeController;
  for (size_t i = 0; i < ledger.closedTrades.size(); ++i) {
    const CloseReason reason = ledger.ReasonOf(i);
    if (reason == CloseReason::kUnknown) continue;
    const Trade& t = ledger.closedTrades[i];
    out.push_back({user.instrumentIndex, user.timeFrameIndex, user.difficultyIndex,
                   user.initialDeposit, t.entryIndex, t.exitIndex, t.direction, t.entryPrice,
                   t.exitPrice, reason});
  }
  return out;
}

std::string CloseReasonRecord::Encode(const std::vector<Entry>& entries) {
  std::string out(kHeader);
  out += '\n';
  for (const Entry& e : entries) {
    std::string_view word;
    for (const Word& w : kWords) {
      if (w.reason == e.reason) word = w.word;
    }
    if (word.empty()) continue;
    out += std::to_string(e.instrumentIndex) + ' ' + std::to_string(e.timeFrameIndex) + ' ' +
           std::to_string(e.difficultyIndex) + ' ' + Exact(e.initialDeposit) + ' ' +
           std::to_string(e.entryIndex) + ' ' + std::to_string(e.exitIndex) + ' ' +
           Exact(e.direction) + ' ' + Exact(e.entryPrice) + ' ' + Exact(e.exitPrice) + ' ';
    out += word;
    out += '\n';
  }
  return out;
}

std::vector<CloseReasonRecord::Entry> CloseReasonRecord::Decode(std::string_view text,
                                                                std::string* damage) {
  std::vector<Entry> out;
  std::string problem;
  auto note = [&](const std::string& what) {
    if (problem.empty()) problem = what;
  };
  if (text.empty()) note("the file is empty");
  if (!text.empty() && text.back() != '\n') note("it ends in the middle of a line");
  size_t start = 0;
  size_t number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (++number == 1) {
      // Another format, or not this file at all: nothing in it is trusted.
      if (Words(line) != Words(kHeader)) {
        if (damage) *damage = "it is not a record of close reasons";
        return {};
      }
      continue;
    }
    const std::vector<std::string_view> w = Words(line);
    const std::string unread = "line " + std::to_string(number) + " cannot be read";
    if (w.size() != 10) {
      note(unread);
      continue;
    }
    Entry e;
    double direction = 0;
    const bool read = Read(w[0], e.instrumentIndex) && Read(w[1], e.timeFrameIndex) &&
                      Read(w[2], e.difficultyIndex) && Read(w[3], e.initialDeposit) &&
                      Read(w[4], e.entryIndex) && Read(w[5], e.exitIndex) &&
                      Read(w[6], direction) && Read(w[7], e.entryPrice) && Read(w[8], e.exitPrice);
    if (!read) {
      note(unread);
      continue;
    }
    e.direction = static_cast<float>(direction);
    e.reason = CloseReason::kUnknown;
    for (const Word& word : kWords) {
      if (word.word == w[9]) e.reason = word.reason;
    }
    if (e.reason == CloseReason::kUnknown) {
      note(unread);
      continue;
    }
    out.push_back(e);
  }
  if (damage) *damage = problem;
  return out;
}

namespace {

std::string Text(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Write(const std::filesystem::path& file,
           const std::vector<CloseReasonRecord::Entry>& entries) {
  const std::string text = CloseReasonRecord::Encode(entries);
  WriteOwnStoreFile(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The entries `file` holds; none when there is no file. A file that cannot be read whole is moved
// aside, what still reads in it is written again at once, and a store notice says so.
std::vector<CloseReasonRecord::Entry> ReadEntries(const std::filesystem::path& file) {
  if (NothingAt(file)) {
    NoteStoreFileAbsent(file);
    return {};
  }
  std::vector<CloseReasonRecord::Entry> entries;
  std::string reason;
  try {
    const std::vector<uint8_t> bytes = ReadStoreFile(file);
    entries = CloseReasonRecord::Decode(Text(bytes), &reason);
    if (reason.empty()) {
      ForgetUnmovable(file);
      return entries;
    }
    reason = file.filename().string() + ": " + reason;
  } catch (const FileError& e) {
    reason = e.what();
  }
  const SetAside aside = SetAsideDamagedStoreFile(file);
  std::string notice = "The record of why your trades closed could not be read (" + reason + ").";
  if (!aside.movedTo.empty()) {
    notice += " The damaged file was kept as " + aside.movedTo.string() + ".";
    if (!entries.empty()) {
      try {
        Write(file, entries);
        notice += " " + CountOf(entries.size(), "reason", "reasons") + " in it " +
                  (entries.size() == 1 ? "was" : "were") + " kept.";
      } catch (const FileError& e) {
        notice += std::string(" What still reads in it could not be saved (") + e.what() + ").";
      }
    }
    notice += " Trades whose reason is lost read \"unknown\".";
  } else {
    if (aside.leftInPlaceBefore) return entries;
    notice += " The file could not be moved aside (" + aside.whyNotMoved +
              "); it is left as it is and will not be overwritten.";
  }
  PostStoreNotice(notice);
  return entries;
}

}  // namespace

void CloseReasonRecord::Restore(const std::filesystem::path& folder, TradingUser& user) {
  TradeController& ledger = user.tradeController;
  const std::filesystem::path file = folder / kFileName;
  const bool missing = NothingAt(file);
  const std::vector<Entry> entries = ReadEntries(file);
  // The reasons written for this account, in the order its trades closed, by trade.
  std::map<TradeKey, std::deque<CloseReason>> known;
  for (const Entry& e : entries) {
    if (KeyOf(e) == KeyOf(user)) known[TradeOf(e)].push_back(e.reason);
  }
  ledger.closeReasons.resize(ledger.closedTrades.size(), CloseReason::kUnknown);
  for (size_t i = 0; i < ledger.closedTrades.size(); ++i) {
    const Trade& t = ledger.closedTrades[i];
    auto it = known.find(TradeOf(t));
    const bool written = it != known.end() && !it->second.empty();
    const CloseReason fromFile = written ? it->second.front() : CloseReason::kUnknown;
    if (written) it->second.pop_front();
    if (ledger.closeReasons[i] != CloseReason::kUnknown) continue;
    ledger.closeReasons[i] = written ? fromFile : Derive(t);
  }
  if (missing) {
    const auto unknown = static_cast<size_t>(
        std::count(ledger.closeReasons.begin(), ledger.closeReasons.end(), CloseReason::kUnknown));
    if (unknown > 0) {
      PostStoreNotice(std::string(kFileName) + ", the record of why trades closed, is missing: " +
                      "the reason of " + CountOf(unknown, "closed trade", "closed trades") +
                      " of this account reads \"unknown\".");
    }
  }
}

void CloseReasonRecord::Keep(const std::filesystem::path& folder, const TradingUser& user,
                             const std::vector<std::shared_ptr<TradingUser>>& users) {
  const std::filesystem::path file = folder / kFileName;
  std::vector<Entry> kept = Without(ReadEntries(file), user);
  // Entries of accounts no longer in the list go.
  std::erase_if(kept, [&](const Entry& e) {
    for (const auto& u : users) {
      if (u && KeyOf(*u) == KeyOf(e)) return false;
    }
    return true;
  });
  for (Entry& e : EntriesOf(user)) kept.push_back(e);
  Write(file, kept);
}

}  // namespace pipsim
