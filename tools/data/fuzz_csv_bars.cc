// libFuzzer entry: the CSV reader takes any bytes and must give bars or an ImportError, never a
// crash, a hang or undefined behaviour. The first byte picks the options.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/data/csv_bars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pipsim::CsvReadOptions options;
  if (size > 0) {
    options.lenient = (data[0] & 1) != 0;
    options.digits = data[0] >> 5;
    options.utcOffsetHours = static_cast<double>((data[0] >> 1) & 15) - 7.5;
    ++data;
    --size;
  }
  try {
    pipsim::ReadCsvBars(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv",
                        options);
  } catch (const pipsim::ImportError&) {
  }
  return 0;
}
