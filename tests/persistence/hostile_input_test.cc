// The reader takes outside data: whatever the bytes, it must end in a SaveFileError that says
// what was wrong and where (never a crash, a hang or an allocation the file cannot justify), and
// it must refuse values the program cannot use.
#include <gtest/gtest.h>

#include "market/trade_constants.h"
#include "peer_scenarios.h"
#include "persistence/nrbf_reader.h"
#include "persistence/save_file_error.h"
#include "persistence/save_graph.h"
#include "test_support.h"

namespace pipsim {
namespace {

using nrbf::Document;
using nrbf::Record;
using testing::Bytes;
using testing::GetI32;
using testing::PutI32;

const std::string kLib(kSaveLibraryName);

// Why a stream was refused ("" if it was not).
std::string RefusalOf(const Bytes& bytes) {
  try {
    DecodeSavedUsers(bytes, "savedUsers.gd");
  } catch (const SaveFileError& e) {
    return e.what();
  }
  return "";
}

void ExpectRefused(const Bytes& bytes, const std::string& reason) {
  const std::string message = RefusalOf(bytes);
  ASSERT_FALSE(message.empty()) << "accepted; expected a refusal for: " << reason;
  EXPECT_TRUE(message.starts_with("savedUsers.gd: ")) << message;
  EXPECT_NE(message.find(" at byte "), std::string::npos) << message;
  EXPECT_NE(message.find(reason), std::string::npos) << message;
}

Bytes ValidFile() {
  SavedUserList users = {std::make_shared<TradingUser>(testing::TradedUser()),
                         std::make_shared<TradingUser>(testing::NewUser(1, 200, 1, 4))};
  return EncodeSavedUsers(users);
}

TEST(HostileInput, EveryTruncationIsRefused) {
  const Bytes valid = ValidFile();
  ASSERT_FALSE(RefusalOf(valid).size());
  for (size_t length = 0; length < valid.size(); ++length) {
    Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_FALSE(RefusalOf(cut).empty()) << "a prefix of " << length << " bytes was accepted";
  }
  // Cut in the middle of a trade's first number.
  Document doc = nrbf::Parse(valid, "t");
  const size_t at = testing::RecordsOf(doc, "Trade").at(1)->offset + 12;
  Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(at));
  EXPECT_EQ(RefusalOf(cut),
            "savedUsers.gd: the file ends in the middle of a record at byte " + std::to_string(at));
  Bytes longer = valid;
  longer.push_back(0);
  ExpectRefused(longer, "unexpected data after the end of the stream");
  ExpectRefused({}, "the file is empty");
}

TEST(HostileInput, LengthsBeyondTheFile) {
  const Bytes valid = ValidFile();
  Document doc = nrbf::Parse(valid, "t");
  const Record& user = *testing::RecordsOf(doc, "TradingUser").at(0);

  {  // The instrument string claims 2^31-1 bytes.
    Bytes b = valid;
    const size_t at = testing::MemberOffset(doc, user, "instrument");
    ASSERT_EQ(b[at], 0x06);
    const Bytes huge = {0xff, 0xff, 0xff, 0xff, 0x07};
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 5));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at + 5), huge.begin(), huge.end());
    ExpectRefused(b, "a string of 2147483647 bytes runs past the end of the file");
  }
  {  // A string length of six 7-bit groups.
    Bytes b = valid;
    const size_t at = testing::MemberOffset(doc, user, "instrument");
    const Bytes tooLong = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 5));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at + 5), tooLong.begin(), tooLong.end());
    ExpectRefused(b, "string length");
  }
  {  // The first class record claims 2^31-1 members.
    Bytes b = valid;
    const size_t countAt = user.offset + 1 + 4 + 1 + std::string("TradingUser").size();
    ASSERT_EQ(GetI32(b, countAt), 26);
    PutI32(b, countAt, 0x7fffffff);
    ExpectRefused(b, "a member count 2147483647 is more than the file can hold");
  }
  for (int32_t bad : {0x7fffffff, -1}) {  // the last bar's array length
    Bytes b = valid;
    const Record& ledger = *testing::RecordsOf(doc, "TradeController").at(0);
    const nrbf::Value& bar = doc.ValuesOf(ledger)[2];
    const Record& array = *doc.Find(bar.id);
    PutI32(b, array.offset + 5, bad);
    ExpectRefused(b, bad < 0 ? "an array length is negative" : "is more than the file holds");
  }
  {  // An array of trades of 2^31-1 slots: its items run out long before.
    Bytes b = valid;
    bool patched = false;
    for (const Record& r : doc.records) {
      if (r.kind == nrbf::RecordKind::kObjectArray && r.element.className == "Trade" &&
          r.length == 4) {
        PutI32(b, r.offset + 1 + 4 + 1 + 4, 0x7fffffff);
        patched = true;
        break;
      }
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(RefusalOf(b).empty());
  }
  {  // A run of nulls longer than its array.
    Bytes b = valid;
    for (const nrbf::Value& v : doc.values) {
      if (v.kind == nrbf::ValueKind::kNullRun) {
        b[v.offset + 1] = 200;
        break;
      }
    }
    ExpectRefused(b, "nulls does not fit the array");
  }
}

