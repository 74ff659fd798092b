// The reader takes any conforming stream, not only the layout our writer (and BinaryFormatter)
// produce: the same graph laid out in other legal ways must read back as the same accounts.
#include <gtest/gtest.h>

#include "peer_scenarios.h"
#include "persistence/nrbf_reader.h"
#include "persistence/save_file_error.h"
#include "persistence/save_graph.h"
#include "test_support.h"

namespace pipsim {
namespace {

using testing::Bytes;
using testing::Relayout;

// Each test writes a known graph to bytes, changes how those bytes are laid out, decodes the
// result and compares it with the graph it started from. The layouts come from Variants and are
// applied by testing::Relay, for the account list and for the auto-trader store alike. The later
// tests need finer control: one relays empty strings as nulls, one splices library records into
// the bytes at parsed offsets, and one builds its stream record by record.
SavedUserList AllScenarioUsers() {
  SavedUserList all;
  for (const std::string& name : testing::UserScenarioNames()) {
    // Only pointers are copied into the list, so objects that a scenario shares stay shared in the
    // one stream that holds all scenarios.
    for (auto& u : testing::UserScenario(name)) all.push_back(u);
  }
  return all;
}

// A failed size check returns from this helper alone and keeps the loop from indexing past the
// shorter list; the calling test carries on.
void ExpectSame(const SavedUserList& expected, const SavedUserList& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(expected[i]->SameAs(*actual[i])) << "account " << i;
  }
}

struct Variant {
  const char* name;
  Relayout how;
};

// Sets every switch that Variants tries separately, so that layouts which pass alone are also read
// in combination, such as forward references inside reversed members.
Relayout Everything() {
  Relayout r;
  r.reverseRecords = true;
  r.reverseMembers = true;
  r.librariesLate = true;
  r.libraryName = "PipsimSaves";
  r.stringsAsRecords = true;
  r.singleNulls = true;
  r.primitivesAsObjects = true;
  r.nestObjects = true;
  return r;
}

std::vector<Variant> Variants() {
  std::vector<Variant> v;
  // Each setter starts from a default Relayout, so a variant differs from our layout only by the
  // switches it names. The parameter is auto because every lambda passed in has its own type.
  auto add = [&](const char* name, auto set) {
    Relayout r;
    set(r);
    v.push_back({name, r});
  };
  add("objects in reverse order (forward references, root last)",
      [](Relayout& r) { r.reverseRecords = true; });
  add("members in reverse order", [](Relayout& r) { r.reverseMembers = true; });
  // Sets two switches: the late library is tried together with reversed records.
  add("library just before first use, after other records", [](Relayout& r) {
    r.reverseRecords = true;
    r.librariesLate = true;
  });
  add("short library name", [](Relayout& r) { r.libraryName = "PipsimSaves"; });
  add("another library name and version", [](Relayout& r) {
    r.libraryName = "Other.App, Version=2.3.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef";
  });
  add("every string its own record", [](Relayout& r) { r.stringsAsRecords = true; });
  add("null runs as single nulls", [](Relayout& r) { r.singleNulls = true; });
  add("primitives typed Object (MemberPrimitiveTyped)",
      [](Relayout& r) { r.primitivesAsObjects = true; });
  add("objects nested in place", [](Relayout& r) { r.nestObjects = true; });
  v.push_back({"all of these at once", Everything()});
  return v;
}

TEST(Reader, SameGraphInOtherConformingLayouts) {
  const SavedUserList users = AllScenarioUsers();
  const Bytes ours = EncodeSavedUsers(users);
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(variant.name);
    Bytes other = testing::Relay(ours, variant.how);
    // Guards against an empty pass: if Relay left the bytes as they were, decoding them would
    // prove nothing about the variant.
    ASSERT_NE(other, ours);
    SavedUserList back = DecodeSavedUsers(other, "savedUsers.gd");
    ExpectSame(users, back);
  }
}

TEST(Reader, AutoTraderStoreInOtherLayouts) {
  const SavedAutoTraderList list = testing::AutoTraderScenario("auto_traders");
  const Bytes ours = EncodeAutoTraders(list);
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(variant.name);
    SavedAutoTraderList back =
        DecodeAutoTraders(testing::Relay(ours, variant.how), "savedAutoTraders.gd");
    ASSERT_EQ(back.size(), list.size());
    // Compares the records behind the pointers, since decoding creates new objects.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(*back[i], *list[i]);
  }
}

// Our strings have no absent state, except a moving-average kind: an absent string reads as "".
TEST(Reader, AbsentStringReadsAsEmptyExceptMovingAverageKind) {
  TradingUser u = testing::NewUser(5, 1000, 0, 2);
  u.leverageString = "";
  SavedIndicator s;
  // Set to a present empty string on purpose. Left absent, it would already be written as null,
  // and the last check would pass without the relay having turned anything into a null.
  s.mvgType = "";
  u.savedIndicators.emplace().push_back(s);
  Relayout how;
  how.emptyStringsAsNull = true;
  Bytes stream = testing::Relay(EncodeSavedUsers({std::make_shared<TradingUser>(u)}), how);
  SavedUserList back = DecodeSavedUsers(stream, "savedUsers.gd");
  EXPECT_EQ(back[0]->leverageString, "");
  EXPECT_EQ((*back[0]->savedIndicators)[0].indicatorType, "");
  EXPECT_FALSE((*back[0]->savedIndicators)[0].mvgType.has_value());
}

