#include "market/data_loader.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "base/log.h"

namespace pipsim {
namespace {

std::vector<std::filesystem::path>& Folders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

float ReadFloatBE(const uint8_t* p) {
  uint32_t raw;
  std::memcpy(&raw, p, 4);
  raw = __builtin_bswap32(raw);
  float value;
  std::memcpy(&value, &raw, 4);
  return value;
}

double ReadDoubleBE(const uint8_t* p) {
  uint64_t raw;
  std::memcpy(&raw, p, 8);
  raw = __builtin_bswap64(raw);
  double value;
  std::memcpy(&value, &raw, 8);
  return value;
}

void WriteFloatBE(uint8_t* p, float value) {
  uint32_t raw;
  std::memcpy(&raw, &value, 4);
  raw = __builtin_bswap32(raw);
  std::memcpy(p, &raw, 4);
}

void WriteDoubleBE(uint8_t* p, double value) {
  uint64_t raw;
  std::memcpy(&raw, &value, 8);
  raw = __builtin_bswap64(raw);
  std::memcpy(p, &raw, 8);
}

}  // namespace

void DataLoader::SetResourceDirectories(std::vector<std::filesystem::path> folders) {
  Folders() = std::move(folders);
}

const std::vector<std::filesystem::path>& DataLoader::ResourceDirectories() {
  return Folders();
}

std::filesystem::path DataLoader::Locate(const std::string& fullPath) {
  for (const auto& folder : Folders()) {
    std::filesystem::path candidate = folder / fullPath;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

PriceHistory DataLoader::Decode(std::span<const uint8_t> bytes, const std::string& name) {
  const size_t whole = bytes.size() / kRecordSize;
  const size_t rest = bytes.size() % kRecordSize;
  if (rest != 0) {
    Log::Write("warning: " + name + " ends with a partial record of " + std::to_string(rest) +
               " bytes; it was ignored");
  }
  PriceHistory bars(whole);
  const uint8_t* p = bytes.data();
  for (size_t i = 0; i < whole; ++i, p += kRecordSize) {
    PriceBar& b = bars[i];
    for (int c = 0; c < 6; ++c) b[static_cast<size_t>(c)] = ReadFloatBE(p + 4 * c);
    b[bar::kTime] = ReadDoubleBE(p + 24);
  }
  return bars;
}

std::vector<uint8_t> DataLoader::Encode(const PriceHistory& bars) {
  std::vector<uint8_t> bytes(bars.size() * kRecordSize);
  uint8_t* p = bytes.data();
  for (const PriceBar& b : bars) {
    for (int c = 0; c < 6; ++c)
      WriteFloatBE(p + 4 * c, static_cast<float>(b[static_cast<size_t>(c)]));
    WriteDoubleBE(p + 24, b[bar::kTime]);
    p += kRecordSize;
  }
  return bytes;
}

PriceHistory DataLoader::ReadUncompressedBinary(const std::string& fullPath) {
  Log::Write("FULL PATH = " + fullPath);
  std::filesystem::path file = Locate(fullPath);
  if (file.empty()) {
    throw ResourceError("The price history " + fullPath +
                        " is missing. Reinstall pipsim or import the history again.");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ResourceError("The price history " + fullPath + " could not be opened.");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw ResourceError("The price history " + fullPath + " could not be read.");
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw ResourceError("The price history " + fullPath + " could not be read.");
  }
  Log::Write("loaded resource " + file.string() + " (" + std::to_string(bytes.size()) + " bytes)");
  PriceHistory bars = Decode(bytes, fullPath);
  CheckBars(bars, fullPath);
  return bars;
}

void DataLoader::CheckBars(const PriceHistory& bars, const std::string& name) {
  auto price = [](double v) { return std::isfinite(v) && v > 0; };
  for (size_t i = 0; i < bars.size(); ++i) {
    const PriceBar& b = bars[i];
    const bool sound = price(b[bar::kOpen]) && price(b[bar::kHigh]) && price(b[bar::kLow]) &&
                       price(b[bar::kClose]) && b[bar::kHigh] >= b[bar::kLow] &&
                       std::isfinite(b[bar::kSpread]) && std::isfinite(b[bar::kVolume]) &&
                       std::isfinite(b[bar::kTime]);
    if (!sound) {
      throw ResourceError("The price history " + name + " is damaged: bar " + std::to_string(i) +
                          " is not a possible price. Import the history again or reinstall "
                          "pipsim.");
    }
  }
}

}  // namespace pipsim
