// The trading screen's keys: what each press asks for, and whether the chart has the keyboard
// at all. Keys act only while nothing else on the screen has it (an open dropdown list, or a
// panel that asks for input: the indicator panels, the workshop, the account summary, the trade
// list, going to a date, a message box), and a held key's repeats repeat only what is harmless to
// repeat: an order, play/pause or opening a panel waits for a fresh press, so that auto-repeat
// never stacks trades.
#pragma once

#include <vector>

#include "host/host.h"

namespace pipsim {

enum class ChartCommand {
  kNone,
  kPlayPause,      // Space
  kStepOne,        // Right (while paused)
  kStepTen,        // Shift+Right (while paused)
  kFaster,         // Up, +
  kSlower,         // Down, -
  kBuy,            // B
  kSell,           // S
  kScrollBack,     // Ctrl+Left
  kScrollForward,  // Ctrl+Right
  kScrollOldest,   // Home
  kScrollLive,     // End
  kTradeList,      // T
};

struct KeyBindings {
  static ChartCommand CommandFor(const KeyPress& press);

  // No open dropdown list, and no panel with controls in it shown on the screen.
  static bool ChartHasKeys(Host& host);

  // The entry of `speeds` one step faster (+1) or slower (-1) than `current`, kept within the
  // list. A speed that is not in the list steps to its nearest neighbour in that direction.
  static size_t NextSpeed(const std::vector<float>& speeds, double current, int direction);
};

}  // namespace pipsim
