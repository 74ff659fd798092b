// libFuzzer target for the save-file reader. Any input must either read as accounts (or
// auto-traders) or be refused with a SaveFileError; anything else (another exception, a crash, a
// sanitizer report, a leak) is a finding. What is read must also write and read back to the same
// bytes, so the reader never accepts something the writer cannot reproduce. Salvage, which reads
// what it can of a damaged file, must never throw, and whatever it recovers must be a list the
// writer can write and the strict reader accept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "persistence/save_file_error.h"
#include "persistence/save_graph.h"

namespace {

template <class Decode, class Encode>
void Check(std::span<const uint8_t> input, Decode decode, Encode encode) {
  try {
    auto graph = decode(input);
    const std::vector<uint8_t> once = encode(graph);
    const std::vector<uint8_t> twice = encode(decode(once));
    if (once != twice) {
      std::fprintf(stderr, "a graph read from the input does not write back the same way\n");
      std::abort();
    }
  } catch (const pipsim::SaveFileError&) {
    // Refused, as it should be.
  }
}

template <class Salvage, class Encode, class Decode>
void CheckSalvage(std::span<const uint8_t> input, Salvage salvage, Encode encode, Decode decode) {
  auto recovered = salvage(input);
  try {
    decode(encode(recovered));
  } catch (const pipsim::SaveFileError& e) {
    std::fprintf(stderr, "salvage recovered what the reader refuses: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  Check(
      input,
      [](std::span<const uint8_t> b) { return pipsim::DecodeSavedUsers(b, "savedUsers.gd"); },
      [](const pipsim::SavedUserList& g) { return pipsim::EncodeSavedUsers(g); });
  Check(
      input,
      [](std::span<const uint8_t> b) {
        return pipsim::DecodeAutoTraders(b, "savedAutoTraders.gd");
      },
      [](const pipsim::SavedAutoTraderList& g) { return pipsim::EncodeAutoTraders(g); });
  CheckSalvage(
      input,
      [](std::span<const uint8_t> b) {
        return pipsim::SalvageSavedUsers(b, "savedUsers.gd").users;
      },
      [](const pipsim::SavedUserList& g) { return pipsim::EncodeSavedUsers(g); },
      [](std::span<const uint8_t> b) { return pipsim::DecodeSavedUsers(b, "savedUsers.gd"); });
  CheckSalvage(
      input,
      [](std::span<const uint8_t> b) {
        return pipsim::SalvageAutoTraders(b, "savedAutoTraders.gd").autoTraders;
      },
      [](const pipsim::SavedAutoTraderList& g) { return pipsim::EncodeAutoTraders(g); },
      [](std::span<const uint8_t> b) {
        return pipsim::DecodeAutoTraders(b, "savedAutoTraders.gd");
      });
  return 0;
}
