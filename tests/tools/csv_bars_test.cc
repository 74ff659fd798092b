// Reading real bars from CSV: the layouts of broker and vendor exports, the errors a player sees,
// lenient mode, and robustness against any bytes.
#include "tools/data/csv_bars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "base/atomic_file.h"
#include "base/utc_time.h"

namespace pipsim {
namespace {

using ::testing::HasSubstr;

// One file and what reading it must give. The rows of kLayouts fill these fields by position, so a
// field added or moved here shifts the values in each row. Only the first bar is compared value by
// value; later rows count through `bars` and `barMinutes`.
struct LayoutCase {
  const char* name;
  std::string text;
  // Hours the file's clock runs ahead of UTC, applied to times that carry no zone of their own.
  // With 2, 06:45 becomes 04:45Z; in the case with 5, the written +02:00 decides instead and 03:00
  // becomes 01:00Z.
  double utcOffsetHours;
  // Price decimals, which turn a spread column in points into a price: 43 points at 2 digits is
  // 0.43, and 13 points at 5 digits is 0.00013.
  int digits;
  // The first bar.
  const char* time;
  // Volume is 0 where the file has no volume column. Spread is in price units, not points.
  double open, high, low, close, volume, spread;
  size_t bars;
  // Worked out from the times of the bars, since no column states it. In the semicolon case
  // 01:00:00, 01:30:00.250 and the millisecond stamp for 02:00 give 30, with the quarter second
  // dropped.
  int barMinutes;
};

// Passed in through the options as well as expected back, so the cases don't depend on the
// reader's own default.
constexpr double kDefaultSpread = 0.05;  // what bars without a spread column get

// In the terminal export the expected volume of 460 comes from <TICKVOL>, not from the <VOL>
// column of zeros. In the byte order mark case the hex escape ends only because the 't' of "time"
// is no hex digit; a header starting with "date" there would need the string literal split after
// \xBF.
const LayoutCase kLayouts[] = {
    {"UTC vendor file with zone and fractional volume",
     "time_utc,open,high,low,close,volume\n"
     "2025-02-16 22:00:00+00:00,0.63444,0.63468,0.63444,0.63466,63.01000081002712\n"
     "2025-02-16 22:15:00+00:00,0.63469,0.63492,0.63451,0.63484,210.03\n"
     "2025-02-16 22:30:00+00:00,0.63484,0.63490,0.63470,0.63471,80\n",
     0, 5, "2025-02-16T22:00:00Z", 0.63444, 0.63468, 0.63444, 0.63466, 63.01000081002712,
     kDefaultSpread, 3, 15},
    {"broker server time, two hours ahead of UTC",
     "time,Open,High,Low,Close,Volume\n"
     "2024-09-13 06:45:00,57874.8,57901.72,57799.03,57814.69,4330\n"
     "2024-09-13 07:00:00,57814.31,57906.05,57790.03,57890.23,3991\n",
     2, 2, "2024-09-13T04:45:00Z", 57874.8, 57901.72, 57799.03, 57814.69, 4330, kDefaultSpread, 2,
     15},
    {"MT5 terminal export: tabs, CRLF, date and time columns, spread in points",
     "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n"
     "2025.01.02\t01:00:00\t2624.81\t2625.63\t2624.19\t2624.65\t460\t0\t43\r\n"
     "2025.01.02\t01:15:00\t2624.67\t2625.01\t2623.35\t2623.60\t454\t0\t22\r\n",
     0, 2, "2025-01-02T01:00:00Z", 2624.81, 2625.63, 2624.19, 2624.65, 460, 0.43, 2, 15},
    {"GMT daily file, tab-separated, with a short Sunday bar",
     "Time\tOpen\tHigh\tLow\tClose\tVolume\n"
     "2007-09-02 00:00:00\t0.70324\t0.7036\t0.69895\t0.7025\t46069\n"
     "2007-09-03 00:00:00\t0.7025\t0.7040\t0.7010\t0.7030\t280561\n"
     "2007-09-04 00:00:00\t0.7030\t0.7050\t0.7020\t0.7045\t281000\n",
     0, 5, "2007-09-02T00:00:00Z", 0.70324, 0.7036, 0.69895, 0.7025, 46069, kDefaultSpread, 3,
     1440},
    {"no header, Unix seconds, volume and spread",
     "1735779600,1.1,1.2,1.0,1.15,100,13\n1735783200,1.15,1.25,1.1,1.2,90,12\n", 0, 5,
     "2025-01-02T01:00:00Z", 1.1, 1.2, 1.0, 1.15, 100, 0.00013, 2, 60},
    {"no header, date and time in two columns, no volume",
     "2025.01.02,01:00,1.1,1.2,1.0,1.15\n2025.01.02,05:00,1.15,1.25,1.1,1.2\n", 0, 5,
     "2025-01-02T01:00:00Z", 1.1, 1.2, 1.0, 1.15, 0, kDefaultSpread, 2, 240},
    {"semicolons, byte order mark, ISO time with Z, blank lines, Unix milliseconds later",
     "\xEF\xBB\xBFtime;open;high;low;close\n\n2025-01-02T01:00:00Z;1.1;1.2;1.0;1.15\n"
     "  \n2025-01-02T01:30:00.250Z;1.15;1.25;1.1;1.2\n1735783200000;1.2;1.3;1.1;1.25\n",
     0, 5, "2025-01-02T01:00:00Z", 1.1, 1.2, 1.0, 1.15, 0, kDefaultSpread, 3, 30},
    {"explicit zone wins over the offset option; quoted fields; trailing separator",
     "\"Date\",\"Open\",\"High\",\"Low\",\"Close\",\n"
     "\"2025-01-02 03:00:00+02:00\",\"1.1\",\"1.2\",\"1.0\",\"1.15\",\n"
     "\"2025-01-02 03:01:00+02:00\",\"1.1\",\"1.2\",\"1.0\",\"1.15\",\n",
     5, 5, "2025-01-02T01:00:00Z", 1.1, 1.2, 1.0, 1.15, 0, kDefaultSpread, 2, 1},
};

TEST(CsvBars, ReadsEachLayout) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    CsvReadOptions options;
    options.utcOffsetHours = c.utcOffsetHours;
    options.digits = c.digits;
    options.defaultSpread = kDefaultSpread;
    const CsvBars read = ReadCsvBars(c.text, "bars.csv", options);
    // Fatal, because front() below needs at least one bar. A wrong count therefore ends the whole
    // test, and the layouts after it are not tried.
    ASSERT_EQ(read.bars.size(), c.bars);
    EXPECT_EQ(read.barMinutes, c.barMinutes);
    const PriceBar& b = read.bars.front();
    EXPECT_EQ(FormatUtc(static_cast<int64_t>(b[bar::kTime])), c.time);
    EXPECT_DOUBLE_EQ(b[bar::kOpen], c.open);
    EXPECT_DOUBLE_EQ(b[bar::kHigh], c.high);
    EXPECT_DOUBLE_EQ(b[bar::kLow], c.low);
    EXPECT_DOUBLE_EQ(b[bar::kClose], c.close);
    EXPECT_DOUBLE_EQ(b[bar::kVolume], c.volume);
    EXPECT_DOUBLE_EQ(b[bar::kSpread], c.spread);
    // Only checked for being filled in, so its wording can change without touching the table.
    EXPECT_FALSE(read.layout.empty());
  }
}

