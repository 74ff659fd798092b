// Turns SDL events into host input: the mouse becomes the pointer, fingers become touches (and,
// through SDL's own emulation, the pointer too), Escape and Android's back key become the back
// key, other keys become key presses with their modifiers and SDL's repeat flag, the wheel
// becomes (fractional) wheel steps. Window coordinates are scaled to output pixels (high DPI)
// and flipped so that y grows upwards.
#pragma once

#include <SDL.h>

#include "host/input.h"

namespace pipsim {

class SdlEventTranslator {
 public:
  // Output pixels per window coordinate, and the output size.
  void SetScale(float scaleX, float scaleY, int outputWidth, int outputHeight);

  // Feeds one event to the tracker. Returns false when the event asks the app to quit.
  bool Handle(const SDL_Event& event, InputTracker& tracker) const;

 private:
  Vec2 FromWindow(float x, float y) const;

  float scaleX_ = 1;
  float scaleY_ = 1;
  int width_ = 1;
  int height_ = 1;
};

}  // namespace pipsim