TEST(HostileInput, IdsAndReferences) {
  const Bytes valid = ValidFile();
  Document doc = nrbf::Parse(valid, "t");
  std::vector<const Record*> trades = testing::RecordsOf(doc, "Trade");
  const Record& user = *testing::RecordsOf(doc, "TradingUser").at(0);
  const size_t ledgerRef = testing::MemberOffset(doc, user, "tradeController");
  ASSERT_EQ(valid[ledgerRef], 0x09);

  Bytes duplicate = valid;
  PutI32(duplicate, trades[1]->offset + 1, trades[0]->id);
  ExpectRefused(duplicate, "object id " + std::to_string(trades[0]->id) + " is used twice");

  Bytes dangling = valid;
  PutI32(dangling, ledgerRef + 1, 9999);
  ExpectRefused(dangling, "a reference to object #9999, which the file does not hold");

  Bytes badMetadata = valid;  // a later Trade names a string as its class metadata
  const size_t instrumentAt = testing::MemberOffset(doc, user, "instrument");
  ASSERT_EQ(valid[instrumentAt], 0x06);
  PutI32(badMetadata, trades[1]->offset + 5, GetI32(valid, instrumentAt + 1));
  ExpectRefused(badMetadata, "no earlier class record holds");

  Bytes badLibrary = valid;
  PutI32(badLibrary, 18, 77);  // the library's id: every use of library 2 is now undefined
  ExpectRefused(badLibrary, "library id 2 is used before it is defined");
}

// References that would close a loop lead to an object of the wrong class, and are refused.
TEST(HostileInput, CyclesAreRefused) {
  const Bytes valid = ValidFile();
  Document doc = nrbf::Parse(valid, "t");
  const Record& user = *testing::RecordsOf(doc, "TradingUser").at(0);
  const Record& ledger = *testing::RecordsOf(doc, "TradeController").at(0);
  const size_t ledgerRef = testing::MemberOffset(doc, user, "tradeController");
  const size_t closedRef = testing::MemberOffset(doc, ledger, "closedTrades");

  Bytes toRoot = valid;
  PutI32(toRoot, ledgerRef + 1, 1);
  ExpectRefused(toRoot, "expected TradeController but found List<TradingUser>");

  Bytes toItself = valid;
  PutI32(toItself, closedRef + 1, ledger.id);
  ExpectRefused(toItself, "expected List<Trade> but found TradeController");

  Bytes toUser = valid;
  PutI32(toUser, testing::MemberOffset(doc, user, "autoTrader") + 1, user.id);
  ExpectRefused(toUser, "expected SavedAutoTrader but found TradingUser");
}

