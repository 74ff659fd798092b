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

  // No market has a longer history than this, in any timeframe.
  static constexpr int kMaxYears = 200;

  // Reads the named resource ("Data/alldata/float_EURUSD_minute_0060.bin") from the first resource
  // folder that has it, once, straight into the bars. Throws ResourceError, in words, when no
  // folder has it, it cannot be read (and why), it is longer than kMaxYears of its timeframe
  // (checked before reading), memory runs out, or a bar is unsound (CheckBars). A trailing
  // partial record is dropped with a warning in the log.
  static PriceHistory ReadUncompressedBinary(const std::string& fullPath);
  // The same, and fills `closes` (when given) with every bar's close as the bars are read, while
  // they are still in cache: taking them afterwards reads the whole history from memory again.
  // After an error `closes` holds whatever was read before it.
  static PriceHistory ReadUncompressedBinary(const std::string& fullPath, Series* closes);

  // Refuses bars no market could print (bar::Unsound): ResourceError naming the resource, the
  // first such bar and what is wrong with it. Every resource read is checked.
  static void CheckBars(const PriceHistory& bars, const std::string& name);

  // Decodes records from bytes; `name` is used for the warning about a partial record.
  static PriceHistory Decode(std::span<const uint8_t> bytes, const std::string& name);
  // Appends the whole records of `bytes` to `bars`.
  static void DecodeInto(std::span<const uint8_t> bytes, PriceHistory& bars);

  // The bar length a resource name gives ("..._minute_0060.bin": 60); the finest timeframe's for
  // a name of no timeframe.
  static int MinutesPerBarOf(const std::string& fullPath);
  // The most bars kMaxYears of `minutesPerBar` bars can be.
  static size_t MaxBars(int minutesPerBar);
  // The inverse: 32-byte big-endian records (columns 0..5 narrowed to float32).
  static std::vector<uint8_t> Encode(const PriceHistory& bars);

  // Folders searched for resources, in order: the player's data folder (imported history) first,
  // then the installed resources.
  static void SetResourceDirectories(std::vector<std::filesystem::path> folders);
  static const std::vector<std::filesystem::path>& ResourceDirectories();
  // The file a resource name resolves to: the first folder's where anything stands at that name
  // (so that a file there that cannot be read is reported, not skipped), or an empty path.
  static std::filesystem::path Locate(const std::string& fullPath);
};

}  // namespace pipsim