struct BadCase {
  const char* line3;  // the third line of an otherwise good file
  // Matched as a substring, so a row may give just the part of the message that matters.
  const char* message;
};

// Some rows break two rules and so fix the order of the checks. With high 1.0 and low 1.2, the
// open 1.1 is also out of range, yet the high and low must be reported first; -1.1 is also below
// the low, yet the sign comes first. 1e39 is a valid double but beyond the float range, which ends
// near 3.4e38. A time equal to the previous one is refused, not just an earlier one.
const BadCase kBadLines[] = {
    {"2025-13-01 00:30:00,1.1,1.2,1.0,1.15", "cannot read the time '2025-13-01 00:30:00'"},
    {"2025-02-30 00:30:00,1.1,1.2,1.0,1.15", "cannot read the time"},
    {"yesterday,1.1,1.2,1.0,1.15", "cannot read the time 'yesterday'"},
    {"2025-01-02 00:15:00,1.1,1.2,1.0,1.15",
     "the time 2025-01-02T00:15:00Z (UTC) is not after the previous bar's 2025-01-02T00:15:00Z "
     "(line 2)"},
    {"2025-01-02 00:30:00,1.1,1.0,1.2,1.1", "the high '1.0' is below the low '1.2'"},
    {"2025-01-02 00:30:00,1.1,1.2,0,1.15", "the low price '0' is not a positive price"},
    {"2025-01-02 00:30:00,-1.1,1.2,1.0,1.15", "the open price '-1.1' is not a positive price"},
    {"2025-01-02 00:30:00,1.1,1.2,1.0", "4 columns, expected 5"},
    {"2025-01-02 00:30:00,1.1,1.2,1.0,1.15,7", "6 columns, expected 5"},
    {"2025-01-02 00:30:00,1.1,1.2,1.0,abc", "the close price 'abc' is not a number"},
    {"2025-01-02 00:30:00,1.1,1.2,1.0,nan", "the close price 'nan' is not a number"},
    {"2025-01-02 00:30:00,1.3,1.2,1.0,1.15", "the open '1.3' is outside the bar's low to high"},
    {"2025-01-02 00:30:00,1.1,1.2,1.0,0.9", "the close '0.9' is outside the bar's low to high"},
    {"2025-01-02 00:30:00,1.1,1e39,1.0,1.15", "the high price '1e39' is too large"},
};

