// The desk's side file over a real folder: every save of the accounts writes it, a later run gives
// each account back the desk written with the very save it was read from and no other, a damaged
// file gives back every line that is whole, and the saved-user file stays exactly what it was.
#include "persistence/desk_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

#include "base/atomic_file.h"
#include "base/log.h"
#include "peer_scenarios.h"
#include "persistence/save_graph.h"
#include "persistence/save_load.h"
#include "persistence/store_file.h"
#include "test_support.h"

namespace pipsim {
namespace {

using testing::Bytes;

PendingOrder BuyLimit(int id, double price) {
  PendingOrder o;
  o.id = id;
  o.direction = 1;
  o.type = OrderType::kLimit;
  o.price = price;
  o.units = 40000;
  o.stopLoss = price - 0.0025;
  o.takeProfit = price + 0.005;
  o.placedIndex = 240;
  return o;
}

// An account as the trading screen leaves it: a trade with a trailing stop, a buy limit waiting,
// one order that expired, and the ticket set to risk 1 % with a 25-pip stop.
std::shared_ptr<TradingUser> DeskAccount(int instrument = 5) {
  auto u = std::make_shared<TradingUser>(testing::TradedUser());
  u->instrumentIndex = instrument;
  TradeController& ledger = u->tradeController;
  ledger.pendingOrders = {BuyLimit(4, 1.0950)};
  ledger.orderEvents = {{OrderOutcome::kExpired, 245, 0, BuyLimit(3, 1.0900)}};
  ledger.nextOrderId = 5;
  ledger.SetTrailingPips(0, 15);
  return u;
}

TicketDefaults RiskOnePercent() {
  TicketDefaults t;
  t.oneClickSize = OrderSize::RiskPercent(1);
  t.size = OrderSize::RiskPercent(1);
  t.stopLoss = Level::Pips(25);
  t.takeProfit = Level::Pips(50);
  return t;
}

class DeskStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    NewRun();
    SaveLoad::SetDataFolder(folder_.path());
  }
  void TearDown() override {
    SetWriteFaultHook(nullptr);
    SetMoveAsideFaultHook(nullptr);
    NewRun();
  }
  // A restart: nothing but the files survives.
  static void NewRun() {
    SaveLoad::ResetStatics();
    DeskStore::ResetStatics();
    TakeStoreNotices();
  }
  // The trading screen opening `user`.
  static void Open(const std::shared_ptr<TradingUser>& user) {
    DeskStore::Restore(SaveLoad::DataFolder(), user, *SaveLoad::savedUsers);
  }
  // Saves `users` as the trading screen leaves them, opened in this run.
  static void SaveOpened(const SaveLoad::UserList& users) {
    SaveLoad::Load(false);
    if (!SaveLoad::savedUsers) SaveLoad::InitUsers();
    *SaveLoad::savedUsers = users;
    for (const auto& u : users) Open(u);
    SaveLoad::Save();
  }
  // The next run reads the accounts back.
  static SaveLoad::UserList Reload() {
    NewRun();
    SaveLoad::Load(false);
    return *SaveLoad::savedUsers;
  }
  std::filesystem::path DeskFile() const { return folder_.path() / DeskStore::kFileName; }
  std::string DeskText() const {
    const Bytes b = testing::ReadBytes(DeskFile());
    return {b.begin(), b.end()};
  }

  testing::ScopedFolder folder_;
};

TEST(DeskStoreText, ReadsBackExactlyWhatItWrote) {
  const auto a = DeskAccount();
  std::vector<DeskStore::Entry> entries = {
      {DeskStore::StampOf(*a), DeskRecord::Of(a->tradeController, RiskOnePercent())},
      {DeskStore::StampOf(testing::NewUser(2, 500, 1, 4)), DeskRecord{}}};
  const DeskStore::Decoded d = DeskStore::Decode(DeskStore::Encode(entries));
  EXPECT_EQ(d.problem, "");
  EXPECT_EQ(d.damagedLines, 0);
  EXPECT_EQ(d.entries, entries);
}

