// Decodes a price-history resource: a plain sequence of 32-byte big-endian records (six float32
// columns, then a float64 time stamp), oldest bar first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "market/price_bar.h"

namespace pipsim {

// A resource is missing, unreadable or unusable; the message names it and is fit for the player.
class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataLoader {
 public:
  static constexpr size_t kRecordSize = 32;

  // Reads the named resource ("Data/alldata/float_EURUSD_minute_0060.bin") from the first resource
  // folder that has it. Throws ResourceError when no folder has it or it cannot be read. A trailing
  // partial record is dropped with a warning in the log.
  static PriceHistory ReadUncompressedBinary(const std::string& fullPath);

  // Refuses bars no market could print (a price that is not a positive finite number, a high
  // below the low, a spread, volume or time that is not finite): ResourceError naming the
  // resource and the first such bar. Every resource read is checked.
  static void CheckBars(const PriceHistory& bars, const std::string& name);

  // Decodes records from bytes; `name` is used for the warning about a partial record.
  static PriceHistory Decode(std::span<const uint8_t> bytes, const std::string& name);
  // The inverse: 32-byte big-endian records (columns 0..5 narrowed to float32).
  static std::vector<uint8_t> Encode(const PriceHistory& bars);

  // Folders searched for resources, in order: the player's data folder (imported history) first,
  // then the installed resources.
  static void SetResourceDirectories(std::vector<std::filesystem::path> folders);
  static const std::vector<std::filesystem::path>& ResourceDirectories();
  // The file a resource name resolves to, or an empty path when no folder has it.
  static std::filesystem::path Locate(const std::string& fullPath);
};

}  // namespace pipsim
