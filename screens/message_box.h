// A message the player must see: a dark panel over the middle of the screen with the text and an
// "OK" button that hides it. The screens use it for files that cannot be read or written.
#pragma once

#include <string>

#include "host/widget.h"

namespace pipsim {

struct MessageBox {
  Panel* panel = nullptr;
  Label* text = nullptr;
  Button* okButton = nullptr;
};

MessageBox ShowMessage(Widget& canvas, const std::string& text, int fontSize,
                       const std::string& buttonText = "OK");

}  // namespace pipsim
