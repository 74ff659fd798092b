// Turns the visible widget tree into a flat list of paint commands (filled rectangles, single
// lines of text, clip areas) in pixels with the origin at the bottom-left corner. Text is already
// wrapped and placed, so a backend only fills rectangles and draws strings; tests read the list.
#pragma once

#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/text_metrics.h"
#include "host/widget.h"

namespace pipsim {

struct UiCommand {
  // kOverlay marks where the draw list's overlay goes: above the widgets, below the open lists.
  enum class Type { kFill, kText, kClipBegin, kClipEnd, kOverlay };
  Type type = Type::kFill;
  // kFill and kClipBegin: the area. kText: the line's box, bottom-left corner and one line high.
  PixelRect rect;
  Color color;
  std::string text;
  int fontSize = 0;
  bool shadow = false;
  const Widget* widget = nullptr;  // the widget that painted it

  // Every field: the host compares frames' paint to skip drawing one that shows nothing new.
  bool operator==(const UiCommand&) const = default;
};

// What the painter needs to know about the pointer to show button states.
struct PaintState {
  const Widget* pressed = nullptr;  // the widget the pointer went down on, while it is held
  bool pressedInside = false;       // the held pointer is still over it
  const Widget* hovered = nullptr;  // under a mouse that is not pressed
  int pressedRow = -1;              // the open list's row under the held pointer
};

// Border width in pixels for a screen of this height.
float BorderWidth(int screenHeight);

std::vector<UiCommand> PaintWidgets(Widget& root, int screenWidth, int screenHeight,
                                    TextMetrics& metrics, const PaintState& state);

// The text lines a label shows, placed as the painter places them (for hit tests and dumps).
std::vector<UiCommand> PaintLabelText(const Label& label, TextMetrics& metrics);

}  // namespace pipsim
