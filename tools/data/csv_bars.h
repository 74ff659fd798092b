// Reads real bars from the CSV layouts brokers and data vendors export:
//   - comma, tab or semicolon separated, with or without a header line;
//   - the time as "YYYY-MM-DD HH:MM:SS" (optionally "T" instead of the space, seconds or a zone
//     such as "+00:00" or "Z"), "YYYY.MM.DD" and "HH:MM:SS" in two columns (the MT5 terminal
//     export <DATE> <TIME> <OPEN> <HIGH> <LOW> <CLOSE> <TICKVOL> <VOL> <SPREAD>), a date alone for
//     daily bars, or Unix seconds (milliseconds when the number has more than 11 digits);
//   - optional volume (tick volume preferred) and spread columns, the spread in points;
//   - without a header: time,open,high,low,close[,volume][,spread], or the same with the date and
//     time in two columns (date,time,open,high,low,close[,tickvol[,vol],spread]).
// Every line is validated; any input, however damaged, gives bars or an ImportError naming the
// file and line, never a crash.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "market/price_bar.h"

namespace pipsim {

// An import cannot go ahead; the message names the file (and line) and says what is wrong.
class ImportError : public std::runtime_error {
 public:
  explicit ImportError(const std::string& message, bool nothingChanged = true)
      : std::runtime_error(message), nothingChanged(nothingChanged) {}
  // False only when files were changed and could not all be put back: the message then names
  // each file as new or as before.
  bool nothingChanged;
};

struct CsvReadOptions {
  // Hours the file's clock is ahead of UTC, for times that carry no zone of their own.
  double utcOffsetHours = 0;
  // Skip bad lines (counting them) instead of failing on the first.
  bool lenient = false;
  // Spread columns are in points of 10^-digits price units.
  int digits = 5;
  // The spread, in price units, of bars without a spread column.
  double defaultSpread = 0;
};

struct CsvBars {
  std::string fileName;
  // Bar open times in Unix seconds UTC, strictly increasing; spread in price units; volume 0
  // where the file has none.
  PriceHistory bars;
  int barMinutes = 0;        // the most common distance between bars
  size_t skippedLines = 0;   // bad lines skipped in lenient mode
  std::string firstSkipped;  // why the first of them was skipped
  std::string layout;        // what was recognised, for the report
};

// Parses one file's text. Throws ImportError ("FILE:LINE: what") on the first bad line, or in
// lenient mode when no usable bars are left.
CsvBars ReadCsvBars(std::string_view text, const std::string& fileName,
                    const CsvReadOptions& options);

// Parses one time field ("2025-01-02 01:00:00+00:00", "2025.01.02 01:00", "1735779600", ...)
// into Unix seconds UTC, applying `utcOffsetSeconds` when the text has no zone. False if it is not
// a time.
bool ParseBarTime(std::string_view text, long long utcOffsetSeconds, long long& unixSeconds);

}  // namespace pipsim