// A library may stand before any record, also in a member position or between array items.
TEST(Reader, LibrariesInMemberAndItemPositions) {
  const SavedAutoTraderList list = testing::AutoTraderScenario("auto_traders");
  Bytes bytes = EncodeAutoTraders(list);
  nrbf::Document doc = nrbf::Parse(bytes, "t");
  const nrbf::Record& firstTrader = *testing::RecordsOf(doc, "SavedAutoTrader").at(0);
  size_t memberAt = testing::MemberOffset(doc, firstTrader, "exitIndicator");
  // Finds where the second item of the object array starts, so the inserted library stands between
  // items 0 and 1. Zero means that no array was found, as the stream header occupies offset 0.
  size_t itemAt = 0;
  for (const nrbf::Record& r : doc.records) {
    if (r.kind == nrbf::RecordKind::kObjectArray) itemAt = doc.ValuesOf(r)[1].offset;
  }
  ASSERT_GT(itemAt, 0u);
  // The two insertions below rely on this order. The one at the larger offset goes first, which
  // leaves itemAt valid; done the other way round, memberAt would be off by the length of the
  // library already inserted.
  ASSERT_GT(memberAt, itemAt);
  auto library = [](int32_t id, const char* name) {
    return testing::Stream().Library(id, name).bytes();
  };
  Bytes patched = bytes;
  // Ids 900 and 901 have to be unused in the encoded stream. No record refers to either library,
  // so the decoded list must equal the original.
  Bytes later = library(900, "Extra, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  patched.insert(patched.begin() + static_cast<std::ptrdiff_t>(memberAt), later.begin(),
                 later.end());
  Bytes earlier = library(901, "Second");
  patched.insert(patched.begin() + static_cast<std::ptrdiff_t>(itemAt), earlier.begin(),
                 earlier.end());
  SavedAutoTraderList back = DecodeAutoTraders(patched, "savedAutoTraders.gd");
  ASSERT_EQ(back.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(*back[i], *list[i]);
}

// Members bind by name; a class record may carry members we do not know, which are skipped.
TEST(Reader, UnknownMembersAreSkippedMissingOnesAreNot) {
  using nrbf::BinaryType;
  using nrbf::PrimitiveType;
  using testing::Stream;
  const std::string lib(kSaveLibraryName);
  const std::string listName = "System.Collections.Generic.List`1[[SavedAutoTrader, " + lib + "]]";
  // Builds a list holding one auto-trader. withExtra adds two members the reader does not know,
  // and withLabel decides whether dropdownLabel is declared at all.
  auto build = [&](bool withExtra, bool withLabel) {
    Stream s;
    s.Header(1).Library(2, lib);
    s.SystemClassWithMembersAndTypes(
        1, listName,
        {Stream::Member::Class("_items", "SavedAutoTrader[]", 2),
         Stream::Member::Primitive("_size", PrimitiveType::kInt32),
         Stream::Member::Primitive("_version", PrimitiveType::kInt32)});
    // Values follow the declared member order: _items refers to the array with id 3, then _size is
    // 1 and _version is 1.
    s.Ref(3).I32(1).I32(1);
    s.ClassArray(3, 1, "SavedAutoTrader", 2).Ref(4);
    using M = Stream::Member;
    // The order of this list fixes the order of the values written after the class record, so each
    // optional member here needs its value under the same condition below.
    std::vector<M> members = {M::Of("entryIndicatorType", BinaryType::kString),
                              M::Of("exitIndicatorType", BinaryType::kString)};
    if (withExtra) members.push_back(M::Of("comment", BinaryType::kString));
    if (withExtra) members.push_back(M::Primitive("rating", PrimitiveType::kInt64));
    if (withLabel) members.push_back(M::Of("dropdownLabel", BinaryType::kString));
    members.push_back(M::Class("entryIndicator", "SavedIndicator", 2));
    members.push_back(M::Class("exitIndicator", "SavedIndicator", 2));
    members.push_back(M::PrimitiveArray("entryThresholds", PrimitiveType::kDouble));
    members.push_back(M::PrimitiveArray("exitThresholds", PrimitiveType::kDouble));
    s.ClassWithMembersAndTypes(4, "SavedAutoTrader", 2, members);
    s.String(5, "RSI").String(6, "Stop/TP");
    // The low half comes first, so 5 followed by 0 makes the 64-bit value 5. A reader that skipped
    // only four bytes would take the next member from the wrong place.
    if (withExtra) s.String(7, "note").I32(5).I32(0);  // the Int64, raw
    if (withLabel) s.String(8, "label");
    // In order: no entry indicator, no exit indicator, entry thresholds in array 9, no exit
    // thresholds. Array 9 is written only afterwards, so this is also a forward reference.
    s.Null().Null().Ref(9).Null();
    s.DoubleArray(9, {30, 70});
    return s.End().bytes();
  };
  SavedAutoTraderList list = DecodeAutoTraders(build(true, true), "savedAutoTraders.gd");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->entryIndicatorType, "RSI");
  EXPECT_EQ(list[0]->dropdownLabel, "label");
  EXPECT_EQ(list[0]->entryThresholds, (std::array<double, 2>{30, 70}));
  // A null threshold array reads as two zeros, because the member is a fixed pair with no absent
  // state.
  EXPECT_EQ(list[0]->exitThresholds, (std::array<double, 2>{0, 0}));
  // An entry indicator the file leaves out reads as an empty record, which builds nothing.
  EXPECT_EQ(list[0]->entryIndicator, SavedIndicator{});
  EXPECT_FALSE(list[0]->exitIndicator.has_value());

  // The unknown members stay in while the label is left out, which shows that tolerating extra
  // members does not hide a missing one. The error must name the member.
  try {
    DecodeAutoTraders(build(true, false), "savedAutoTraders.gd");
    FAIL() << "a missing member was accepted";
  } catch (const SaveFileError& e) {
    EXPECT_NE(std::string(e.what()).find("no member 'dropdownLabel'"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace pipsim
