#include "persistence/desk_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "base/atomic_file.h"
#include "base/log.h"
#include "persistence/store_file.h"

namespace pipsim {
namespace {

constexpr std::string_view kHeader = "pipsim desk file 1";
// The header of the desk record's own text form, which every account's lines follow.
constexpr std::string_view kRecordHeader = "pipsim desk 1";

// FNV-1a: a line's checksum, and the digest of an account's trades.
constexpr uint32_t Fnv32(std::string_view text) {
  uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// FNV-1a over whole words rather than bytes: a save digests every trade of every account.
class Digest {
 public:
  template <class T>
  void Add(const T& value) {
    static_assert(sizeof(T) <= sizeof(uint64_t));
    uint64_t word = 0;
    std::memcpy(&word, &value, sizeof(T));
    hash_ ^= word;
    hash_ *= 1099511628211ull;
    hash_ ^= hash_ >> 29;
  }
  void Add(const Trade& t) {
    for (const double v : {t.entryPrice, t.exitPrice, t.stopLoss, t.takeProfit, t.usedMargin,
                           t.entryAccountEquity, t.valueOnEntryUSD, t.pipValueUSD, t.pipScale}) {
      Add(v);
    }
    Add(t.entryIndex);
    Add(t.exitIndex);
    Add(t.direction);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

std::string Hex(uint64_t v, int digits) {
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) {
    out[static_cast<size_t>(i)] = "0123456789abcdef"[v & 15];
  }
  return out;
}

std::string Exact(double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

template <class T>
bool Parse(std::string_view word, T& out, int base = 10) {
  const char* end = word.data() + word.size();
  std::from_chars_result r{};
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(word.data(), end, out);
  } else {
    r = std::from_chars(word.data(), end, out, base);
  }
  return r.ec == std::errc() && r.ptr == end && !word.empty();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A line as written: its checksum, a blank, the line.
std::string Sealed(std::string_view line) {
  return Hex(Fnv32(line), 8) + " " + std::string(line) + "\n";
}

// The line inside a sealed line, when its checksum holds.
std::optional<std::string_view> Unsealed(std::string_view sealed) {
  if (sealed.size() < 10 || sealed[8] != ' ') return std::nullopt;
  uint32_t sum = 0;
  if (!Parse(sealed.substr(0, 8), sum, 16)) return std::nullopt;
  const std::string_view line = sealed.substr(9);
  if (Fnv32(line) != sum) return std::nullopt;
  return line;
}

std::string AccountLine(const DeskStore::Stamp& s) {
  return "account " + std::to_string(s.alike) + " " + std::to_string(s.rank) + " " +
         std::to_string(s.instrumentIndex) + " " + std::to_string(s.timeFrameIndex) + " " +
         std::to_string(s.difficultyIndex) + " " + Exact(s.initialDeposit) + " " +
         std::to_string(s.liveIndex) + " " + Exact(s.accountEquity) + " " +
         std::to_string(s.closedTrades) + " " + std::to_string(s.openTrades) + " " +
         Hex(s.digest, 16);
}

std::optional<DeskStore::Stamp> ReadAccountLine(std::string_view line) {
  const std::vector<std::string_view> w = Words(line);
  DeskStore::Stamp s;
  if (w.size() != 12 || w[0] != "account") return std::nullopt;
  const bool read = Parse(w[1], s.alike) && Parse(w[2], s.rank) && Parse(w[3], s.instrumentIndex) &&
                    Parse(w[4], s.timeFrameIndex) && Parse(w[5], s.difficultyIndex) &&
                    Parse(w[6], s.initialDeposit) && Parse(w[7], s.liveIndex) &&
                    Parse(w[8], s.accountEquity) && Parse(w[9], s.closedTrades) &&
                    Parse(w[10], s.openTrades) && w[11].size() == 16 && Parse(w[11], s.digest, 16);
  if (!read || s.alike < 1 || s.rank < 0 || s.rank >= s.alike) return std::nullopt;
  return s;
}

bool NothingToKeep(const DeskRecord& r) {
  return r.pendingOrders.empty() && r.orderEvents.empty() && r.trailingStops.empty() &&
         r.ticket == TicketDefaults{};
}

bool DeskInMemory(const TradeController& ledger) {
  return !ledger.pendingOrders.empty() || !ledger.orderEvents.empty() ||
         std::any_of(ledger.trailingPips.begin(), ledger.trailingPips.end(),
                     [](double p) { return p != 0; });
}

// The accounts this process has opened, with their tickets' defaults.
struct Opened {
  std::weak_ptr<TradingUser> user;
  TicketDefaults ticket;
};
std::vector<Opened>& OpenedAccounts() {
  static std::vector<Opened> opened;
  return opened;
}

Opened* Find(const std::shared_ptr<TradingUser>& user) {
  auto& opened = OpenedAccounts();
  std::erase_if(opened, [](const Opened& o) { return o.user.expired(); });
  for (Opened& o : opened) {
    if (o.user.lock() == user) return &o;
  }
  return nullptr;
}

// The entry written with the save an account of this stamp was read from.
const DeskStore::Entry* Match(const std::vector<DeskStore::Entry>& entries,
                              const DeskStore::Stamp& stamp) {
  for (const DeskStore::Entry& e : entries) {
    if (e.stamp == stamp) return &e;
  }
  return nullptr;
}

bool SameChoices(const DeskStore::Stamp& a, const DeskStore::Stamp& b) {
  return a.instrumentIndex == b.instrumentIndex && a.timeFrameIndex == b.timeFrameIndex &&
         a.difficultyIndex == b.difficultyIndex && a.initialDeposit == b.initialDeposit;
}

std::string Text(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Write(const std::filesystem::path& file, const std::vector<DeskStore::Entry>& entries) {
  const std::string text = DeskStore::Encode(entries);
  WriteOwnStoreFile(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The entries `file` holds; none when there is none. A file that does not read whole is moved
// aside, what still reads in it is written again at once, and a store notice says so.
std::vector<DeskStore::Entry> ReadEntries(const std::filesystem::path& file) {
  if (NothingAt(file)) {
    NoteStoreFileAbsent(file);
    return {};
  }
  DeskStore::Decoded decoded;
  std::string reason;
  try {
    decoded = DeskStore::Decode(Text(ReadStoreFile(file)));
    if (decoded.problem.empty()) {
      ForgetUnmovable(file);
      return decoded.entries;
    }
    reason = file.filename().string() + ": " + decoded.problem;
  } catch (const FileError& e) {
    reason = e.what();
  }
  const SetAside aside = SetAsideDamagedStoreFile(file);
  std::string notice =
      "Your pending orders, trailing stops and order ticket settings could not all be read (" +
      reason + ").";
  if (!aside.movedTo.empty()) {
    notice += " The damaged file was kept as " + aside.movedTo.string() + ".";
    if (!decoded.entries.empty()) {
      try {
        Write(file, decoded.entries);
        notice += " What still read whole in it, for " +
                  CountOf(decoded.entries.size(), "account", "accounts") + ", was kept.";
      } catch (const FileError& e) {
        notice += std::string(" What still reads in it could not be saved (") + e.what() + ").";
      }
    }
  } else {
    if (aside.leftInPlaceBefore) return decoded.entries;
    notice += " The file could not be moved aside (" + aside.whyNotMoved +
              "); it is left as it is and will not be overwritten.";
  }
  PostStoreNotice(notice);
  return decoded.entries;
}

}  // namespace

bool DeskStore::Stamp::SameSave(const Stamp& o) const {
  return instrumentIndex == o.instrumentIndex && timeFrameIndex == o.timeFrameIndex &&
         difficultyIndex == o.difficultyIndex && initialDeposit == o.initialDeposit &&
         liveIndex == o.liveIndex && accountEquity == o.accountEquity &&
         closedTrades == o.closedTrades && openTrades == o.openTrades && digest == o.digest;
}

namespace {

DeskStore::Stamp OwnStamp(const TradingUser& user) {
  const TradeController& ledger = user.tradeController;
  Digest digest;
  for (const Trade& t : ledger.closedTrades) digest.Add(t);
  for (const Trade& t : ledger.openTrades) digest.Add(t);
  for (const double e : ledger.equityCurve) digest.Add(e);
  return {1,
          0,
          user.instrumentIndex,
          user.timeFrameIndex,
          user.difficultyIndex,
          user.initialDeposit,
          user.liveIndex,
          user.accountEquity,
          ledger.closedTrades.size(),
          ledger.openTrades.size(),
          digest.value()};
}

}  // namespace

namespace {

// The stamp of every account of `users`, each digest made once.
std::vector<DeskStore::Stamp> StampsOf(const DeskStore::UserList& users) {
  std::vector<DeskStore::Stamp> stamps;
  stamps.reserve(users.size());
  for (const auto& u : users) stamps.push_back(u ? OwnStamp(*u) : DeskStore::Stamp{});
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (!users[i]) continue;
    int alike = 0;
    for (size_t j = 0; j < stamps.size(); ++j) {
      if (!users[j] || !stamps[j].SameSave(stamps[i])) continue;
      if (j < i) ++stamps[i].rank;
      ++alike;
    }
    stamps[i].alike = alike;
  }
  return stamps;
}

}  // namespace

DeskStore::Stamp DeskStore::StampOf(const TradingUser& user, const UserList& users) {
  const std::vector<Stamp> stamps = StampsOf(users);
  for (size_t i = 0; i < users.size(); ++i) {
    if (users[i].get() == &user) return stamps[i];
  }
  return OwnStamp(user);
}

// An account's lines each begin with its number in the file, under the checksum: a line whose
// account line is damaged is not taken for one of the account before.
std::string DeskStore::Encode(const std::vector<Entry>& entries) {
  std::string out = std::string(kHeader) + "\n";
  for (size_t n = 0; n < entries.size(); ++n) {
    const Entry& e = entries[n];
    const std::string number = std::to_string(n) + " ";
    out += Sealed(number + AccountLine(e.stamp));
    const std::string record = e.record.ToText();
    size_t start = 0;
    while (start < record.size()) {
      size_t end = record.find('\n', start);
      if (end == std::string::npos) end = record.size();
      const std::string_view line = std::string_view(record).substr(start, end - start);
      start = end + 1;
      if (line != kRecordHeader && !line.empty()) out += Sealed(number + std::string(line));
    }
  }
  // The last line says how many accounts came before it: a file cut short between two lines is
  // told from a whole one.
  out += Sealed("end " + std::to_string(entries.size()));
  return out;
}

DeskStore::Decoded DeskStore::Decode(std::string_view text) {
  Decoded d;
  auto note = [&](const std::string& what) {
    if (d.problem.empty()) d.problem = what;
  };
  if (text.empty()) {
    d.problem = "the file is empty";
    return d;
  }
  std::optional<Stamp> account;
  size_t number = 0;  // the current account's number in the file
  std::string lines;  // its record lines that read whole
  auto finish = [&] {
    if (!account) return;
    const DeskRecord::Read read = DeskRecord::FromText(std::string(kRecordHeader) + "\n" + lines);
    d.damagedLines += read.skipped;
    if (read.skipped > 0) note("some lines cannot be read");
    d.entries.push_back({*account, read.record});
    account.reset();
    lines.clear();
  };
  size_t start = 0;
  bool first = true;
  bool ended = false;
  size_t accounts = 0;  // account lines that read whole
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool cut = end == std::string_view::npos;
    if (cut) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (line != kHeader) {
        // Another format, or not this file at all: nothing in it is trusted.
        d.problem = "it is not a desk file";
        return d;
      }
      continue;
    }
    if (line.empty()) continue;
    const std::optional<std::string_view> whole = cut ? std::nullopt : Unsealed(line);
    if (!whole) {
      ++d.damagedLines;
      note(cut ? "it ends in the middle of a line" : "some lines are damaged");
      continue;
    }
    if (whole->starts_with("end ")) {
      finish();
      size_t count = 0;
      ended = Parse(whole->substr(4), count) && count == accounts;
      if (!ended) note("its last line does not match what came before it");
      continue;
    }
    if (ended) {
      ++d.damagedLines;
      note("some lines follow its last line");
      continue;
    }
    const size_t blank = whole->find(' ');
    size_t of = 0;
    if (blank == std::string_view::npos || !Parse(whole->substr(0, blank), of)) {
      ++d.damagedLines;
      note("some lines cannot be read");
      continue;
    }
    const std::string_view body = whole->substr(blank + 1);
    if (body.starts_with("account ")) {
      ++accounts;
      finish();
      account = ReadAccountLine(body);
      number = of;
      if (!account) {
        ++d.damagedLines;
        note("some lines cannot be read");
      }
      continue;
    }
    if (!account || of != number) {
      // The lines of an account whose own line is damaged belong to no account.
      ++d.damagedLines;
      note("some lines belong to no account");
      continue;
    }
    lines += body;
    lines += '\n';
  }
  finish();
  if (!ended) note("it ends early");
  return d;
}

TicketDefaults& DeskStore::Ticket(const std::shared_ptr<TradingUser>& user) {
  if (Opened* o = Find(user)) return o->ticket;
  OpenedAccounts().push_back({user, {}});
  return OpenedAccounts().back().ticket;
}

void DeskStore::Restore(const std::filesystem::path& folder,
                        const std::shared_ptr<TradingUser>& user, const UserList& users) {
  if (!user || Find(user)) return;
  OpenedAccounts().push_back({user, {}});
  const std::filesystem::path file = folder / kFileName;
  std::vector<Entry> entries;
  try {
    entries = ReadEntries(file);
  } catch (const std::exception& e) {
    Log::Write(std::string("the desk file could not be read: ") + e.what());
    return;
  }
  const std::vector<Stamp> stamps = StampsOf(users);
  const auto at = std::find(users.begin(), users.end(), user);
  const Stamp stamp =
      at != users.end() ? stamps[static_cast<size_t>(at - users.begin())] : OwnStamp(*user);
  if (const Entry* e = Match(entries, stamp)) {
    if (!DeskInMemory(user->tradeController)) e->record.ApplyTo(user->tradeController);
    Ticket(user) = e->record.ticket;
    return;
  }
  // An entry that no account of the list matches, of an account with this one's choices (and
  // only this one): an entry of another save of it. Its orders may have filled since (or not
  // yet), so it is not guessed at; the player is told what did not come back.
  const auto sameChoices = [&](const Stamp& s) { return SameChoices(s, stamp); };
  const bool alone = std::count_if(stamps.begin(), stamps.end(), sameChoices) <= 1;
  for (const Entry& e : entries) {
    if (!alone || !sameChoices(e.stamp) ||
        (e.record.pendingOrders.empty() && e.record.trailingStops.empty())) {
      continue;
    }
    if (std::find(stamps.begin(), stamps.end(), e.stamp) != stamps.end()) continue;
    PostStoreNotice(
        std::string(kFileName) +
        " holds pending orders or trailing stops written with another save of this account; "
        "they were not restored, since its orders could have filled since.");
    return;
  }
}

void DeskStore::Keep(const std::filesystem::path& folder, const UserList& users) {
  const std::filesystem::path file = folder / kFileName;
  std::vector<Entry> kept;
  // The desks in memory; with none and no file, nothing is written (or digested).
  std::vector<std::optional<DeskRecord>> records(users.size());
  bool any = false;
  for (size_t i = 0; i < users.size(); ++i) {
    if (!users[i]) continue;
    if (const Opened* o = Find(users[i])) {
      DeskRecord record = DeskRecord::Of(users[i]->tradeController, o->ticket);
      any = any || !NothingToKeep(record);
      records[i] = std::move(record);
    }
  }
  if (!any && NothingAt(file)) return;
  std::optional<std::vector<Entry>> inFile;
  const std::vector<Stamp> stamps = StampsOf(users);
  for (size_t i = 0; i < users.size(); ++i) {
    if (!users[i]) continue;
    if (records[i]) {
      if (!NothingToKeep(*records[i])) kept.push_back({stamps[i], std::move(*records[i])});
      continue;
    }
    if (!inFile) inFile = ReadEntries(file);
    if (const Entry* e = Match(*inFile, stamps[i])) kept.push_back(*e);
  }
  Write(file, kept);
}

void DeskStore::ResetStatics() {
  OpenedAccounts().clear();
}

}  // namespace pipsim