TEST(HostileInput, DeepNestingIsRefused) {
  testing::Stream s;
  s.Header(1).Library(2, kLib);
  s.ClassWithMembersAndTypes(1, "Node", 2, {testing::Stream::Member::Class("next", "Node", 2)});
  for (int depth = 0; depth < 100000; ++depth) s.ClassWithId(-2 - depth, 1);
  s.Null().End();
  ExpectRefused(s.bytes(), "records are nested more than 64 deep");
}

TEST(HostileInput, WrongRoot) {
  const Bytes users = ValidFile();
  Document doc = nrbf::Parse(users, "t");
  Bytes userRoot = users;
  PutI32(userRoot, 1, testing::RecordsOf(doc, "TradingUser").at(0)->id);
  ExpectRefused(userRoot, "the file holds TradingUser, not a list of accounts");

  Bytes tradeListRoot = users;
  PutI32(tradeListRoot, 1,
         testing::RecordsOf(doc, nrbf::ListTypeName(nrbf::QualifiedName("Trade", kLib))).at(0)->id);
  ExpectRefused(tradeListRoot, "not a list of accounts");

  const Bytes store = EncodeAutoTraders(testing::AutoTraderScenario("auto_traders"));
  ExpectRefused(store, "the file holds List<SavedAutoTrader>, not a list of accounts");
  try {
    DecodeAutoTraders(users, "savedAutoTraders.gd");
    FAIL() << "an account list was read as auto-traders";
  } catch (const SaveFileError& e) {
    EXPECT_NE(std::string(e.what()).find("not a list of auto-traders"), std::string::npos);
  }
  ExpectRefused(testing::Stream().Header(1).String(1, "hello").End().bytes(),
                "the file holds a string, not a list of accounts");
  ExpectRefused(testing::Stream().Header(7).String(1, "hello").End().bytes(),
                "the root object #7 is missing");
  ExpectRefused({0x42, 0, 0, 0}, "this is not a saved-object stream");
}

TEST(HostileInput, CatalogueIndicesOutOfRangeAreRefused) {
  const Bytes valid = ValidFile();
  Document doc = nrbf::Parse(valid, "t");
  const Record& second = *testing::RecordsOf(doc, "TradingUser").at(1);
  struct Case {
    const char* member;
    int32_t count;
  };
  const Case cases[] = {{"instrumentIndex", TradeConstants::InstrumentCount()},
                        {"timeFrameIndex", TradeConstants::TimeFrameCount()},
                        {"leverageIndex", TradeConstants::LeverageCount()},
                        {"difficultyIndex", TradeConstants::DifficultyCount()}};
  for (const Case& c : cases) {
    for (int32_t bad : {-1, c.count, 1000000}) {
      SCOPED_TRACE(std::string(c.member) + " " + std::to_string(bad));
      Bytes b = valid;
      PutI32(b, testing::MemberOffset(doc, second, c.member), bad);
      ExpectRefused(b, "account 2: " + std::string(c.member) + " " + std::to_string(bad) +
                           " is outside the catalogue (0 to " + std::to_string(c.count - 1) + ")");
    }
    Bytes edge = valid;
    PutI32(edge, testing::MemberOffset(doc, second, c.member), c.count - 1);
    EXPECT_EQ(RefusalOf(edge), "") << c.member << " at the last catalogue entry";
  }
}