// One damaged line costs that line and no other; a damaged account line costs its account's
// lines, which then belong to no account. Damage is always told.
TEST(DeskStoreText, DamageCostsOnlyTheLinesItTouches) {
  const auto a = DeskAccount();
  const auto b = DeskAccount(7);
  b->tradeController.pendingOrders.push_back(BuyLimit(9, 1.1));
  const std::vector<DeskStore::Entry> entries = {
      {DeskStore::StampOf(*a), DeskRecord::Of(a->tradeController, RiskOnePercent())},
      {DeskStore::StampOf(*b), DeskRecord::Of(b->tradeController)}};
  const std::string text = DeskStore::Encode(entries);
  std::vector<size_t> starts;  // of every line but the header
  for (size_t i = text.find('\n') + 1; i < text.size(); i = text.find('\n', i) + 1) {
    starts.push_back(i);
  }
  const size_t secondAccount = text.find("1 account") - 9;
  for (const size_t start : starts) {
    // A character in the middle of the line turned into another.
    const size_t end = text.find('\n', start);
    std::string damaged = text;
    const size_t at = start + 11 + (end - start - 11) / 2;
    damaged[at] = damaged[at] == '7' ? '8' : '7';
    SCOPED_TRACE(text.substr(start, end - start));
    const DeskStore::Decoded d = DeskStore::Decode(damaged);
    EXPECT_FALSE(d.problem.empty());
    const size_t other = start < secondAccount ? 1 : 0;  // the account the line is not of
    if (text.compare(start + 11, 8, "account ") == 0) {
      ASSERT_EQ(d.entries.size(), 1u);
      EXPECT_GT(d.damagedLines, 1);
      EXPECT_EQ(d.entries[0], entries[other]);
      continue;
    }
    EXPECT_EQ(d.damagedLines, 1);
    if (text.compare(start + 9, 4, "end ") == 0) {
      EXPECT_EQ(d.entries, entries);
      continue;
    }
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[other], entries[other]);
  }
  // Cut anywhere, between lines too: never more than was written, every stamp whole, and told.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    const DeskStore::Decoded d = DeskStore::Decode(std::string_view(text).substr(0, cut));
    EXPECT_LE(d.entries.size(), entries.size());
    for (size_t i = 0; i < d.entries.size(); ++i) EXPECT_EQ(d.entries[i].stamp, entries[i].stamp);
    EXPECT_FALSE(d.problem.empty()) << cut;
  }
  EXPECT_EQ(DeskStore::Decode("pipsim close reasons 1\n").problem, "it is not a desk file");

  // Any bytes anywhere: it reads what is whole and never more accounts than were written.
  std::mt19937 random(28);
  for (int round = 0; round < 2000; ++round) {
    std::string mangled = text;
    for (int k = 0; k < 1 + round % 4; ++k) {
      const size_t at = random() % mangled.size();
      switch (random() % 3) {
        case 0:
          mangled[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          mangled.insert(at, 1, static_cast<char>(random() % 256));
          break;
        default:
          mangled.erase(at, 1 + random() % 8);
      }
      if (mangled.empty()) mangled = "x";
    }
    const DeskStore::Decoded d = DeskStore::Decode(mangled);
    EXPECT_LE(d.entries.size(), entries.size());
  }
}

TEST_F(DeskStoreTest, ALaterRunGetsEachAccountItsOwnDeskBack) {
  const auto a = DeskAccount();
  const auto plain = std::make_shared<TradingUser>(testing::NewUser(3, 1000, 0, 2));
  SaveOpened({a, plain});
  DeskStore::Ticket(a) = RiskOnePercent();
  SaveLoad::Save();
  ASSERT_TRUE(std::filesystem::exists(DeskFile()));

  const SaveLoad::UserList users = Reload();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_TRUE(users[0]->tradeController.pendingOrders.empty()) << "not before it is opened";
  for (const auto& u : users) Open(u);
  const TradeController& ledger = users[0]->tradeController;
  EXPECT_EQ(ledger.pendingOrders, a->tradeController.pendingOrders);
  EXPECT_EQ(ledger.orderEvents, a->tradeController.orderEvents);
  EXPECT_EQ(ledger.nextOrderId, 5);
  EXPECT_EQ(ledger.TrailingPipsOf(0), 15);
  EXPECT_EQ(DeskStore::Ticket(users[0]), RiskOnePercent());
  EXPECT_TRUE(users[1]->tradeController.pendingOrders.empty());
  EXPECT_EQ(DeskStore::Ticket(users[1]), TicketDefaults{});
  EXPECT_TRUE(TakeStoreNotices().empty());

  // An account not opened in a run keeps its entry through that run's saves.
  NewRun();
  SaveLoad::Load(false);
  Open((*SaveLoad::savedUsers)[1]);
  SaveLoad::Save();
  const SaveLoad::UserList again = Reload();
  Open(again[0]);
  EXPECT_EQ(again[0]->tradeController.pendingOrders, a->tradeController.pendingOrders);
}

