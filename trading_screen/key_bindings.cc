#include "trading_screen/key_bindings.h"

namespace pipsim {

ChartCommand KeyBindings::CommandFor(const KeyPress& press) {
  const Modifiers& m = press.modifiers;
  // Ctrl and Alt chords belong to the system and the window (Ctrl+S is no order).
  const bool plain = !m.ctrl && !m.alt;
  auto fresh = [&](ChartCommand c) { return press.repeat ? ChartCommand::kNone : c; };
  switch (press.key) {
    case Key::kSpace:
      return plain && !m.shift ? fresh(ChartCommand::kPlayPause) : ChartCommand::kNone;
    case Key::kRight:
      if (m.ctrl && !m.alt) return ChartCommand::kScrollForward;
      if (!plain) return ChartCommand::kNone;
      return m.shift ? ChartCommand::kStepTen : ChartCommand::kStepOne;
    case Key::kLeft:
      return m.ctrl && !m.alt ? ChartCommand::kScrollBack : ChartCommand::kNone;
    case Key::kUp:
    case Key::kPlus:  // Shift is how most layouts type '+'
      return plain ? ChartCommand::kFaster : ChartCommand::kNone;
    case Key::kDown:
    case Key::kMinus:
      return plain ? ChartCommand::kSlower : ChartCommand::kNone;
    case Key::kB:
      return plain ? fresh(ChartCommand::kBuy) : ChartCommand::kNone;
    case Key::kS:
      return plain ? fresh(ChartCommand::kSell) : ChartCommand::kNone;
    case Key::kHome:
      return plain ? ChartCommand::kScrollOldest : ChartCommand::kNone;
    case Key::kEnd:
      return plain ? ChartCommand::kScrollLive : ChartCommand::kNone;
    case Key::kT:
      return plain ? fresh(ChartCommand::kTradeList) : ChartCommand::kNone;
    default:
      return ChartCommand::kNone;
  }
}

bool KeyBindings::ChartHasKeys(Host& host) {
  if (host.OpenDropdown() != nullptr) return false;
  // A panel with controls in it (a button, a dropdown) asks the player something and has the
  // keyboard; a panel that only backs a text (a notice over the chart) does not.
  for (Widget* w : host.VisibleWidgets()) {
    if (w->kind() != WidgetKind::kPanel) continue;
    bool asks = false;
    w->ForEach([&](Widget& inside) {
      if (inside.IsVisible() &&
          (inside.kind() == WidgetKind::kButton || inside.kind() == WidgetKind::kDropdown)) {
        asks = true;
      }
    });
    if (asks) return false;
  }
  return true;
}

size_t KeyBindings::NextSpeed(const std::vector<float>& speeds, double current, int direction) {
  if (speeds.empty()) return 0;
  // The entry the current speed is, or the one it lies just above.
  size_t at = 0;
  bool exact = false;
  for (size_t i = 0; i < speeds.size(); ++i) {
    const double s = static_cast<double>(speeds[i]);
    if (s == current) {
      at = i;
      exact = true;
      break;
    }
    if (s < current) at = i;
  }
  if (direction > 0) {
    const bool below = !exact && current < static_cast<double>(speeds[0]);
    if (below) return 0;
    return at + 1 < speeds.size() ? at + 1 : at;
  }
  if (!exact) return at;  // the next slower entry is the one below
  return at > 0 ? at - 1 : 0;
}

}  // namespace pipsim
