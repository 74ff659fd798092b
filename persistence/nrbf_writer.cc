/*
 * Turns a graph of objects into one .NET BinaryFormatter byte stream, kept in memory until Finish
 * hands it over. A caller loops on Next, opens the object it gets under the given id with
 * BeginClass, BeginClassArray or DoubleArray, and writes its values; Reference queues what has not
 * been seen yet, so objects come out breadth first. One counter numbers objects, strings and
 * libraries, so the order of calls fixes the ids. Nulls in arrays are counted and written late,
 * which is why record-writing methods call FlushNulls first.
 */
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "persistence/nrbf.h"

namespace pipsim::nrbf {

static_assert(std::endian::native == std::endian::little,
              "the writer copies numbers as they lie in memory; the format is little-endian");

std::string QualifiedName(std::string_view name, std::string_view library) {
  std::string result(name);
  result += ", ";
  result += library;
  return result;
}

std::string ListTypeName(std::string_view element) {
  std::string name = "System.Collections.Generic.List`1[[";
  name += element;
  name += "]]";
  return name;
}

ClassShape ListShape(std::string_view element, TypeSpec items) {
  return ClassShape{ListTypeName(element),
                    {},
                    {"_items", "_size", "_version"},
                    {std::move(items), TypeSpec::Primitive(PrimitiveType::kInt32),
                     TypeSpec::Primitive(PrimitiveType::kInt32)}};
}

// Copies how a .NET list grows: nothing for an empty one, then 4, doubled until it fits. 5
// elements give 8, 9 give 16. Above 2^30 elements the next power is 2^31, which an int32 cannot
// hold, so it throws.
int32_t ListCapacity(size_t size) {
  if (size == 0) return 0;
  size_t capacity = 4;
  while (capacity < size) capacity *= 2;
  if (capacity > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("list too long for the save format");
  }
  return static_cast<int32_t>(capacity);
}

Writer::Writer(ObjectHandle root, const void* rootIdentity) {
  bool isNew = true;
  int32_t rootId = RequestId(rootIdentity, isNew);
  U8(static_cast<uint8_t>(RecordType::kSerializedStreamHeader));
  I32(rootId);
  I32(-1);  // no header objects
  I32(1);   // major version
  I32(0);   // minor version
  queue_.push_back({rootId, root});
}

// Entries stay in the vector and only the head moves, so Reference may append while the caller
// works through the queue.
bool Writer::Next(Pending& next) {
  if (queueHead_ == queue_.size()) return false;
  next = queue_[queueHead_++];
  return true;
}

// BinaryFormatter's counter: every request takes a number, even for an object that already has an
// id (which leaves a gap), except a repeat of the request just before.
int32_t Writer::RequestId(const void* identity, bool& isNew) {
  if (identity != nullptr && identity == previous_) {
    isNew = false;
    return previousId_;
  }
  if (counter_ == std::numeric_limits<int32_t>::max()) {
    throw std::length_error("too many objects for the save format");
  }
  // With the counter at 5, A gets 5 and B gets 6; asking for A again uses up 7 but returns 5. A
  // null identity is never looked up, so it gives a new id each time.
  int32_t candidate = counter_++;
  int32_t id = candidate;
  isNew = true;
  if (identity != nullptr) {
    auto [it, inserted] = ids_.try_emplace(identity, candidate);
    isNew = inserted;
    id = it->second;
  }
  previous_ = identity;
  previousId_ = id;
  return id;
}

// Must run before the record that names the library, since WriteTypeInfo and BeginClass look its
// id up with at(), which throws if it is absent. A system class has an empty library and needs
// none.
void Writer::NeedLibrary(const std::string& library) {
  if (library.empty() || libraries_.contains(library)) return;
  // The library takes a number from the same counter as the objects.
  bool isNew = true;
  int32_t id = RequestId(nullptr, isNew);
  libraries_.emplace(library, id);
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kBinaryLibrary));
  I32(id);
  Lps(library);
}

// One null takes 1 byte, a run of 2 to 255 takes 2, and 256 or more take 5.
void Writer::FlushNulls() {
  if (pendingNulls_ == 0) return;
  if (pendingNulls_ == 1) {
    U8(static_cast<uint8_t>(RecordType::kObjectNull));
  } else if (pendingNulls_ < 256) {
    U8(static_cast<uint8_t>(RecordType::kObjectNullMultiple256));
    U8(static_cast<uint8_t>(pendingNulls_));
  } else {
    U8(static_cast<uint8_t>(RecordType::kObjectNullMultiple));
    I32(pendingNulls_);
  }
  pendingNulls_ = 0;
}

void Writer::WriteTypeInfo(const TypeSpec& type) {
  switch (type.binaryType) {
    case BinaryType::kPrimitive:
    case BinaryType::kPrimitiveArray:
      U8(static_cast<uint8_t>(type.primitive));
      break;
    case BinaryType::kSystemClass:
      Lps(type.className);
      break;
    case BinaryType::kClass:
      Lps(type.className);
      I32(libraries_.at(type.library));
      break;
    default:
      break;
  }
}

