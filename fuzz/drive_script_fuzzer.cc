// libFuzzer entry: the driver's script parser takes any bytes and gives commands, or errors that
// name their line, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/drive/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pipsim::drive::Script script =
      pipsim::drive::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& error : script.errors) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // every error names its line
  }
  for (const auto& command : script.commands) {
    if (command.line < 1) __builtin_trap();
  }
  return 0;
}
