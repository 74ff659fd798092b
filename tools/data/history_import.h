// Turns real bars from CSV files into the app's price-history resources for one instrument, in
// the player's data folder, where the app looks before its built-in history.
//
// Several files may be combined. A source of bars of length L can build every timeframe whose
// length is a multiple of L (a 15-minute file builds all five; a 4-hour file builds 4 hours and
// 1 day). Each timeframe takes, at every time, the finest source that covers that time: a finer
// source owns the whole span from the bucket of its first bar to the bucket of its last, and
// coarser sources fill in before and after it. A timeframe finer than every source is not written
// (the app keeps the file it already has: an earlier import in the data folder, or the built-in
// one), and neither is a timeframe with too few bars for the app to start a replay.
//
// Everything is read and checked before anything is written; the timeframes are then replaced
// all or nothing (base/file_set.h): every new file is written first, then swapped in under a
// journal, so that a full disk changes nothing and a crash is settled by the next run of the
// importer or the app. The import takes the data folder's lock, so it never writes while the app
// runs on that folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "market/price_bar.h"
#include "tools/data/csv_bars.h"
#include "tools/data/instrument_profiles.h"

namespace pipsim {

struct ImportRequest {
  std::string symbol;  // "EURUSD", any letter case
  std::vector<std::filesystem::path> files;
  std::filesystem::path dataFolder;  // files go to dataFolder/Data/alldata/
  double utcOffsetHours = 0;
  bool lenient = false;
  std::optional<int> digits;  // points of spread columns; default per instrument
};

struct CombinedHistory {
  int instrumentIndex = 0;
  std::array<std::optional<PriceHistory>, kTimeFrameCount> timeFrames;
  // One line per timeframe: what built it, or why it is not written.
  std::array<std::string, kTimeFrameCount> notes;
};

// Options for reading the files of one instrument: its spread point and typical spread.
CsvReadOptions ReadOptionsFor(int instrumentIndex, double utcOffsetHours, bool lenient,
                              std::optional<int> digits);

// Builds the timeframes from parsed sources (in command-line order). Throws ImportError when
// no timeframe can be built.
CombinedHistory CombineSources(int instrumentIndex, const std::vector<CsvBars>& sources);

// Writes the built timeframes under dataFolder/Data/alldata/, all or nothing (see above). Returns
// the files written; lines about an earlier import it settled first go to `report`. Throws
// ImportError: nothingChanged, or else naming each file as new or as before.
std::vector<std::filesystem::path> WriteCombinedHistory(const std::filesystem::path& dataFolder,
                                                        const CombinedHistory& history,
                                                        std::vector<std::string>* report = nullptr);

// The whole import: read and check every file, combine, write. Report lines (what each file
// held, what each timeframe was built from, what was written) are appended to `report`.
void ImportHistory(const ImportRequest& request, std::vector<std::string>& report);

// The app's private data folder, as SDL_GetPrefPath("pipsim", "pipsim") gives it on Linux:
// $XDG_DATA_HOME/pipsim/pipsim/, or ~/.local/share/pipsim/pipsim/. Empty when neither
// XDG_DATA_HOME nor HOME is set.
std::filesystem::path DefaultDataFolder();

}  // namespace pipsim
