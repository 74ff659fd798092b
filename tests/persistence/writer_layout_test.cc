// The writer lays a graph out as BinaryFormatter does. The peer tests prove it byte for byte on
// whole files; these pin the individual rules on small graphs, so a failure names the rule.
#include <gtest/gtest.h>

#include <set>

#include "peer_scenarios.h"
#include "persistence/nrbf_reader.h"
#include "persistence/save_graph.h"
#include "test_support.h"

namespace pipsim {
namespace {

using nrbf::Document;
using nrbf::Record;
using nrbf::RecordKind;
using nrbf::RecordType;
using nrbf::Value;
using nrbf::ValueKind;
using testing::Bytes;
using testing::GetI32;

// The brackets hold the element type with the save library's name, so this is the whole class name
// the root record carries; a shortened form would not compare equal.
const std::string kUserListName =
    "System.Collections.Generic.List`1[[TradingUser, " + std::string(kSaveLibraryName) + "]]";
const std::string kTradeListName =
    "System.Collections.Generic.List`1[[Trade, " + std::string(kSaveLibraryName) + "]]";

// Every call builds a separate account with equal contents, so a test can tell one object met
// twice from two objects that merely look alike.
std::shared_ptr<TradingUser> Fresh() {
  return std::make_shared<TradingUser>(testing::NewUser(5, 10000, 1, 2));
}

// The record a member's reference (or inline record) leads to.
const Record& Target(const Document& doc, const Record& owner, std::string_view member) {
  // Member names and values are parallel: position i in the class's names is position i in the
  // record's values. A ClassWithId record has no names of its own, so they are looked up through
  // InfoOf.
  const nrbf::ClassInfo& info = doc.InfoOf(owner);
  for (size_t i = 0; i < info.memberNames.size(); ++i) {
    if (info.memberNames[i] != member) continue;
    const Value& v = doc.ValuesOf(owner)[i];
    // A record written in place is held as an index into doc.records, while a reference holds an
    // object id that has to be looked up.
    if (v.kind == ValueKind::kRecord) return doc.records[v.record];
    EXPECT_EQ(v.kind, ValueKind::kReference) << member;
    return *doc.Find(v.id);
  }
  // An unknown name ends the test with an exception, so a misspelt member cannot be taken for an
  // absent value.
  throw std::invalid_argument(std::string(member));
}

TEST(WriterLayout, HeaderThenLibraryThenRootList) {
  Bytes bytes = EncodeSavedUsers({Fresh()});
  // The record type, then four little-endian int32 values: root id 1, header id -1, version 1.0.
  // That makes 1 + 4 * 4 = 17 bytes.
  const Bytes header = {0x00, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0, 0, 0, 0};
  // Indexes up to 22 are read below: the library's type byte at 17, its id at 18 to 21 and the
  // length of its name at 22.
  ASSERT_GT(bytes.size(), header.size() + 6);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 17), header);
  EXPECT_EQ(bytes[17], 0x0C) << "the library record comes before the root";
  // The library has number 2 although its record precedes the root's, because the root object took
  // number 1 first.
  EXPECT_EQ(GetI32(bytes, 18), 2);
  // The length prefix stores seven bits per byte, so comparing a single byte works only while the
  // name is shorter than 128 bytes.
  EXPECT_EQ(bytes[22], kSaveLibraryName.size());
  EXPECT_EQ(std::string(bytes.begin() + 23, bytes.begin() + 23 + kSaveLibraryName.size()),
            kSaveLibraryName);
  const size_t root = 23 + kSaveLibraryName.size();
  EXPECT_EQ(bytes[root], 0x04) << "the list is a system class";
  EXPECT_EQ(GetI32(bytes, root + 1), 1);
  EXPECT_EQ(bytes.back(), 0x0B);

  Document doc = nrbf::Parse(bytes, "t");
  EXPECT_EQ(doc.InfoOf(*doc.Find(1)).name, kUserListName);
  EXPECT_EQ(doc.libraries.size(), 1u);
}

