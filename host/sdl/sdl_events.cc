#include "host/sdl/sdl_events.h"

namespace pipsim {

void SdlEventTranslator::SetScale(float scaleX, float scaleY, int outputWidth, int outputHeight) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  width_ = outputWidth;
  height_ = outputHeight;
}

Vec2 SdlEventTranslator::FromWindow(float x, float y) const {
  return {x * scaleX_, static_cast<float>(height_) - y * scaleY_};
}

bool SdlEventTranslator::Handle(const SDL_Event& e, InputTracker& t) const {
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      // A mouse that left the window hovers over nothing; the next motion brings it back.
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) t.PointerLeave();
      break;
    case SDL_MOUSEMOTION:
      t.PointerMove(FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                    e.motion.which != SDL_TOUCH_MOUSEID);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        t.PointerDown(FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                      e.button.which != SDL_TOUCH_MOUSEID);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) {
        t.PointerUp(FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                    e.button.which != SDL_TOUCH_MOUSEID);
      }
      break;
    case SDL_MOUSEWHEEL: {
      float steps = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      t.PointerMove(
          FromWindow(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)),
          e.wheel.which != SDL_TOUCH_MOUSEID);
      t.Wheel(steps);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      const Vec2 p{e.tfinger.x * static_cast<float>(width_),
                   (1 - e.tfinger.y) * static_cast<float>(height_)};
      const auto id = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) t.FingerDown(id, p);
      if (e.type == SDL_FINGERMOTION) t.FingerMove(id, p);
      if (e.type == SDL_FINGERUP) t.FingerUp(id, p);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
          e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        t.BackKey(e.type == SDL_KEYDOWN);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace pipsim
