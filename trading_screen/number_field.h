// A number the player types or steps, as a row of a panel: a caption, a box that shows the
// number, and buttons that step it down and up. A tap on the box takes the keyboard: the first
// digit typed replaces the number, Backspace and Delete take typing back, Up and Down step it, and
// Enter or a tap on another field ends the typing. The field keeps the text as typed, so that a
// half-typed number is never rewritten under the player's fingers; value() reads it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/host.h"

namespace pipsim {

class NumberField {
 public:
  // How the number is written back after a step ("0.10", "25"), and the step.
  using Format = std::function<std::string(double)>;

  // The widgets, inside `parent`; placed by Place. The number, its step, lowest value and form
  // are kept from one set of widgets to the next (a panel makes them again for a new size).
  void Create(Widget& parent, const std::string& caption);
  // Lays the row out in `parent` (pixels from its bottom-left corner; `parentW`, `parentH` its
  // size): the caption from `captionX`, `captionW` wide, and the box with its two buttons from
  // `boxX`, `boxW` wide, all `h` high at `y`.
  void Place(float captionX, float captionW, float boxX, float boxW, float y, float h,
             float parentW, float parentH, int fontSize);
  // The whole row, or (SetBoxShown) the number and its buttons only, the caption staying.
  void SetShown(bool shown);
  void SetBoxShown(bool shown);
  // The number shows and takes the keyboard.
  bool shown() const { return shown_ && boxShown_; }

  const std::string& caption() const { return caption_; }
  const std::string& text() const { return text_; }
  // The number typed; nothing when the box is empty or does not hold a number.
  std::optional<double> value() const;
  // Writes `v` into the box (not while the player is typing in it).
  void SetValue(double v);
  void SetText(std::string text);
  void SetStep(double step) { step_ = step; }
  void SetFormat(Format format) { format_ = std::move(format); }
  // Steps up (+1) or down (-1), from the number typed, never below the lowest.
  void Step(int direction);

  bool focused() const { return focused_; }
  void Focus();
  void Blur();
  // One key while focused; whether it took it.
  bool TakeKey(const KeyPress& press);

  // Called when the number changes (typed or stepped), and when the box takes the keyboard.
  std::function<void()> onChange;
  std::function<void(NumberField&)> onFocus;

  Button* box() const { return box_; }

 private:
  void Show();
  void ShowWidgets();

  std::string caption_;
  std::string text_;
  double step_ = 1;
  double lowest_ = 0;
  Format format_;
  bool focused_ = false;
  bool fresh_ = false;  // focused and nothing typed yet: the first digit replaces the number
  bool shown_ = true;
  bool boxShown_ = true;
  bool invalid_ = false;

  Label* captionLabel_ = nullptr;
  Button* down_ = nullptr;
  Button* box_ = nullptr;
  Button* up_ = nullptr;
};

}  // namespace pipsim