TEST(WriterLayout, LaterInstancesOfAClassUseClassWithId) {
  SavedUserList users = {Fresh(), Fresh(), Fresh()};
  // One trade makes the first trade list differ from the empty ones, so lists with and without
  // elements are seen to share one metadata record.
  users[0]->tradeController.closedTrades.push_back(testing::MakeTrade(1, true));
  Bytes bytes = EncodeSavedUsers(users);
  Document doc = nrbf::Parse(bytes, "t");
  for (const std::string& name :
       {std::string("TradingUser"), std::string("TradeController"), kTradeListName}) {
    SCOPED_TRACE(name);
    std::vector<const Record*> records = testing::RecordsOf(doc, name);
    ASSERT_GE(records.size(), 3u);
    // The generic list belongs to the runtime's core library, so its record type carries no
    // library id; the game's own classes do.
    const bool system = name == kTradeListName;
    EXPECT_EQ(records[0]->recordType, system ? RecordType::kSystemClassWithMembersAndTypes
                                             : RecordType::kClassWithMembersAndTypes);
    for (size_t i = 1; i < records.size(); ++i) {
      EXPECT_EQ(records[i]->recordType, RecordType::kClassWithId);
      // A ClassWithId record is a type byte, the object's own id at +1 and the id of the record
      // holding the metadata at +5.
      EXPECT_EQ(GetI32(bytes, records[i]->offset + 5), records[0]->id) << "its metadata record";
    }
  }
}

// The list's backing array is as long as its capacity; the slots after the elements are one
// null record (0A), a short run (0D n) or a long run (0E n).
TEST(WriterLayout, CapacityGrowthAndNullRuns) {
  struct Case {
    size_t size;
    int32_t capacity;
    int nullRecord;  // -1: no trailing nulls
    int32_t nulls;
  };
  // Capacity starts at 4 and doubles: 9 elements outgrow 4 and 8, land on 16 and leave 7 nulls.
  // With 257 elements 512 - 257 = 255 is the largest count a single byte holds; with 513 the 511
  // left over need the four-byte form.
  const Case cases[] = {{1, 4, 0x0D, 3},       {3, 4, 0x0A, 1},       {4, 4, -1, 0},
                        {5, 8, 0x0D, 3},       {9, 16, 0x0D, 7},      {257, 512, 0x0D, 255},
                        {300, 512, 0x0D, 212}, {513, 1024, 0x0E, 511}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto u = Fresh();
    for (size_t i = 0; i < c.size; ++i) {
      u->tradeController.closedTrades.push_back(testing::MakeTrade(static_cast<int>(i), true));
      // The curve grows in step with the trades, so both arrays share the expected capacity, and
      // no element is zero, which keeps elements apart from the fill.
      u->tradeController.equityCurve.push_back(1000.0 + static_cast<double>(i));
    }
    Bytes bytes = EncodeSavedUsers({u});
    Document doc = nrbf::Parse(bytes, "t");
    const Record& ledger = *testing::RecordsOf(doc, "TradeController").at(0);
    const Record& list = Target(doc, ledger, "closedTrades");
    // Each single append raises both the size and the version by one, so on a list that was only
    // appended to they agree.
    EXPECT_EQ(GetI32(bytes, testing::MemberOffset(doc, list, "_size")), static_cast<int>(c.size));
    EXPECT_EQ(GetI32(bytes, testing::MemberOffset(doc, list, "_version")),
              static_cast<int>(c.size));
    const Record& items = Target(doc, list, "_items");
    EXPECT_EQ(items.recordType, RecordType::kBinaryArray);
    EXPECT_EQ(items.length, c.capacity);
    std::span<const Value> values = doc.ValuesOf(items);
    // A null run is one value however many slots it covers: 5 trades in an array of length 8 parse
    // to 6 values.
    ASSERT_EQ(values.size(), c.size + (c.nullRecord < 0 ? 0 : 1));
    if (c.nullRecord >= 0) {
      // The offset is that of the record type byte. The count follows it, as one byte after 0D and
      // as an int32 after 0E; 0A has none.
      const size_t at = values.back().offset;
      EXPECT_EQ(bytes[at], c.nullRecord);
      if (c.nullRecord == 0x0D) {
        EXPECT_EQ(bytes[at + 1], c.nulls);
      } else if (c.nullRecord == 0x0E) {
        EXPECT_EQ(GetI32(bytes, at + 1), c.nulls);
      }
    }
    // The equity curve's doubles: capacity long, zeros after the elements.
    const Record& curve = Target(doc, Target(doc, ledger, "equityCurve"), "_items");
    EXPECT_EQ(curve.recordType, RecordType::kArraySinglePrimitive);
    // This has to stop the test on a mismatch, because the loop below reads every slot up to the
    // expected capacity.
    ASSERT_EQ(curve.length, c.capacity);
    EXPECT_EQ(doc.DoubleAt(curve, c.size - 1), 1000.0 + static_cast<double>(c.size - 1));
    for (int32_t i = static_cast<int32_t>(c.size); i < c.capacity; ++i) {
      EXPECT_EQ(doc.DoubleAt(curve, static_cast<size_t>(i)), 0.0);
    }
  }
}

