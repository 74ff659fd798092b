/*
 * Gives the persistence tests temporary folders, object streams built record by record, rewritten
 * copies of real streams, and tools to find and patch single values in them. Stream appends bytes
 * and returns itself, so records are written by chaining calls in file order. Relay parses a
 * stream into a Document and writes the same objects again through a Stream in another layout, to
 * show that a reader does not depend on one arrangement. Offsets and record pointers refer back to
 * the parsed bytes and the Document, so they hold just as long as those stay in place.
 */
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/folder_lock.h"

namespace pipsim::testing {

using nrbf::BinaryType;
using nrbf::Document;
using nrbf::PrimitiveType;
using nrbf::Record;
using nrbf::RecordKind;
using nrbf::RecordType;
using nrbf::Value;
using nrbf::ValueKind;

// The process id keeps parallel test programs apart, the counter separates folders within one
// process, and the random part avoids a folder left behind by an earlier process with the same id.
ScopedFolder::ScopedFolder() {
  static std::atomic<int> counter{0};
  std::random_device device;
  path_ = std::filesystem::temp_directory_path() /
          ("pipsim-persistence-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(device() % 1000000));
  std::filesystem::create_directories(path_);
}

// The overload with an error code is used because an exception leaving a destructor would end the
// test program.
ScopedFolder::~ScopedFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Directory order is unspecified, so the names are sorted to let tests compare them with a fixed
// list.
std::vector<std::string> ScopedFolder::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    // The folder's lock file belongs to the folder, not to the saves the tests look at.
    if (entry.path().filename() == FolderLock::kFileName) continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ----------------------------------------------------------------------------------------------

Stream& Stream::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

// Writes the low byte first, so 1000 becomes E8 03 00 00. The shift is done on the unsigned value,
// which gives negative numbers their two's complement bytes: -1 is FF four times.
Stream& Stream::I32(int32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return *this;
}

// Copies the value in the machine's own byte order, which is the order of the stream on a
// little-endian host.
Stream& Stream::F64(double v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  bytes_.insert(bytes_.end(), raw, raw + 8);
  return *this;
}

Stream& Stream::F32(float v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  bytes_.insert(bytes_.end(), raw, raw + 4);
  return *this;
}

// Writes the length in bytes, seven bits at a time with the low group first, then the text. The
// top bit says that another length byte follows: 300 becomes AC 02, while an empty text is a
// single 0.
Stream& Stream::Lps(std::string_view text) {
  auto n = static_cast<uint32_t>(text.size());
  while (n >= 0x80) {
    U8(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  U8(static_cast<uint8_t>(n));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

// One type byte and four integers, 17 bytes in all: the root's id, a header id of -1 and version
// 1.0.
Stream& Stream::Header(int32_t rootId) {
  return U8(0).I32(rootId).I32(-1).I32(1).I32(0);
}

Stream& Stream::Library(int32_t id, std::string_view name) {
  return U8(12).I32(id).Lps(name);
}

// The format wants all names, then all type bytes, then the extra details, hence three passes over
// the same list in the same order. Types without details add nothing in the third pass, so a
// reader must know each type to find where the next detail begins.
Stream& Stream::Members(const std::vector<Member>& members) {
  I32(static_cast<int32_t>(members.size()));
  for (const Member& m : members) Lps(m.name);
  for (const Member& m : members) U8(static_cast<uint8_t>(m.type));
  for (const Member& m : members) {
    switch (m.type) {
      case BinaryType::kPrimitive:
      case BinaryType::kPrimitiveArray:
        U8(static_cast<uint8_t>(m.primitive));
        break;
      case BinaryType::kSystemClass:
        Lps(m.className);
        break;
      case BinaryType::kClass:
        Lps(m.className).I32(m.library);
        break;
      default:
        break;
    }
  }
  return *this;
}

// The library id comes after the member descriptions. The caller then writes one value per member,
// in the order given here.
Stream& Stream::ClassWithMembersAndTypes(int32_t id, std::string_view name, int32_t library,
                                         const std::vector<Member>& members) {
  U8(5).I32(id).Lps(name);
  return Members(members).I32(library);
}

Stream& Stream::SystemClassWithMembersAndTypes(int32_t id, std::string_view name,
                                               const std::vector<Member>& members) {
  U8(4).I32(id).Lps(name);
  return Members(members);
}

// Borrows the member layout from the earlier object metadataId, so the values that follow must be
// in that object's member order.
Stream& Stream::ClassWithId(int32_t id, int32_t metadataId) {
  return U8(1).I32(id).I32(metadataId);
}
Stream& Stream::String(int32_t id, std::string_view text) {
  return U8(6).I32(id).Lps(text);
}
Stream& Stream::Ref(int32_t id) {
  return U8(9).I32(id);
}
Stream& Stream::Null() {
  return U8(10);
}

// The short form has one byte for the count, so 255 is the largest run it can hold; 256 takes the
// form with a four-byte count.
Stream& Stream::Nulls(int32_t count) {
  if (count < 256) return U8(13).U8(static_cast<uint8_t>(count));
  return U8(14).I32(count);
}

// Writes just the head of a one-dimensional array; the caller must follow it with elements that
// add up to length, where a run of nulls counts as many.
Stream& Stream::ClassArray(int32_t id, int32_t length, std::string_view className,
                           int32_t library) {
  return U8(7).I32(id).U8(0).I32(1).I32(length).U8(4).Lps(className).I32(library);
}

Stream& Stream::DoubleArray(int32_t id, const std::vector<double>& values) {
  U8(15).I32(id).I32(static_cast<int32_t>(values.size())).U8(6);
  for (double v : values) F64(v);
  return *this;
}

Stream& Stream::End() {
  return U8(11);
}

// ----------------------------------------------------------------------------------------------

namespace {

// A size of 0 marks a type without a fixed length. Throwing here prevents such a value from being
// copied as no bytes, which would shift everything after it.
size_t RawSize(PrimitiveType type) {
  const size_t size = FixedSize(type);
  if (size == 0) throw std::invalid_argument("Relay handles fixed-size primitives only");
  return size;
}

// Holds references to the input and the options and collects output in one Stream, so it is good
// for a single Run while both arguments are alive. Relay uses it just that way.
class Relayer {
 public:
  Relayer(const Bytes& in, const Relayout& how)
      : in_(in), how_(how), doc_(nrbf::Parse(in, "relay")) {}

  Bytes Run() {
    // Records written inside another record's values come out when their owner is written, so they
    // must stay out of the top-level order.
    std::vector<bool> nested(doc_.records.size());
    for (const Value& v : doc_.values) {
      if (v.kind == ValueKind::kRecord) nested[v.record] = true;
    }
    if (how_.nestObjects) {
      std::unordered_map<int32_t, int> uses;
      for (const Value& v : doc_.values) {
        if (v.kind == ValueKind::kReference) ++uses[v.id];
      }
      for (const auto& [id, count] : uses) {
        const uint32_t index = doc_.IndexOf(id);
        // An object can move to the place of its reference only if that is the sole one, or it
        // would be written twice under the same id. The root stays at top level, and strings are
        // left to the string options.
        if (count == 1 && id != doc_.rootId && doc_.records[index].kind != RecordKind::kString) {
          nestable_.insert(index);
        }
      }
    }
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < doc_.records.size(); ++i) {
      if (!nested[i] && !nestable_.contains(i)) order.push_back(i);
    }
    // Turning the order round makes references point forward where they pointed back, and the
    // other way about.
    if (how_.reverseRecords) std::reverse(order.begin(), order.end());
    out_.Header(doc_.rootId);
    if (!how_.librariesLate) {
      // The libraries are sorted by id so that the output does not depend on the iteration order
      // of the source container.
      std::map<int32_t, std::string_view> sorted(doc_.libraries.begin(), doc_.libraries.end());
      for (const auto& [id, name] : sorted) NeedLibrary(id);
    }
    for (uint32_t index : order) EmitRecord(index);
    // Strings replaced by references while the objects were written are put here, after the
    // top-level records, so those references all point forward.
    for (size_t i = 0; i < hoisted_.size(); ++i) {
      const Record& r = doc_.records[hoisted_[i]];
      out_.String(r.id, r.text);
    }
    out_.End();
    return out_.bytes();
  }

 private:
  void NeedLibrary(int32_t id) {
    // Id 0 stands for no library. The insert succeeds once per id, so a library is written before
    // its first use and not repeated.
    if (id == 0 || !librariesDone_.insert(id).second) return;
    const std::string_view name = doc_.libraries.at(id);
    out_.Library(id, how_.libraryName.empty() ? name : std::string_view(how_.libraryName));
  }

  // The same permutation is applied to the member descriptions and to the values. With three
  // members reversed it is 2, 1, 0 for both, which keeps each value under its own name.
  std::vector<size_t> Order(size_t n) const {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = how_.reverseMembers ? n - 1 - i : i;
    return order;
  }

  void EmitRecord(uint32_t index) {
    const Record& r = doc_.records[index];
    switch (r.kind) {
      case RecordKind::kClass: {
        const nrbf::ClassInfo& info = doc_.InfoOf(r);
        // Output can only be appended, so the libraries this record names must be written before
        // its first byte.
        NeedLibrary(info.libraryId);
        for (const nrbf::MemberType& t : info.memberTypes) {
          if (t.binaryType == BinaryType::kClass) NeedLibrary(t.libraryId);
        }
        const std::vector<size_t> order = Order(info.memberNames.size());
        // The first object of a class carries the full description, and later ones refer to it by
        // that object's id. The entry is made before the values are written, because a nested
        // object of the same class may follow among them.
        auto first = firstOfInfo_.find(r.classInfo);
        if (first != firstOfInfo_.end()) {
          out_.ClassWithId(r.id, first->second);
        } else {
          firstOfInfo_.emplace(r.classInfo, r.id);
          std::vector<Stream::Member> members;
          for (size_t i : order) {
            const nrbf::MemberType& t = info.memberTypes[i];
            Stream::Member m{std::string(info.memberNames[i]), t.binaryType, t.primitive,
                             std::string(t.className), t.libraryId};
            // Changes only the declared type; EmitValue adds the matching tag in front of each
            // such value. One without the other would make the stream unreadable.
            if (how_.primitivesAsObjects && t.binaryType == BinaryType::kPrimitive) {
              m.type = BinaryType::kObject;
            }
            members.push_back(m);
          }
          if (info.libraryId != 0) {
            out_.ClassWithMembersAndTypes(r.id, info.name, info.libraryId, members);
          } else {
            out_.SystemClassWithMembersAndTypes(r.id, info.name, members);
          }
        }
        std::span<const Value> values = doc_.ValuesOf(r);
        for (size_t i : order) EmitValue(values[i], info.memberTypes[i]);
        break;
      }
      case RecordKind::kObjectArray: {
        if (r.recordType != RecordType::kBinaryArray || r.rank != 1) {
          throw std::invalid_argument("Relay handles one-dimensional BinaryArrays only");
        }
        NeedLibrary(r.element.libraryId);
        out_.U8(7).I32(r.id).U8(static_cast<uint8_t>(r.arrayType)).I32(1);
        out_.I32(static_cast<int32_t>(r.length)).U8(static_cast<uint8_t>(r.element.binaryType));
        if (r.element.binaryType == BinaryType::kClass) {
          out_.Lps(r.element.className).I32(r.element.libraryId);
        } else if (r.element.binaryType == BinaryType::kSystemClass) {
          out_.Lps(r.element.className);
        }
        nrbf::MemberType object;
        for (const Value& v : doc_.ValuesOf(r)) {
          if (v.kind == ValueKind::kNullRun) {
            // The same run in two spellings: three nulls are either three single null records or
            // one record with the count 3.
            if (how_.singleNulls) {
              for (uint32_t i = 0; i < v.count; ++i) out_.Null();
            } else {
              out_.Nulls(static_cast<int32_t>(v.count));
            }
          } else {
            EmitValue(v, object);
          }
        }
        break;
      }
      case RecordKind::kPrimitiveArray:
        out_.U8(15).I32(r.id).I32(static_cast<int32_t>(r.length));
        out_.U8(static_cast<uint8_t>(r.element.primitive));
        // The elements are copied byte for byte from the input, so no value passes through a
        // conversion.
        for (uint32_t i = r.dataBegin; i < r.dataEnd; ++i) out_.U8(in_[i]);
        break;
      case RecordKind::kString:
        out_.String(r.id, r.text);
        break;
    }
  }

  void Raw(size_t offset, size_t size) {
    for (size_t i = 0; i < size; ++i) out_.U8(in_[offset + i]);
  }

  void EmitValue(const Value& v, const nrbf::MemberType& type) {
    if (type.binaryType == BinaryType::kPrimitive) {
      // A declared primitive is bare bytes, as its type is known from the class. Once the member
      // is declared as an object, the value needs a record byte and its type code in front.
      if (how_.primitivesAsObjects) out_.U8(8).U8(static_cast<uint8_t>(v.primitive));
      Raw(v.offset, RawSize(v.primitive));
      return;
    }
    switch (v.kind) {
      case ValueKind::kNull:
        out_.Null();
        return;
      case ValueKind::kReference: {
        const Record* target = doc_.Find(v.id);
        // This is the object's only reference, so the whole record is written here in its place.
        if (nestable_.contains(doc_.IndexOf(v.id))) {
          EmitRecord(doc_.IndexOf(v.id));
        } else if (how_.emptyStringsAsNull && target->kind == RecordKind::kString &&
                   target->text.empty()) {
          out_.Null();
        } else {
          out_.Ref(v.id);
        }
        return;
      }
      case ValueKind::kRecord: {
        const Record& target = doc_.records[v.record];
        if (target.kind != RecordKind::kString) {
          EmitRecord(v.record);
        } else if (how_.emptyStringsAsNull && target.text.empty()) {
          out_.Null();
        } else if (how_.stringsAsRecords) {
          // The string's position is taken by a reference now; Run writes the string itself after
          // the other records.
          hoisted_.push_back(v.record);
          out_.Ref(target.id);
        } else {
          out_.String(target.id, target.text);
        }
        return;
      }
      case ValueKind::kPrimitive:
        out_.U8(8).U8(static_cast<uint8_t>(v.primitive));
        // For a primitive in an object slot the offset points at its record byte, so the value
        // starts two bytes on, after that byte and the type code.
        Raw(v.offset + 2, RawSize(v.primitive));
        return;
      case ValueKind::kNullRun:
        // EmitRecord handles runs while it walks an array, so one that arrives here stands where a
        // single value belongs.
        throw std::invalid_argument("null run outside an array");
    }
  }

  const Bytes& in_;
  const Relayout& how_;
  Document doc_;
  Stream out_;
  std::unordered_set<int32_t> librariesDone_;
  // Maps a class description in the document to the id of the first object written with it.
  std::unordered_map<uint32_t, int32_t> firstOfInfo_;
  std::vector<uint32_t> hoisted_;
  std::unordered_set<uint32_t> nestable_;
};

}  // namespace

Bytes Relay(const Bytes& stream, const Relayout& how) {
  return Relayer(stream, how).Run();
}

// For a member declared as a primitive the result is the position of its raw bytes in the parsed
// stream, which is what PutI32 and GetI32 need. An unknown name throws, so a renamed member cannot
// lead to patching some other place.
size_t MemberOffset(const Document& doc, const Record& record, std::string_view member) {
  const nrbf::ClassInfo& info = doc.InfoOf(record);
  for (size_t i = 0; i < info.memberNames.size(); ++i) {
    if (info.memberNames[i] == member) return doc.ValuesOf(record)[i].offset;
  }
  throw std::invalid_argument("no member " + std::string(member));
}

// Matches the exact class name and keeps the order of the document. The pointers lead into
// doc.records and are valid while the document lives unchanged.
std::vector<const Record*> RecordsOf(const Document& doc, std::string_view name) {
  std::vector<const Record*> found;
  for (const Record& r : doc.records) {
    if (r.kind == RecordKind::kClass && doc.InfoOf(r).name == name) found.push_back(&r);
  }
  return found;
}

// Finds how much of the stream is needed to read a record with everything reachable from it. If
// the record ends at 120 and something it refers to ends at 400, the answer is 400. The set of
// seen records makes shared objects count once and stops the walk on cycles.
size_t EndOfRecords(const nrbf::Document& doc, const nrbf::Record& record) {
  size_t end = 0;
  std::unordered_set<const nrbf::Record*> seen{&record};
  std::vector<const nrbf::Record*> work{&record};
  while (!work.empty()) {
    const nrbf::Record* r = work.back();
    work.pop_back();
    end = std::max<size_t>(end, r->end);
    for (const nrbf::Value& v : doc.ValuesOf(*r)) {
      // Nested records and references both lead onward; plain values, nulls and references that
      // find nothing give a null pointer and are passed over.
      const nrbf::Record* next = v.kind == nrbf::ValueKind::kRecord      ? &doc.records[v.record]
                                 : v.kind == nrbf::ValueKind::kReference ? doc.Find(v.id)
                                                                         : nullptr;
      if (next != nullptr && seen.insert(next).second) work.push_back(next);
    }
  }
  return end;
}

// Overwrites four bytes without changing the length, so other offsets into the stream stay right.
// A position past the end throws, as at() checks each byte.
void PutI32(Bytes& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  }
}

int32_t GetI32(const Bytes& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return static_cast<int32_t>(v);
}

// ----------------------------------------------------------------------------------------------

bool PeerAvailable() {
#if defined(PIPSIM_MONO) && defined(PIPSIM_NRBF_PEER)
  return std::filesystem::exists(PIPSIM_NRBF_PEER);
#else
  return false;
#endif
}

// Returns the raw status from std::system, so 0 means success and another value is not the plain
// exit code; -1 is also the answer when the peer was not built. The peer's error output is caught
// in a scratch folder that goes away on return.
int RunPeer(const std::vector<std::string>& arguments, std::string& errors) {
#if defined(PIPSIM_MONO) && defined(PIPSIM_NRBF_PEER)
  ScopedFolder scratch;
  const std::filesystem::path log = scratch.path() / "stderr.txt";
  // Single quotes keep the shell from interpreting an argument. A quote inside it closes the text,
  // adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quote(PIPSIM_MONO) + " " + quote(PIPSIM_NRBF_PEER);
  for (const std::string& a : arguments) command += " " + quote(a);
  command += " 2> " + quote(log.string());
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  errors = text.str();
  return status;
#else
  (void)arguments;
  errors = "the peer was not built";
  return -1;
#endif
}

Bytes ReadBytes(const std::filesystem::path& file) {
  return ReadWholeFile(file);
}

// Replaces the file directly, without the store's atomic steps or its checks, which is how tests
// plant damaged contents. Empty input leaves an empty file.
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace pipsim::testing
