#include "trading_screen/trade_list_columns.h"

#include <algorithm>
#include <cmath>

#include "trading_screen/trade_list.h"

namespace pipsim {
namespace {

using Place = TradeListColumns::Place;

// One line: the nine columns side by side.
const std::vector<Place>& WidePlaces() {
  static const std::vector<Place> places = {
      {0, 0, 0, 1, true}, {1, 0, 1, 1, false}, {2, 0, 2, 1, false},
      {3, 0, 3, 1, true}, {4, 0, 4, 1, false}, {5, 0, 5, 1, true},
      {6, 0, 6, 1, true}, {7, 0, 7, 1, true},  {8, 0, 8, 1, false}};
  return places;
}

// Two lines for a narrow screen: entry above exit, pips above profit, the reason under the
// number and the side.
const std::vector<Place>& NarrowPlaces() {
  static const std::vector<Place> places = {
      {0, 0, 0, 1, true},  {1, 0, 1, 1, false}, {2, 0, 2, 1, false},
      {3, 0, 3, 1, true},  {6, 0, 4, 1, true},  {8, 1, 0, 2, false},
      {4, 1, 2, 1, false}, {5, 1, 3, 1, true},  {7, 1, 4, 1, true}};
  return places;
}

const std::vector<Place>& PlacesFor(int lines) {
  return lines == 2 ? NarrowPlaces() : WidePlaces();
}

int ColumnCount(int lines) {
  return lines == 2 ? 5 : 9;
}

// A text set left right after a number set right would touch it ("1.13646 open"): such a text
// starts a gutter into its column, as a trade table keeps its columns apart.
bool AfterANumber(const Place& p, int lines) {
  if (p.number || p.column == 0) return false;
  for (const Place& q : PlacesFor(lines)) {
    if (q.line == p.line && q.column + q.span == p.column) return q.number;
  }
  return false;
}

float Gutter(int font) {
  return std::round(0.8f * static_cast<float>(font));
}

// How far into its columns a cell's text starts.
float InsetFor(const Place& p, int lines, int font) {
  return AfterANumber(p, lines) ? Gutter(font) : 0;
}

// Wider than any time stamp or column title, so that the columns do not widen as the list
// scrolls to rows the layout has not measured.
const std::vector<std::string>& Samples() {
  static const std::vector<std::string> samples = {
      "9999", "Sell", "0000-00-00 00:00", "", "0000-00-00 00:00", "", "", "", "take profit"};
  return samples;
}

// The widths of the columns at a font and number of lines: each wide enough for the widest of
// its texts.
std::vector<float> Measure(TextMetrics& metrics, const std::vector<std::vector<std::string>>& rows,
                           int font, int lines) {
  const int columns = ColumnCount(lines);
  std::vector<float> widths(static_cast<size_t>(columns), 0);
  const float pad = std::round(0.35f * static_cast<float>(font)) * 2 +
                    std::round(0.5f * static_cast<float>(font));
  std::vector<float> spanNeed(static_cast<size_t>(columns), 0);
  const auto take = [&](const std::vector<std::string>& cells) {
    for (const Place& p : PlacesFor(lines)) {
      const float w =
          metrics.Width(cells[static_cast<size_t>(p.field)], font) + pad + InsetFor(p, lines, font);
      auto& slot = p.span == 1 ? widths : spanNeed;
      slot[static_cast<size_t>(p.column)] = std::max(slot[static_cast<size_t>(p.column)], w);
    }
  };
  take(TradeList::Headers());
  take(Samples());
  for (const auto& cells : rows) take(cells);
  // A text across two columns widens the second where the two are not wide enough.
  for (size_t c = 0; c + 1 < widths.size(); ++c) {
    const float missing = spanNeed[c] - (widths[c] + widths[c + 1]);
    if (missing > 0) widths[c + 1] += missing;
  }
  return widths;
}

float Total(const std::vector<float>& w) {
  float sum = 0;
  for (float x : w) sum += x;
  return sum;
}

}  // namespace

TradeListColumns TradeListColumns::Fit(TextMetrics& metrics,
                                       const std::vector<std::vector<std::string>>& rows,
                                       int baseFont, float room) {
  int font = baseFont;
  int lines = 1;
  std::vector<float> widths = Measure(metrics, rows, font, 1);
  const int smallest = std::max(8, baseFont * 3 / 4);
  while (Total(widths) > room && font > smallest) {
    font = std::max(smallest, font * 9 / 10);
    widths = Measure(metrics, rows, font, 1);
  }
  if (Total(widths) > room) {
    font = baseFont;
    lines = 2;
    widths = Measure(metrics, rows, font, 2);
    while (Total(widths) > room && font > 8) {
      font = std::max(8, font * 9 / 10);
      widths = Measure(metrics, rows, font, 2);
    }
  }
  const float spare = room - Total(widths);
  if (spare > 0) {
    for (float& w : widths) w += spare / static_cast<float>(widths.size());
  }
  TradeListColumns out;
  out.font_ = font;
  out.lines_ = lines;
  out.widths_ = std::move(widths);
  return out;
}

const std::vector<Place>& TradeListColumns::places() const {
  return PlacesFor(lines_);
}

float TradeListColumns::ColumnX(int column, float left) const {
  float x = left;
  for (int c = 0; c < column; ++c) x += widths_[static_cast<size_t>(c)];
  return x;
}

float TradeListColumns::SpanWidth(const Place& p) const {
  float w = 0;
  for (int c = p.column; c < p.column + p.span; ++c) w += widths_[static_cast<size_t>(c)];
  return w;
}

float TradeListColumns::Inset(const Place& p) const {
  return InsetFor(p, lines_, font_);
}

bool TradeListColumns::Fits(TextMetrics& metrics, const std::vector<std::string>& cells) const {
  const float pad = std::round(0.35f * static_cast<float>(font_)) * 2;
  for (const Place& p : places()) {
    float room = -Inset(p);
    for (int c = p.column; c < p.column + p.span; ++c) room += widths_[static_cast<size_t>(c)];
    if (metrics.Width(cells[static_cast<size_t>(p.field)], font_) + pad > room) return false;
  }
  return true;
}

}  // namespace pipsim