TEST(WriterLayout, EmptyListsOfOneTypeShareOneZeroLengthArray) {
  SavedUserList users = {Fresh(), Fresh()};
  // An account without this list writes a null instead, and there would be no empty array to
  // share.
  users[0]->savedIndicators.emplace();
  users[1]->savedIndicators.emplace();
  Bytes bytes = EncodeSavedUsers(users);
  Document doc = nrbf::Parse(bytes, "t");

  // Ids are collected in sets, so lists that share an array leave a single entry.
  std::set<int32_t> tradeArrays, curveArrays, indicatorArrays;
  for (const Record* ledger : testing::RecordsOf(doc, "TradeController")) {
    tradeArrays.insert(Target(doc, Target(doc, *ledger, "closedTrades"), "_items").id);
    tradeArrays.insert(Target(doc, Target(doc, *ledger, "openTrades"), "_items").id);
    curveArrays.insert(Target(doc, Target(doc, *ledger, "equityCurve"), "_items").id);
  }
  for (const Record* user : testing::RecordsOf(doc, "TradingUser")) {
    indicatorArrays.insert(Target(doc, Target(doc, *user, "savedIndicators"), "_items").id);
  }
  ASSERT_EQ(tradeArrays.size(), 1u) << "four empty trade lists, one array";
  ASSERT_EQ(curveArrays.size(), 1u);
  ASSERT_EQ(indicatorArrays.size(), 1u);
  EXPECT_EQ(doc.Find(*tradeArrays.begin())->length, 0);
  EXPECT_EQ(doc.Find(*curveArrays.begin())->recordType, RecordType::kArraySinglePrimitive);
  // Counting every array record also catches a surplus empty array that none of the lists above
  // points to.
  size_t arrays = 0;
  for (const Record& r : doc.records)
    arrays += r.kind != RecordKind::kClass && r.kind != RecordKind::kString;
  EXPECT_EQ(arrays, 4u) << "the account array and the three shared empty arrays";
}

