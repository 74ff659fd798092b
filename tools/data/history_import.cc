/*
 * Carries one import from a request to replaced resource files. ImportHistory checks the request
 * and parses every CSV file with the options from ReadOptionsFor; CombineSources then resamples
 * and merges the parsed sources per timeframe, and WriteCombinedHistory encodes, checks and swaps
 * in the result. The stages share no state beyond the values handed along, and one timeframe index
 * t ties together the lengths, bars, notes and resource names. File and resource errors caught on
 * the way are rethrown as ImportError, so the message says whether anything was written.
 */
#include "tools/data/history_import.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "base/atomic_file.h"
#include "base/file_set.h"
#include "base/folder_lock.h"
#include "market/data_holder.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "tools/data/resample.h"
#include "base/utc_time.h"

namespace pipsim {
namespace {

std::string TimeFrameLabel(size_t t) {
  return TradeConstants::timeFramePrefixes[t];
}

std::string SourceName(const CsvBars& source) {
  return source.fileName + " (" + std::to_string(source.barMinutes) + "-minute bars)";
}

}  // namespace

// The index must be a valid instrument: a negative one becomes huge in the cast, and at() throws
// std::out_of_range. Because digits is optional, an explicit 0 still overrides the profile's
// value.
CsvReadOptions ReadOptionsFor(int instrumentIndex, double utcOffsetHours, bool lenient,
                              std::optional<int> digits) {
  const InstrumentProfile& profile = InstrumentProfiles().at(static_cast<size_t>(instrumentIndex));
  CsvReadOptions options;
  options.utcOffsetHours = utcOffsetHours;
  options.lenient = lenient;
  options.digits = digits.value_or(profile.digits);
  options.defaultSpread = profile.typicalSpread;
  return options;
}

CombinedHistory CombineSources(int instrumentIndex, const std::vector<CsvBars>& sources) {
  CombinedHistory combined;
  combined.instrumentIndex = instrumentIndex;
  // 0 means no source seen yet. The value is used only in the note for a timeframe that cannot be
  // built.
  int finest = 0;
  for (const CsvBars& s : sources) {
    if (finest == 0 || s.barMinutes < finest) finest = s.barMinutes;
  }
  for (size_t t = 0; t < kTimeFrameCount; ++t) {
    const int minutes = kTimeFrameMinutes[t];
    // The sources that can build this timeframe, finest first (ties: command-line order).
    std::vector<size_t> eligible;
    for (size_t s = 0; s < sources.size(); ++s) {
      // The test for a positive length comes first because the remainder below would otherwise
      // divide by zero. For example, 45-minute bars cannot build 60 minutes (remainder 15) but can
      // build 1440 (32 bars each).
      if (sources[s].barMinutes > 0 && sources[s].barMinutes <= minutes &&
          minutes % sources[s].barMinutes == 0 && !sources[s].bars.empty()) {
        eligible.push_back(s);
      }
    }
    // The order decides ownership: whoever comes earlier claims its span first. Only indices are
    // sorted, so `sources` stays untouched for the next timeframe.
    std::stable_sort(eligible.begin(), eligible.end(), [&](size_t x, size_t y) {
      return sources[x].barMinutes < sources[y].barMinutes;
    });
    if (eligible.empty()) {
      combined.notes[t] = TimeFrameLabel(t) + ": not written, no source has bars of " +
                          std::to_string(minutes) +
                          " minutes or a length dividing it (the finest "
                          "has " +
                          std::to_string(finest) + "-minute bars)";
      continue;
    }
    // Each source claims the buckets from its first bar's to its last bar's, minus what finer
    // sources claimed already.
    std::map<int64_t, PriceBar> buckets;
    // Spans are inclusive at both ends. If a 15-minute source spans 10:00 to 14:00 in hourly
    // buckets and a 60-minute source spans 08:00 to 16:00, the second adds only 08:00, 09:00,
    // 15:00 and 16:00. A gap inside the finer span stays a gap.
    std::vector<std::pair<int64_t, int64_t>> claimed;
    std::string used;
    for (size_t s : eligible) {
      const PriceHistory resampled = ResampleBars(sources[s].bars, minutes);
      if (resampled.empty()) continue;
      const int64_t first = static_cast<int64_t>(resampled.front()[bar::kTime]);
      const int64_t last = static_cast<int64_t>(resampled.back()[bar::kTime]);
      size_t taken = 0;
      for (const PriceBar& b : resampled) {
        const int64_t time = static_cast<int64_t>(b[bar::kTime]);
        const bool owned = std::any_of(claimed.begin(), claimed.end(), [&](const auto& span) {
          return time >= span.first && time <= span.second;
        });
        if (owned) continue;
        buckets.emplace(time, b);
        ++taken;
      }
      // Added only after the loop over this source's bars; added earlier, the source would find
      // its own buckets already owned and contribute nothing.
      claimed.emplace_back(first, last);
      if (taken > 0) {
        if (!used.empty()) used += " and ";
        used += SourceName(sources[s]);
        // The finest source is named without a count; later ones state how many buckets they
        // filled in.
        if (s != eligible.front()) used += " for " + std::to_string(taken) + " bars";
      }
    }
    PriceHistory bars;
    bars.reserve(buckets.size());
    for (const auto& [time, b] : buckets) bars.push_back(b);
    const int startIndex = DataHolder::StartIndexFor(minutes);
    // The bar at startIndex itself must exist, so a count equal to startIndex is still too few:
    // with a start index of 100, 100 bars end at index 99 and 101 are needed. Passing this test
    // also means front() and back() below have a bar to read.
    if (static_cast<int>(bars.size()) <= startIndex) {
      combined.notes[t] = TimeFrameLabel(t) + ": not written, " + std::to_string(bars.size()) +
                          " bars from " + used + " are too few (the app starts a replay at bar " +
                          std::to_string(startIndex) + ")";
      continue;
    }
    combined.notes[t] = TimeFrameLabel(t) + ": " + std::to_string(bars.size()) + " bars, " +
                        FormatUtc(static_cast<int64_t>(bars.front()[bar::kTime])) + " to " +
                        FormatUtc(static_cast<int64_t>(bars.back()[bar::kTime])) + ", from " + used;
    combined.timeFrames[t] = std::move(bars);
  }
  const bool any = std::any_of(combined.timeFrames.begin(), combined.timeFrames.end(),
                               [](const auto& tf) { return tf.has_value(); });
  // One buildable timeframe is enough to go on. With none, the error carries every timeframe's
  // note on its own line, since the caller gets no CombinedHistory to read them from.
  if (!any) {
    std::string why;
    for (const std::string& note : combined.notes) why += "\n  " + note;
    throw ImportError("nothing to import for " +
                      TradeConstants::availableInstruments[static_cast<size_t>(instrumentIndex)] +
                      ":" + why);
  }
  return combined;
}

// All files are encoded and checked in memory before the folder is created or locked, so a
// rejected timeframe stops the whole import with the disk untouched. Timeframes without bars are
// skipped and their existing files left alone.
std::vector<std::filesystem::path> WriteCombinedHistory(const std::filesystem::path& dataFolder,
                                                        const CombinedHistory& history,
                                                        std::vector<std::string>* report) {
  std::vector<FileReplacement> files;
  for (size_t t = 0; t < kTimeFrameCount; ++t) {
    if (!history.timeFrames[t]) continue;
    FileReplacement file;
    file.file =
        dataFolder / TradeConstants::ResourceName(history.instrumentIndex, static_cast<int>(t));
    file.bytes = DataLoader::Encode(*history.timeFrames[t]);
    // What the app will read back, float32 columns and all, must pass the app's check.
    try {
      DataLoader::CheckBars(DataLoader::Decode(file.bytes, ""), file.file.filename().string());
    } catch (const ResourceError& e) {
      throw ImportError(std::string("nothing was written: ") + e.what());
    }
    files.push_back(std::move(file));
  }
  // One writer at a time: the app holds the folder while it runs.
  std::string why;
  std::error_code ec;
  // Made before locking, so that a first import has a folder to lock. The error code is tested
  // rather than the return value, which is also false when the folder already exists.
  std::filesystem::create_directories(dataFolder / "Data/alldata", ec);
  if (ec) {
    throw ImportError("nothing was written: the folder " + (dataFolder / "Data/alldata").string() +
                      " cannot be made: " + ec.message());
  }
  // Held until the function returns or throws, so settling the earlier import and replacing the
  // files both happen under the same lock.
  const std::unique_ptr<FolderLock> lock = FolderLock::TryAcquire(dataFolder, &why);
  if (!lock) throw ImportError("nothing was written: " + why);
  try {
    // An earlier import that was cut short is settled first (finished, or undone).
    for (std::string& line : FinishInterruptedReplace(dataFolder)) {
      if (report) report->push_back(std::move(line));
    }
  } catch (const FileError& e) {
    throw ImportError(std::string("nothing was written: an earlier import could not be settled: ") +
                      e.what());
  }
  try {
    ReplaceFilesTogether(dataFolder, files);
  } catch (const ReplaceError& e) {
    if (e.nothingChanged) {
      throw ImportError(std::string("nothing was written: ") + e.what());
    }
    // The false marks an error after which some files may already be new, so the text does not
    // claim that nothing was written.
    throw ImportError(e.what(), false);
  }
  std::vector<std::filesystem::path> written;
  for (const FileReplacement& f : files) written.push_back(f.file);
  return written;
}

// Lines are appended as the work proceeds, so when a later step throws, the caller still holds
// what was reported about the files read before it.
void ImportHistory(const ImportRequest& request, std::vector<std::string>& report) {
  const std::optional<int> instrument = InstrumentIndexOf(request.symbol);
  if (!instrument) {
    throw ImportError("unknown instrument '" + request.symbol + "'; the app has " +
                      InstrumentCodeList());
  }
  if (request.files.empty()) throw ImportError("no CSV files given");
  if (request.digits && (*request.digits < 0 || *request.digits > 10)) {
    throw ImportError("the digits of a point must be between 0 and 10");
  }
  if (request.dataFolder.empty()) {
    throw ImportError("no data folder: set HOME or XDG_DATA_HOME, or give --out FOLDER");
  }
  const CsvReadOptions options =
      ReadOptionsFor(*instrument, request.utcOffsetHours, request.lenient, request.digits);
  std::vector<CsvBars> sources;
  for (const std::filesystem::path& file : request.files) {
    std::vector<uint8_t> bytes;
    try {
      bytes = ReadWholeFile(file);
    } catch (const FileError& e) {
      throw ImportError(e.what());
    }
    // A view into `bytes`, valid only for this pass of the loop.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    CsvBars source = ReadCsvBars(text, file.string(), options);
    std::string line = file.string() + ": " + std::to_string(source.bars.size()) + " bars of " +
                       std::to_string(source.barMinutes) + " minutes, " +
                       FormatUtc(static_cast<int64_t>(source.bars.front()[bar::kTime])) + " to " +
                       FormatUtc(static_cast<int64_t>(source.bars.back()[bar::kTime])) + " (" +
                       source.layout + ")";
    report.push_back(line);
    if (source.skippedLines > 0) {
      report.push_back("  skipped " + std::to_string(source.skippedLines) +
                       " bad lines; the first: " + source.firstSkipped);
    }
    sources.push_back(std::move(source));
  }
  const CombinedHistory combined = CombineSources(*instrument, sources);
  for (size_t t = 0; t < kTimeFrameCount; ++t) {
    std::string note = combined.notes[t];
    // Worked out before writing, from what is on disk now. If the existence check itself fails,
    // exists() returns false and the note names the built-in history.
    if (!combined.timeFrames[t]) {
      const std::filesystem::path existing =
          request.dataFolder / TradeConstants::ResourceName(*instrument, static_cast<int>(t));
      std::error_code error;
      note += std::filesystem::exists(existing, error)
                  ? "; the app keeps using " + existing.string() + " from an earlier import"
                  : "; the app keeps using its built-in history";
    }
    report.push_back(note);
  }
  // Lines about a settled earlier import enter `report` during the call, ahead of the "wrote"
  // lines added here.
  for (const std::filesystem::path& file :
       WriteCombinedHistory(request.dataFolder, combined, &report)) {
    report.push_back("wrote " + file.string());
  }
}

// A variable set to an empty string counts as unset, so an empty XDG_DATA_HOME falls through to
// HOME. ImportHistory rejects the empty path returned when both fail.
std::filesystem::path DefaultDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / "pipsim" / "pipsim";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "pipsim" / "pipsim";
  }
  return {};
}

}  // namespace pipsim
