// Helpers for the save-file tests: a private folder per test, a builder of hand-made streams, a
// rewriter that lays one of our streams out in other conforming ways, and the BinaryFormatter peer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/nrbf.h"
#include "persistence/nrbf_reader.h"

namespace pipsim::testing {

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed again with everything in it.
class ScopedFolder {
 public:
  ScopedFolder();
  ~ScopedFolder();
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The names of the files in it, sorted, without the folder's lock file.
  std::vector<std::string> FileNames() const;

 private:
  std::filesystem::path path_;
};

// Appends records byte by byte, for streams no writer of ours would produce.
class Stream {
 public:
  struct Member {
    std::string name;
    nrbf::BinaryType type;
    nrbf::PrimitiveType primitive = nrbf::PrimitiveType::kNone;
    std::string className;  // kClass, kSystemClass
    int32_t library = 0;    // kClass

    static Member Of(std::string name, nrbf::BinaryType type) {
      return {std::move(name), type, nrbf::PrimitiveType::kNone, {}, 0};
    }
    static Member Primitive(std::string name, nrbf::PrimitiveType primitive) {
      return {std::move(name), nrbf::BinaryType::kPrimitive, primitive, {}, 0};
    }
    static Member PrimitiveArray(std::string name, nrbf::PrimitiveType primitive) {
      return {std::move(name), nrbf::BinaryType::kPrimitiveArray, primitive, {}, 0};
    }
    static Member Class(std::string name, std::string className, int32_t library) {
      return {std::move(name), nrbf::BinaryType::kClass, nrbf::PrimitiveType::kNone,
              std::move(className), library};
    }
  };

  Stream& U8(uint8_t v);
  Stream& I32(int32_t v);
  Stream& F64(double v);
  Stream& F32(float v);
  Stream& Lps(std::string_view text);

  Stream& Header(int32_t rootId = 1);
  Stream& Library(int32_t id, std::string_view name);
  Stream& ClassWithMembersAndTypes(int32_t id, std::string_view name, int32_t library,
                                   const std::vector<Member>& members);
  Stream& SystemClassWithMembersAndTypes(int32_t id, std::string_view name,
                                         const std::vector<Member>& members);
  Stream& ClassWithId(int32_t id, int32_t metadataId);
  Stream& String(int32_t id, std::string_view text);
  Stream& Ref(int32_t id);
  Stream& Null();
  Stream& Nulls(int32_t count);  // 0D n, or 0E n from 256 on
  Stream& ClassArray(int32_t id, int32_t length, std::string_view className, int32_t library);
  Stream& DoubleArray(int32_t id, const std::vector<double>& values);
  Stream& End();

  const Bytes& bytes() const { return bytes_; }

 private:
  Stream& Members(const std::vector<Member>& members);
  Bytes bytes_;
};

// Ways to lay out the same graph differently, all conforming.
struct Relayout {
  bool reverseRecords = false;       // objects in reverse order: forward references, root last
  bool reverseMembers = false;       // every class's members in reverse order
  bool librariesLate = false;        // a library just before the first record that uses it
  std::string libraryName;           // another name for every library ("" keeps it)
  bool stringsAsRecords = false;     // every string its own top-level record, referred to
  bool singleNulls = false;          // null runs as single nulls
  bool primitivesAsObjects = false;  // primitive members typed Object, values MemberPrimitiveTyped
  bool emptyStringsAsNull = false;   // "" written as an absent string
  bool nestObjects = false;          // an object referred to once is written in place instead
};
Bytes Relay(const Bytes& stream, const Relayout& how);

// Where the value of member `member` of record `record` starts.
size_t MemberOffset(const nrbf::Document& doc, const nrbf::Record& record, std::string_view member);
// The records of class `name` ("TradingUser", or a list's full name), in stream order.
std::vector<const nrbf::Record*> RecordsOf(const nrbf::Document& doc, std::string_view name);
// Where the last of the records that `record` is made of (it and all it leads to) ends.
size_t EndOfRecords(const nrbf::Document& doc, const nrbf::Record& record);
void PutI32(Bytes& bytes, size_t offset, int32_t value);
int32_t GetI32(const Bytes& bytes, size_t offset);

// The BinaryFormatter peer (Mono), when the build found it.
bool PeerAvailable();
// Runs the peer with `arguments`; returns its exit status and leaves its stderr in `errors`.
int RunPeer(const std::vector<std::string>& arguments, std::string& errors);

Bytes ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);

}  // namespace pipsim::testing