// One counter for every id: a string or object met again keeps its id but still uses up a number,
// unless it is the very object asked for just before.
TEST(WriterLayout, IdsComeFromOneCounterWithGaps) {
  Bytes bytes = EncodeSavedUsers({Fresh(), Fresh()});
  Document doc = nrbf::Parse(bytes, "t");
  std::vector<const Record*> users = testing::RecordsOf(doc, "TradingUser");
  ASSERT_EQ(users.size(), 2u);
  // The root list is 1, the library 2 and the account array 3. Both accounts are numbered before
  // the members of either, which is why the first string gets 6.
  EXPECT_EQ(users[0]->id, 4);
  EXPECT_EQ(users[1]->id, 5);
  // First account: "EURUSD" #6, "1:1" #7, "minute_0060" #8 inline, its ledger #9.
  EXPECT_EQ(Target(doc, *users[0], "instrument").id, 6);
  EXPECT_EQ(Target(doc, *users[0], "timeFrameString").id, 8);
  EXPECT_EQ(Target(doc, *users[0], "tradeController").id, 9);
  // Second account: the three strings are references (numbers 10 to 12 used up), ledger #13.
  EXPECT_EQ(bytes[testing::MemberOffset(doc, *users[1], "instrument")], 0x09);
  EXPECT_EQ(Target(doc, *users[1], "instrument").id, 6);
  // Ledger 9, three repeated strings, then 13: the contents of the first ledger take no numbers
  // until the second account's members have theirs.
  EXPECT_EQ(Target(doc, *users[1], "tradeController").id, 13);

  // Entry and exit kind are the same text, one right after the other: no number is used up.
  SavedAutoTrader bands = testing::BandsAutoTrader();
  Bytes store = EncodeAutoTraders({std::make_shared<SavedAutoTrader>(bands)});
  Document s = nrbf::Parse(store, "t");
  const Record& a = *testing::RecordsOf(s, "SavedAutoTrader").at(0);
  const int32_t kind = Target(s, a, "entryIndicatorType").id;
  EXPECT_EQ(Target(s, a, "exitIndicatorType").id, kind);
  // Had the repeated text used up a number, the thresholds would be at kind + 2.
  EXPECT_EQ(Target(s, a, "entryThresholds").id, kind + 1);
}

TEST(WriterLayout, StringsFromFixedTablesAreOneInstanceLabelsAreNot) {
  auto a = Fresh();
  auto b = Fresh();
  // Two separate auto-traders with equal contents are needed here; with one shared object, equal
  // ids would prove nothing about the strings.
  a->autoTrader = std::make_shared<SavedAutoTrader>(testing::AroonAutoTrader());
  b->autoTrader = std::make_shared<SavedAutoTrader>(testing::AroonAutoTrader());
  Bytes bytes = EncodeSavedUsers({a, b});
  Document doc = nrbf::Parse(bytes, "t");
  std::vector<const Record*> traders = testing::RecordsOf(doc, "SavedAutoTrader");
  ASSERT_EQ(traders.size(), 2u);
  EXPECT_EQ(Target(doc, *traders[0], "entryIndicatorType").id,
            Target(doc, *traders[1], "entryIndicatorType").id);
  // Equal text is not enough to share a record: each label counts as its own string object and
  // gets its own id.
  EXPECT_NE(Target(doc, *traders[0], "dropdownLabel").id,
            Target(doc, *traders[1], "dropdownLabel").id);
  std::vector<const Record*> indicators = testing::RecordsOf(doc, "SavedIndicator");
  EXPECT_EQ(Target(doc, *indicators[0], "indicatorType").id,
            Target(doc, *indicators[3], "indicatorType").id);
}

TEST(WriterLayout, AbsentMembersAreSingleNullRecords) {
  Bytes bytes = EncodeSavedUsers({Fresh()});
  Document doc = nrbf::Parse(bytes, "t");
  const Record& user = *testing::RecordsOf(doc, "TradingUser").at(0);
  // Null runs belong to arrays, so an absent member has a 0A of its own at the place where its
  // value would start.
  EXPECT_EQ(bytes[testing::MemberOffset(doc, user, "savedIndicators")], 0x0A);
  EXPECT_EQ(bytes[testing::MemberOffset(doc, user, "autoTrader")], 0x0A);
  const Record& ledger = *testing::RecordsOf(doc, "TradeController").at(0);
  EXPECT_EQ(bytes[testing::MemberOffset(doc, ledger, "currentPrice")], 0x0A);
}

}  // namespace
}  // namespace pipsim