std::string GoodFileWithThirdLine(const std::string& line3) {
  return "time,open,high,low,close\n2025-01-02 00:15:00,1.1,1.2,1.0,1.15\n" + line3 +
         "\n2025-01-02 00:45:00,1.1,1.2,1.0,1.15\n";
}

TEST(CsvBars, BadLinesAreReportedWithFileAndLine) {
  for (const BadCase& c : kBadLines) {
    SCOPED_TRACE(c.line3);
    try {
      // Default options must mean strict mode here: the first bad line has to throw rather than be
      // skipped.
      ReadCsvBars(GoodFileWithThirdLine(c.line3), "bad.csv", {});
      // Reached only when nothing was thrown. It is not fatal, so the remaining cases still run.
      ADD_FAILURE() << "expected an ImportError";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr("bad.csv:3: "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(CsvBars, WholeFileProblemsAreReported) {
  // Messages about one line carry ":1:", those about the bars as a whole only the file name. One
  // bar is too few because the bar length comes from the gaps between times. A gap of 420 seconds
  // is 7 minutes, which does not divide 1440, and a week is longer than a day. The explicit length
  // 15 keeps the zero byte and what follows; without it the string would end at "time,open".
  const std::pair<std::string, const char*> cases[] = {
      {"", "bad.csv: no bars"},
      {"time,open,high,low,close\n", "bad.csv: no bars"},
      {"time,open,high,low,close\n2025-01-02 00:15:00,1.1,1.2,1.0,1.15\n", "bad.csv: only one bar"},
      {"time,open,high,low\n2025-01-02 00:15:00,1.1,1.2,1.0\n",
       "bad.csv:1: the header names no "
       "close column"},
      {"just some words\n", "bad.csv:1: cannot tell the columns apart"},
      {"1.1,1.2,1.0,1.15\n", "bad.csv:1: 4 columns; without a header"},
      {"time,open,high,low,close\n2025-01-02 00:00:00,1,1,1,1\n2025-01-02 00:07:00,1,1,1,1\n",
       "bad.csv: the bars are most often 420 seconds apart"},
      {"time,open,high,low,close\n2025-01-02 00:00:00,1,1,1,1\n2025-01-09 00:00:00,1,1,1,1\n",
       "the bar length must be whole minutes that divide a day"},
      {std::string("time,open\0,high", 15), "bad.csv:1: this is not a text file of bars"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ReadCsvBars(text, "bad.csv", {});
      ADD_FAILURE() << "expected an ImportError";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }
}

TEST(CsvBars, LenientModeSkipsBadLinesCountsThemAndStillNeedsBars) {
  CsvReadOptions lenient;
  lenient.lenient = true;
  const std::string text =
      "time,open,high,low,close\n"
      "2025-01-02 00:00:00,1.1,1.2,1.0,1.15\n"
      "2025-01-02 00:15:00,1.1,1.0,1.2,1.15\n"  // high below low
      "2025-01-02 00:15:00,1.1,1.2,1.0,1.15\n"
      "2025-01-02 00:10:00,1.1,1.2,1.0,1.15\n"  // earlier than the previous bar
      "2025-01-02 00:30:00,1.1,1.2,1.0\n"       // a column short
      "2025-01-02 00:30:00,1.1,1.2,1.0,1.16\n";
  const CsvBars read = ReadCsvBars(text, "some.csv", lenient);
  EXPECT_EQ(read.bars.size(), 3u);
  EXPECT_EQ(read.skippedLines, 3u);
  EXPECT_THAT(read.firstSkipped, HasSubstr("some.csv:3: the high"));
  // The last row alone closes at 1.16, so this shows that reading went on past the final skipped
  // line.
  EXPECT_EQ(read.bars.back()[bar::kClose], 1.16);

  // Skipping does not turn a file without a usable bar into an empty result: it still throws, and
  // the message counts the dropped lines.
  try {
    ReadCsvBars("time,open,high,low,close\nx,1,1,1,1\ny,1,1,1,1\n", "some.csv", lenient);
    ADD_FAILURE() << "expected an ImportError";
  } catch (const ImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("some.csv: no bars (2 bad lines skipped)"));
  }
}

TEST(CsvBars, TimeFormats) {
  // Despite the name, the table also holds times that must be refused, marked by nullptr. An
  // offset is subtracted, so 20:00-05:00 is 01:00 on the next day. Thirteen digits are read as
  // milliseconds and cut to whole seconds.
  const std::pair<const char*, const char*> good[] = {
      {"2025-01-02 01:00:00", "2025-01-02T01:00:00Z"},
      {"2025-01-02T01:00", "2025-01-02T01:00:00Z"},
      {"2025/1/2 1:00:00", "2025-01-02T01:00:00Z"},
      {"2025.01.02", "2025-01-02T00:00:00Z"},
      {"2025-01-02 03:00:00+0200", "2025-01-02T01:00:00Z"},
      {"2025-01-01 20:00:00-05:00", "2025-01-02T01:00:00Z"},
      {"2025-01-02 01:00:00 UTC", "2025-01-02T01:00:00Z"},
      {"2024-02-29 00:00:00", "2024-02-29T00:00:00Z"},
      {"1735779600", "2025-01-02T01:00:00Z"},
      {"1735779600123", "2025-01-02T01:00:00Z"},
      {"1899-12-31 23:59:59", nullptr},
      {"2025-02-29 00:00:00", nullptr},
      {"2025-01-02 24:00:00", nullptr},
      {"2025-01-02 01:60", nullptr},
      {"2025-01-02 01:00:00+15:00", nullptr},
      {"2025-01-02x", nullptr},
      {"25-01-02 01:00:00", nullptr},
      {"2025-01-02 01:00:00 +02:00 extra", nullptr},
      {"-1735779600", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, expected] : good) {
    SCOPED_TRACE(text);
    long long t = 0;
    const bool ok = ParseBarTime(text, 0, t);
    EXPECT_EQ(ok, expected != nullptr);
    // Both are tested because the EXPECT above does not stop the loop: a time wrongly accepted
    // would otherwise be compared with a null pointer.
    if (ok && expected) {
      EXPECT_EQ(FormatUtc(t), expected);
    }
  }
}

// Whatever the bytes, the reader returns sound bars or an ImportError; under the sanitizers this
// also shows it never reads out of bounds.
TEST(CsvBars, ArbitraryBytesNeverCrash) {
  // Starts from a valid file, so that a few edits leave many inputs close enough to well formed to
  // get past the header.
  const std::string seed =
      "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n"
      "2025.01.02\t01:00:00\t2624.81\t2625.63\t2624.19\t2624.65\t460\t0\t43\r\n"
      "2025.01.02\t01:15:00\t2624.67\t2625.01\t2623.35\t2623.60\t454\t0\t22\r\n"
      "2025.01.02\t01:30:00\t2623.62\t2623.85\t2622.06\t2622.10\t467\t0\t15\r\n";
  // The fixed seed repeats the same inputs on each run. Adding or removing a draw changes the
  // inputs that follow it.
  std::mt19937 random(12345);
  const char alphabet[] = "0123456789.:-+ ,\t\r\n;eE<>TZ\"x\0\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    // An erase or a cut at position 0 can leave nothing, and the modulo by text.size() would then
    // divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      // sizeof counts the zero byte inside the alphabet and the 1 takes off just the terminator;
      // strlen would stop early and never pick the last two characters.
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 4) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        case 2:
          // May ask for more than is left; erase stops at the end of the string.
          text.erase(at, 1 + random() % 5);
          break;
        default:
          // Cuts the text short, like a file whose copying was interrupted.
          text.resize(at);
      }
    }
    for (bool lenient : {false, true}) {
      CsvReadOptions options;
      options.lenient = lenient;
      options.digits = static_cast<int>(random() % 6);
      // An ImportError is a valid outcome and is swallowed below. Any other exception escapes and
      // fails the test.
      try {
        const CsvBars read = ReadCsvBars(text, "fuzz.csv", options);
        // Two bars are the least that can give a bar length, in lenient mode too.
        ASSERT_GE(read.bars.size(), 2u);
        for (size_t k = 0; k < read.bars.size(); ++k) {
          const PriceBar& b = read.bars[k];
          ASSERT_TRUE(b[bar::kLow] > 0 && b[bar::kLow] <= b[bar::kHigh]);
          // The low is already known not to exceed the high, so checking the high covers both.
          ASSERT_TRUE(std::isfinite(static_cast<float>(b[bar::kHigh])));
          if (k > 0) {
            // Strictly later, also across lines that lenient mode dropped.
            ASSERT_GT(b[bar::kTime], read.bars[k - 1][bar::kTime]);
          }
        }
      } catch (const ImportError&) {
      }
    }
  }
}

}  // namespace
}  // namespace pipsim
