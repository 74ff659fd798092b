// The few operations every screen builds its widgets with: instantiate a named template, place it
// by an anchor rectangle (top-right and bottom-left corners in fractions of the parent, offsets
// zero), colour a button, and fill a dropdown with its caption entry and entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/widget.h"

namespace pipsim {

// A button template placed on `container` (the screen's root widget layer).
Button* CreateButton(Widget& container, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                     std::string_view templateName);
// The same for a dropdown template.
Dropdown* CreateDropDown(Widget& container, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                         std::string_view templateName);
// A text label, red until its caller recolours it. Note the template name comes second.
Label* CreateText(Widget& container, std::string_view templateName, Vec2 topRight, Vec2 bottomLeft);
// A dropdown inside a panel, placed in fractions of the panel.
Dropdown* CreatePanelDropdown(Widget& panel, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                              std::string_view templateName);

// Places an existing widget and zeroes its offsets.
void AdjustRect(Widget& widget, Vec2 topRight, Vec2 bottomLeft);

// Replaces the normal, highlighted and pressed colours of the button's colour block; the other
// entries keep their values. Highlighted comes first.
void setButtonColors(Button& button, Color highlightedColor, Color normalColor, Color pressedColor);

// The button's label text, font size and colour.
void SetButtonLabel(Button& button, std::string text, int fontSize, Color color);

// Clears the dropdown, adds the caption entry (position 0, standing for nothing) and one entry
// per element of `entries`, then shows `caption` at `captionFontSize`. `itemFontSize` 0 keeps
// the template's size for the rows of the open list.
void FillDropdown(Dropdown& dropdown, std::string captionEntry,
                  const std::vector<std::string>& entries, std::string caption, int captionFontSize,
                  int itemFontSize = 0);

// The screen-height font-size rule: whole pixels, integer division.
inline int FontSizeFor(int screenHeight, int divisor) {
  return screenHeight / divisor;
}

// The red "Loading" label over the bottom fifth, shown just before the trading screen opens.
Label* ShowLoadingOverlay(Widget& canvas);

}  // namespace pipsim
