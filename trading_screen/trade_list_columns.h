// How the trade list's columns lie: where each of a row's texts goes, on one line or (on a narrow
// screen) two, and how wide each column is, measured so that the titles, the widest time stamps
// and every row fit the panel.
#pragma once

#include <string>
#include <vector>

#include "host/text_metrics.h"

namespace pipsim {

class TradeListColumns {
 public:
  // Where one of a row's texts goes: which of TradeList::Cells, on which line, in which column,
  // across how many columns, and whether it is a number (set right, so that digits line up).
  struct Place {
    int field;
    int line;
    int column;
    int span;
    bool number;
  };

  // The columns for `rows` (each a row's TradeList::Cells) in `room` pixels: the nine side by
  // side at `baseFont` while they fit, a little smaller if that makes them fit, otherwise two
  // lines a row at the largest font that fits. Spare room is shared out, so that the table spans
  // the room.
  static TradeListColumns Fit(TextMetrics& metrics,
                              const std::vector<std::vector<std::string>>& rows, int baseFont,
                              float room);

  int font() const { return font_; }
  int lines() const { return lines_; }
  const std::vector<Place>& places() const;

  // Where a column starts in a table whose left edge is at `left`.
  float ColumnX(int column, float left) const;
  // How wide a place's columns are together.
  float SpanWidth(const Place& place) const;
  // How far into its columns a place's text starts.
  float Inset(const Place& place) const;
  // Whether every cell of a row fits its place.
  bool Fits(TextMetrics& metrics, const std::vector<std::string>& cells) const;

 private:
  int font_ = 0;
  int lines_ = 1;
  std::vector<float> widths_;
};

}  // namespace pipsim