TEST(HostileInput, ShapesTheProgramCannotUse) {
  const Bytes valid = ValidFile();
  Document doc = nrbf::Parse(valid, "t");
  const Record& ledger = *testing::RecordsOf(doc, "TradeController").at(0);
  const Record& closed = *doc.Find(doc.ValuesOf(ledger)[0].id);
  const size_t sizeAt = testing::MemberOffset(doc, closed, "_size");

  Bytes tooMany = valid;
  PutI32(tooMany, sizeAt, 5);
  ExpectRefused(tooMany, "claims 5 elements but its array holds 4");
  Bytes negative = valid;
  PutI32(negative, sizeAt, -1);
  ExpectRefused(negative, "negative size");
  Bytes missingTrade = valid;
  PutI32(missingTrade, sizeAt, 4);
  ExpectRefused(missingTrade, "element 4 of the list of closed trades is missing");

  // The last bar with 6 values instead of 7 (the array shortened by one double).
  {
    const Record& bar = *doc.Find(doc.ValuesOf(ledger)[2].id);
    Bytes b = valid;
    PutI32(b, bar.offset + 5, 6);
    b.erase(b.begin() + bar.dataBegin, b.begin() + bar.dataBegin + 8);
    ExpectRefused(b, "the last price bar holds 6 values instead of 7");
  }
  // A member of the wrong type: the account's liveIndex renamed away.
  {
    Bytes b = valid;
    const std::string name = "liveIndex";
    auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
    ASSERT_NE(at, b.end());
    *(at + 8) = 'y';
    ExpectRefused(b, "TradingUser has no member 'liveIndex'");
  }
  // A Double member holding an Int32 (members typed Object, values MemberPrimitiveTyped).
  {
    testing::Relayout how;
    how.primitivesAsObjects = true;
    Bytes b = testing::Relay(valid, how);
    Document d = nrbf::Parse(b, "t");
    const Record& user = *testing::RecordsOf(d, "TradingUser").at(0);
    const size_t at = testing::MemberOffset(d, user, "accountEquity");
    ASSERT_EQ(b[at], 0x08);
    ASSERT_EQ(b[at + 1], 6);
    b[at + 1] = 8;                                            // now an Int32 ...
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 6),  // ... of 4 bytes
            b.begin() + static_cast<std::ptrdiff_t>(at + 10));
    ExpectRefused(b, "TradingUser.accountEquity should be a Double");
  }
  // A string where a number belongs.
  {
    testing::Relayout how;
    how.primitivesAsObjects = true;
    Bytes b = testing::Relay(valid, how);
    Document d = nrbf::Parse(b, "t");
    const Record& user = *testing::RecordsOf(d, "TradingUser").at(0);
    const size_t at = testing::MemberOffset(d, user, "plotLength");
    Bytes text = testing::Stream().String(4242, "x").bytes();
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
            b.begin() + static_cast<std::ptrdiff_t>(at + 6));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
    ExpectRefused(b, "TradingUser.plotLength should be an Int32");
  }
}

// A small file whose objects are referred to over and over would expand to far more than it
// holds: many accounts sharing one ledger of many trades.
TEST(HostileInput, ExpansionBeyondTheFileIsRefused) {
  SavedUserList users;
  auto rich = std::make_shared<TradingUser>(testing::NewUser(5, 1000, 0, 2));
  for (int i = 0; i < 4000; ++i)
    rich->tradeController.closedTrades.push_back(testing::MakeTrade(i, true));
  users.push_back(rich);
  for (int i = 0; i < 300; ++i)
    users.push_back(std::make_shared<TradingUser>(testing::NewUser(5, 1000, 0, 2)));
  Bytes b = EncodeSavedUsers(users);
  ASSERT_EQ(RefusalOf(b), "");
  Document doc = nrbf::Parse(b, "t");
  std::vector<const Record*> records = testing::RecordsOf(doc, "TradingUser");
  const int32_t richLedger =
      GetI32(b, testing::MemberOffset(doc, *records[0], "tradeController") + 1);
  for (const Record* r : records)
    PutI32(b, testing::MemberOffset(doc, *r, "tradeController") + 1, richLedger);
  ExpectRefused(b, "the file describes far more data than it holds");
}

TEST(HostileInput, ClassRecordsWithoutTypesAndRemotingAreRefused) {
  ExpectRefused(testing::Stream().Header(1).U8(3).I32(1).Lps("X").I32(0).I32(2).End().bytes(),
                "a class record without member types");
  ExpectRefused(testing::Stream().Header(1).U8(21).End().bytes(), "remoting message");
  ExpectRefused(testing::Stream().Header(1).U8(0x99).End().bytes(), "unexpected record type 153");
  ExpectRefused(testing::Stream().U8(0).I32(1).I32(-1).I32(2).I32(0).End().bytes(),
                "unsupported format version 2.0");
}

}  // namespace
}  // namespace pipsim
