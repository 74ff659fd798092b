// Against a real BinaryFormatter (Mono's): the files we write are read by it and written back
// byte for byte as we wrote them, and the files it writes read back as the objects it was given.
#include <gtest/gtest.h>

#include <memory>

#include "peer_scenarios.h"
#include "persistence/save_graph.h"
#include "test_support.h"

namespace pipsim {
namespace {

using testing::Bytes;

class PeerTest : public ::testing::Test {
 protected:
  // One folder for the whole suite.
  static void SetUpTestSuite() {
    if (testing::PeerAvailable()) folder_ = std::make_unique<testing::ScopedFolder>();
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    if (!testing::PeerAvailable()) GTEST_SKIP() << "the BinaryFormatter peer (mono) was not built";
  }
  static std::filesystem::path Path(const std::string& name) { return folder_->path() / name; }

  static std::unique_ptr<testing::ScopedFolder> folder_;
};

std::unique_ptr<testing::ScopedFolder> PeerTest::folder_;

TradingUser EveryMemberSet() {
  TradingUser u = testing::TradedUser();
  u.difficultyIndex = 1;
  u.barChart = true;
  u.gridLines = false;
  u.tradeController.equityCurve.push_back(-0.0);
  return u;
}

// Our bytes of every scenario, plus graphs made for the rules the scenarios do not reach.
std::vector<std::pair<std::string, Bytes>> OurFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& name : testing::UserScenarioNames()) {
    files.emplace_back(name, EncodeSavedUsers(testing::UserScenario(name)));
  }
  for (const std::string& name : testing::AutoTraderScenarioNames()) {
    files.emplace_back(name, EncodeAutoTraders(testing::AutoTraderScenario(name)));
  }
  SavedUserList mixed;
  for (int i = 0; i < 6; ++i) {
    auto u = std::make_shared<TradingUser>(EveryMemberSet());
    u->instrumentIndex = i;
    u->instrument = "I" + std::to_string(i % 2);
    for (int t = 0; t < 300 * (i % 3); ++t)
      u->tradeController.openTrades.push_back(testing::MakeTrade(t, false));
    if (i % 2) u->autoTrader = mixed.front()->autoTrader;  // shared across accounts
    if (i == 4) u->savedIndicators.reset();
    mixed.push_back(u);
  }
  mixed.push_back(mixed[1]);  // the same account twice in the list
  files.emplace_back("mixed", EncodeSavedUsers(mixed));
  auto shared = std::make_shared<SavedAutoTrader>(testing::StopTakeProfitAutoTrader());
  files.emplace_back(
      "store_with_repeats",
      EncodeAutoTraders(
          {shared, shared, std::make_shared<SavedAutoTrader>(testing::AroonAutoTrader()), shared}));
  return files;
}

TEST_F(PeerTest, BinaryFormatterReadsOurFilesAndWritesThemBackByteForByte) {
  const auto files = OurFiles();
  std::vector<std::string> arguments = {"roundtrip"};
  for (const auto& [name, bytes] : files) {
    testing::WriteBytes(Path("ours_" + name + ".gd"), bytes);
    arguments.push_back(Path("ours_" + name + ".gd").string());
    arguments.push_back(Path("back_" + name + ".gd").string());
  }
  std::string errors;
  ASSERT_EQ(testing::RunPeer(arguments, errors), 0) << errors;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const Bytes back = testing::ReadBytes(Path("back_" + name + ".gd"));
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes);
  }
}

class PeerFixtures : public PeerTest {
 protected:
  static void SetUpTestSuite() {
    PeerTest::SetUpTestSuite();
    if (!testing::PeerAvailable()) return;
    std::string errors;
    written_ = testing::RunPeer({"fixtures", folder_->path().string()}, errors) == 0;
    errors_ = errors;
  }
  void SetUp() override {
    PeerTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(written_) << errors_;
  }
  static Bytes Fixture(const std::string& name) { return testing::ReadBytes(Path(name + ".gd")); }
  static bool written_;
  static std::string errors_;
};

bool PeerFixtures::written_ = false;
std::string PeerFixtures::errors_;

TEST_F(PeerFixtures, FilesItWritesReadAsTheObjectsItWasGiven) {
  for (const std::string& name : testing::UserScenarioNames()) {
    SCOPED_TRACE(name);
    SavedUserList expected = testing::UserScenario(name);
    SavedUserList read = DecodeSavedUsers(Fixture(name), name);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(read[i]->SameAs(*expected[i])) << i;
  }
  for (const std::string& name : testing::AutoTraderScenarioNames()) {
    SCOPED_TRACE(name);
    SavedAutoTraderList expected = testing::AutoTraderScenario(name);
    SavedAutoTraderList read = DecodeAutoTraders(Fixture(name), name);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(*read[i], *expected[i]) << i;
  }
  SavedUserList shared = DecodeSavedUsers(Fixture("shared_objects"), "x");
  EXPECT_EQ(shared[0]->autoTrader.get(), shared[1]->autoTrader.get());
}

// Built the way the game builds them, the same objects give the very bytes BinaryFormatter gave.
// The one exception is a label instance shared by two records, which we read but write twice.
TEST_F(PeerFixtures, WeWriteTheBytesItWrote) {
  for (const std::string& name : testing::UserScenarioNames()) {
    SCOPED_TRACE(name);
    const Bytes theirs = Fixture(name);
    const Bytes ours = EncodeSavedUsers(DecodeSavedUsers(theirs, name));
    if (name == "shared_label_instance") {
      EXPECT_GT(ours.size(), theirs.size());
    } else {
      EXPECT_TRUE(ours == theirs);
    }
  }
  for (const std::string& name : testing::AutoTraderScenarioNames()) {
    SCOPED_TRACE(name);
    const Bytes theirs = Fixture(name);
    EXPECT_TRUE(EncodeAutoTraders(DecodeAutoTraders(theirs, name)) == theirs);
  }
}

}  // namespace
}  // namespace pipsim