// A second opening in the same run keeps what is in memory: the file is read once.
TEST_F(DeskStoreTest, MemoryIsTheTruthOnceAnAccountIsOpen) {
  const auto a = DeskAccount();
  SaveOpened({a});
  a->tradeController.pendingOrders.clear();
  Open(a);
  EXPECT_TRUE(a->tradeController.pendingOrders.empty());
}

// The side file written with an older save of the account (its own write failed after the
// saved-user file's succeeded) is not applied to the newer account: its order could have filled
// since. The player is told, and the saved accounts are whole.
TEST_F(DeskStoreTest, AnEntryOfAnotherSaveIsNotGuessedAt) {
  const auto a = DeskAccount();
  SaveOpened({a});
  const std::string before = DeskText();
  SetWriteFaultHook([](WriteStep step, const std::filesystem::path& target) {
    return step == WriteStep::kOpen && target.filename() == DeskStore::kFileName;
  });
  a->liveIndex += 10;  // the feed went on
  SaveLoad::Save();
  SetWriteFaultHook(nullptr);
  const std::vector<std::string> failed = TakeStoreNotices();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(
      failed[0].starts_with("Your pending orders, trailing stops and order ticket "
                            "settings could not be saved"))
      << failed[0];
  EXPECT_EQ(DeskText(), before);

  const SaveLoad::UserList users = Reload();
  EXPECT_EQ(users[0]->liveIndex, a->liveIndex);
  Open(users[0]);
  EXPECT_TRUE(users[0]->tradeController.pendingOrders.empty());
  EXPECT_EQ(users[0]->tradeController.TrailingPipsOf(0), 0);
  const std::vector<std::string> told = TakeStoreNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "desk.txt holds pending orders or trailing stops written with another save of this "
            "account; they were not restored, since its orders could have filled since.");
}

// Two accounts in the same state (made with the same choices, never played) are told apart by
// their place in the list; an account deleted drops its entry at the next save, so that a new
// account made alike does not inherit its orders.
TEST_F(DeskStoreTest, AccountsAlikeAreToldApartByTheirPlace) {
  auto twin = [] { return std::make_shared<TradingUser>(testing::NewUser(5, 1000, 0, 2)); };
  const auto first = twin(), second = twin();
  first->tradeController.pendingOrders = {BuyLimit(1, 1.09)};
  SaveOpened({first, second});
  {
    const SaveLoad::UserList users = Reload();
    for (const auto& u : users) Open(u);
    EXPECT_EQ(users[0]->tradeController.pendingOrders.size(), 1u);
    EXPECT_TRUE(users[1]->tradeController.pendingOrders.empty());
  }
  // The first is deleted (the load screen saves the list without it), a new one made alike.
  {
    SaveLoad::UserList users = Reload();
    users.erase(users.begin());
    *SaveLoad::savedUsers = users;
    SaveLoad::Save();
    SaveLoad::savedUsers->push_back(twin());
    SaveLoad::Save();
  }
  const SaveLoad::UserList users = Reload();
  ASSERT_EQ(users.size(), 2u);
  for (const auto& u : users) Open(u);
  EXPECT_TRUE(users[0]->tradeController.pendingOrders.empty());
  EXPECT_TRUE(users[1]->tradeController.pendingOrders.empty());
}

// A damaged file is moved aside; what reads whole in it comes back and is written again at once,
// and the player is told once.
TEST_F(DeskStoreTest, ADamagedFileGivesBackWhatIsWhole) {
  const auto a = DeskAccount();
  const auto b = DeskAccount(7);
  SaveOpened({a, b});
  std::string text = DeskText();
  // The second account's pending line loses its checksum's match.
  const size_t second = text.find("account", text.find("account") + 1);
  const size_t pending = text.find("pending", second);
  text[pending + 10] = text[pending + 10] == '9' ? '8' : '9';
  WriteFileAtomically(DeskFile(),
                      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ForgetStoreFile(DeskFile());

  const SaveLoad::UserList users = Reload();
  for (const auto& u : users) Open(u);
  EXPECT_EQ(users[0]->tradeController.pendingOrders, a->tradeController.pendingOrders);
  EXPECT_TRUE(users[1]->tradeController.pendingOrders.empty());
  EXPECT_EQ(users[1]->tradeController.TrailingPipsOf(0), 15) << "its other lines are whole";
  const std::vector<std::string> notices = TakeStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  const std::regex told(
      R"(Your pending orders, trailing stops and order ticket settings could not all be read \(desk\.txt: some lines are damaged\)\. The damaged file was kept as .*desk\.txt\.damaged-\d{8}T\d{6}Z\. What still read whole in it, for 2 accounts, was kept\.)");
  EXPECT_TRUE(std::regex_match(notices[0], told)) << notices[0];
  const std::vector<std::string> names = folder_.FileNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[1].starts_with("desk.txt.damaged-")) << names[1];
  EXPECT_EQ(DeskStore::Decode(DeskText()).problem, "") << "written again whole";
}

