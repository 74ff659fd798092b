#include "base/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/number_format.h"
#include "base/utc_time.h"

namespace pipsim::vocab {

// --- prices
// ---------------------------------------------------------------------------------------

int PriceDecimals(const std::string& code) {
  if (code == "XAUUSD" || code == "BTCUSD") return 2;
  if (code == "XAGUSD" || code.find("JPY") != std::string::npos) return 3;
  return 5;
}

std::string Price(double price, int decimals) {
  return FormatN(price, decimals);
}

// --- money
// ----------------------------------------------------------------------------------------

std::string Money(double dollars) {
  return FormatN(dollars, 2) + "$";
}

std::string SignedMoney(double dollars) {
  return (RoundHalfEven(dollars, 2) > 0 ? "+" : "") + Money(dollars);
}

std::string MoneyAmount(double dollars) {
  return FormatN(dollars, 2);
}

std::string HeaderMoney(double dollars) {
  return FormatGeneral(dollars) + "$";
}

std::string Balance(double dollars) {
  return FormatGeneral(dollars);
}

std::string Upl(double dollars) {
  return FormatN(dollars, 1);
}

std::string MenuMoney(double dollars) {
  return FormatGeneral(RoundHalfEven(dollars, 1));
}

std::string ReportFigure(double value, int decimals) {
  std::string text = FormatN(value, decimals);
  std::erase(text, ',');
  return text;
}

std::string SummaryFigure(double value, int decimals) {
  return FormatGeneral(RoundHalfEven(value, decimals));
}

std::string MoneyTick(double dollars, int decimals) {
  return FormatN(dollars, decimals);
}

// --- pips, percentages, speeds
// ---------------------------------------------------------------------

std::string Pips(double pips) {
  return FormatN(pips, 1);
}

std::string PipLevel(float pips) {
  return FormatGeneral(pips);
}

std::string SpreadPips(double pips) {
  return FormatGeneral(RoundHalfEven(pips, 5));
}

std::string PipsChoice(float pips) {
  return FormatGeneral(pips) + " pips";
}

std::string SpeedChoice(float speed) {
  return FormatGeneral(speed) + "x";
}

std::string HeaderPercent(double percent) {
  return FormatGeneral(percent) + "%";
}

std::string WholePercent(int percent) {
  return std::to_string(percent) + "%";
}

// --- the desk
// ----------------------------------------------------------------------------------------

std::string Lots(double lots) {
  int decimals = 2;
  while (decimals < 5 && RoundHalfEven(lots, decimals) != RoundHalfEven(lots, 5)) ++decimals;
  return FormatN(lots, decimals) + " lots";
}

std::string Units(double units) {
  return FormatN(units, 0) + " units";
}

std::string TicketMoney(double dollars) {
  return Money(dollars);
}

std::string RewardRisk(double ratio) {
  return FormatN(ratio, 2);
}

std::string SharePercent(double percent) {
  return FormatN(percent, 2) + "%";
}

std::string TypedNumber(double value, int decimals) {
  return ReportFigure(value, decimals);
}

std::string Orders(long long count) {
  return std::to_string(count) + (count == 1 ? " order" : " orders");
}

std::string Capitalised(std::string words) {
  if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') {
    words[0] = static_cast<char>(words[0] - 'a' + 'A');
  }
  return words;
}

// --- indicator values
// -------------------------------------------------------------------------------

int ValueDecimals(double a) {
  a = std::fabs(a);
  if (!std::isfinite(a)) return 2;
  if (a >= 1000) return 0;
  if (a >= 100) return 1;
  if (a > 0 && a < 1) {
    // About three significant digits for small values (a MACD of a currency pair).
    return std::clamp(2 - static_cast<int>(std::floor(std::log10(a))), 2, 8);
  }
  return 2;
}

std::string Value(double value) {
  return FormatN(value, ValueDecimals(value));
}

std::vector<std::string> Values(const std::vector<double>& values) {
  double largest = 0;
  for (double v : values) {
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  }
  const int decimals = ValueDecimals(largest);
  std::vector<std::string> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(FormatN(v, decimals));
  return out;
}

std::string Level(double value) {
  return FormatGeneral(value);
}

std::string Level(float value) {
  return FormatGeneral(value);
}

std::string Level(int value) {
  return FormatGeneral(value);
}

// --- counts
// ---------------------------------------------------------------------------------------

std::string Volume(double volume) {
  return FormatN(volume, 0);
}

std::string Bars(long long count) {
  return FormatN(static_cast<double>(count), 0) + (count == 1 ? " bar" : " bars");
}

std::string Trades(long long count) {
  return std::to_string(count) + (count == 1 ? " trade" : " trades");
}

std::string CountTick(long long count) {
  return FormatN(static_cast<double>(count), 0);
}

// --- times
// ----------------------------------------------------------------------------------------

const char* MonthName(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return names[std::clamp(month, 1, 12) - 1];
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DateTime(double unixSeconds) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const CivilTime t = UtcFromSeconds(unixSeconds);
  const int weekday = WeekdayOf(static_cast<int64_t>(SecondsFromUtc(t)));
  return std::string(days[std::clamp(weekday, 0, 6)]) + " " + TwoDigits(t.day) + " " +
         MonthName(t.month) + " " + std::to_string(t.year) + " " + TwoDigits(t.hour) + ":" +
         TwoDigits(t.minute);
}

std::string TimeTick(const CivilTime& t, int rank) {
  switch (rank) {
    case 3:
      return std::to_string(t.year);
    case 2:
      return MonthName(t.month);
    case 1:
      return std::to_string(t.day) + " " + MonthName(t.month);
    default:
      return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
  }
}

std::string BarTime(double unixSeconds) {
  if (!std::isfinite(unixSeconds)) return "?";
  const CivilTime t = UtcFromSeconds(unixSeconds);
  char text[48];
  if (t.second != 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
  }
  return text;
}

std::string Day(double unixSeconds) {
  const CivilTime t = UtcFromSeconds(unixSeconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// --- files
// ----------------------------------------------------------------------------------------

std::string Exact(double value) {
  if (!std::isfinite(value)) return {};
  // Fixed notation, never an exponent: the shortest such text that reads back exactly.
  char text[400];
  const auto single = static_cast<float>(value);
  const auto [end, ec] =
      static_cast<double>(single) == value
          ? std::to_chars(text, text + sizeof text, single, std::chars_format::fixed)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string CsvTime(double unixSeconds) {
  if (!std::isfinite(unixSeconds)) return {};
  const CivilTime t = UtcFromSeconds(unixSeconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace pipsim::vocab