// The first object of a class writes its full description; later ones, matched by shape address or
// name, give only their own id and that first one's. Shapes are kept by pointer and must outlive
// the writer. The caller then writes one value per member, in order, which nothing here checks.
void Writer::BeginClass(const ClassShape& shape, int32_t id) {
  // Libraries first: the object's own, then those of its members' types.
  NeedLibrary(shape.library);
  for (const TypeSpec& type : shape.memberTypes) {
    if (type.binaryType == BinaryType::kClass) NeedLibrary(type.library);
  }
  FlushNulls();
  for (const auto& [known, firstId] : metadata_) {
    if (known == &shape || known->name == shape.name) {
      U8(static_cast<uint8_t>(RecordType::kClassWithId));
      I32(id);
      I32(firstId);
      return;
    }
  }
  metadata_.emplace_back(&shape, id);
  const bool system = shape.library.empty();
  U8(static_cast<uint8_t>(system ? RecordType::kSystemClassWithMembersAndTypes
                                 : RecordType::kClassWithMembersAndTypes));
  I32(id);
  Lps(shape.name);
  I32(static_cast<int32_t>(shape.memberNames.size()));
  for (const std::string& name : shape.memberNames) Lps(name);
  for (const TypeSpec& type : shape.memberTypes) U8(static_cast<uint8_t>(type.binaryType));
  for (const TypeSpec& type : shape.memberTypes) WriteTypeInfo(type);
  if (!system) I32(libraries_.at(shape.library));
}

void Writer::Double(double value) {
  Raw(&value, sizeof value);
}
void Writer::Int32(int32_t value) {
  I32(value);
}
void Writer::Single(float value) {
  Raw(&value, sizeof value);
}
void Writer::Boolean(bool value) {
  U8(value ? 1 : 0);
}

void Writer::String(std::string_view text) {
  bool isNew = true;
  int32_t id = RequestId(nullptr, isNew);
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kBinaryObjectString));
  I32(id);
  Lps(text);
}

void Writer::SharedString(std::string_view text) {
  auto it = sharedStrings_.find(text);
  if (it == sharedStrings_.end()) {
    // Each text lives in its own heap string, so both the map's view of it and the address used as
    // its identity stay put when the store grows.
    sharedStringStore_.push_back(std::make_unique<std::string>(text));
    const std::string* stored = sharedStringStore_.back().get();
    it = sharedStrings_.emplace(std::string_view(*stored), stored).first;
  }
  bool isNew = true;
  int32_t id = RequestId(it->second, isNew);
  FlushNulls();
  if (isNew) {
    U8(static_cast<uint8_t>(RecordType::kBinaryObjectString));
    I32(id);
    Lps(text);
  } else {
    U8(static_cast<uint8_t>(RecordType::kMemberReference));
    I32(id);
  }
}

void Writer::Null() {
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kObjectNull));
}

// Held back so that a run of them becomes one record.
void Writer::NullItem() {
  ++pendingNulls_;
}

// Only a new identity queues the handle; a null identity queues it every time. The record itself
// follows later under the same id.
void Writer::Reference(ObjectHandle handle, const void* identity) {
  bool isNew = true;
  int32_t id = RequestId(identity, isNew);
  if (isNew) queue_.push_back({id, handle});
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kMemberReference));
  I32(id);
}

void Writer::BeginClassArray(int32_t id, const TypeSpec& element, int32_t length) {
  NeedLibrary(element.library);
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kBinaryArray));
  I32(id);
  U8(static_cast<uint8_t>(BinaryArrayType::kSingle));
  I32(1);  // rank
  I32(length);
  U8(static_cast<uint8_t>(element.binaryType));
  WriteTypeInfo(element);
}

void Writer::EndArray() {
  FlushNulls();
}

// `length` must be at least the number of values, or the subtraction below would wrap. The gap is
// filled with zero bytes, which read as 0.0: 5 values in a length of 8 write 40 bytes and then 24.
void Writer::DoubleArray(int32_t id, std::span<const double> values, int32_t length) {
  assert(values.size() <= static_cast<size_t>(length));
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kArraySinglePrimitive));
  I32(id);
  I32(length);
  U8(static_cast<uint8_t>(PrimitiveType::kDouble));
  Raw(values.data(), values.size_bytes());
  out_.resize(out_.size() + (static_cast<size_t>(length) - values.size()) * sizeof(double), 0);
}

// An object still queued would leave references to an id the stream lacks. The buffer is moved
// out, so this is the last call.
std::vector<uint8_t> Writer::Finish() {
  assert(queueHead_ == queue_.size());
  FlushNulls();
  U8(static_cast<uint8_t>(RecordType::kMessageEnd));
  return std::move(out_);
}

void Writer::I32(int32_t v) {
  Raw(&v, sizeof v);
}

void Writer::Raw(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

// LengthPrefixedString: the byte count in 7-bit groups, low group first, then UTF-8 bytes.
void Writer::Lps(std::string_view text) {
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("string too long for the save format");
  }
  auto length = static_cast<uint32_t>(text.size());
  // Bit 7 set means more groups follow. A length of 300 writes 0xAC (44 with the bit set), then
  // 0x02.
  while (length >= 0x80) {
    U8(static_cast<uint8_t>(length | 0x80));
    length >>= 7;
  }
  U8(static_cast<uint8_t>(length));
  Raw(text.data(), text.size());
}

}  // namespace pipsim::nrbf