// A damaged file that cannot be moved aside is left as it is and told of once, however often
// the accounts are opened and saved after.
TEST_F(DeskStoreTest, ADamagedFileLeftInPlaceIsToldOnce) {
  SaveOpened({DeskAccount(), DeskAccount(7)});
  std::string text = DeskText();
  const size_t pending = text.find("pending");
  text[pending + 10] = text[pending + 10] == '9' ? '8' : '9';
  WriteFileAtomically(DeskFile(),
                      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ForgetStoreFile(DeskFile());
  SetMoveAsideFaultHook([](const std::filesystem::path&) { return true; });

  const SaveLoad::UserList users = Reload();
  for (const auto& u : users) Open(u);
  SaveLoad::Save();
  SaveLoad::Save();
  int told = 0;
  for (const std::string& notice : TakeStoreNotices()) {
    told += notice.find("could not be moved aside") != std::string::npos;
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(DeskText(), text) << "left as it is";
}

// What the file's rules refuse: a file larger than any save file is not read, and one another
// program put in place of the app's own is kept aside before the next save writes its own.
TEST_F(DeskStoreTest, TheSaveFilesRulesHold) {
  const auto a = DeskAccount();
  SaveOpened({a});
  {
    std::ofstream big(DeskFile(), std::ios::binary | std::ios::trunc);
    big.seekp(static_cast<std::streamoff>(kMaxStoreFileBytes));
    big.put('x');
  }
  ForgetStoreFile(DeskFile());
  const SaveLoad::UserList users = Reload();
  Open(users[0]);
  EXPECT_TRUE(users[0]->tradeController.pendingOrders.empty());
  const std::vector<std::string> notices = TakeStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("The damaged file was kept as"), std::string::npos) << notices[0];

  // Another program's file.
  SaveLoad::Save();
  const std::string theirs = "pipsim desk file 1\n";
  WriteFileAtomically(DeskFile(),
                      std::span(reinterpret_cast<const uint8_t*>(theirs.data()), theirs.size()));
  users[0]->tradeController.pendingOrders = {BuyLimit(7, 1.0)};
  SaveLoad::Save();
  bool keptAside = false;
  for (const std::string& name : folder_.FileNames()) {
    keptAside = keptAside || name.starts_with("desk.txt.replaced-");
  }
  EXPECT_TRUE(keptAside);
  EXPECT_EQ(DeskStore::Decode(DeskText()).entries.size(), 1u);
}

// No desk anywhere: no side file is made.
TEST_F(DeskStoreTest, AccountsWithoutADeskMakeNoFile) {
  SaveOpened({std::make_shared<TradingUser>(testing::NewUser(3, 1000, 0, 2))});
  EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"savedUsers.gd"});
}

// The saved-user file holds nothing of the desk: an account with one writes the very bytes it
// would without it, the bytes the version before this one wrote and reads, and a BinaryFormatter
// reads them and writes them back unchanged.
TEST_F(DeskStoreTest, TheSavedUserFileIsUnchanged) {
  const auto a = DeskAccount();
  TradingUser without = *a;
  without.tradeController.pendingOrders.clear();
  without.tradeController.orderEvents.clear();
  without.tradeController.trailingPips.clear();
  without.tradeController.nextOrderId = 1;
  const Bytes ours = EncodeSavedUsers({a});
  EXPECT_EQ(ours, EncodeSavedUsers({std::make_shared<TradingUser>(without)}));
  if (!testing::PeerAvailable()) GTEST_SKIP() << "the BinaryFormatter peer (mono) was not built";
  testing::WriteBytes(folder_.path() / "ours.gd", ours);
  std::string errors;
  ASSERT_EQ(testing::RunPeer({"roundtrip", (folder_.path() / "ours.gd").string(),
                              (folder_.path() / "back.gd").string()},
                             errors),
            0)
      << errors;
  EXPECT_EQ(testing::ReadBytes(folder_.path() / "back.gd"), ours);
}

}  // namespace
}  // namespace pipsim
