// What the player did in one frame, in pixels with the origin at the bottom-left corner, and the
// tracker that turns a stream of platform events into one such snapshot per frame. The SDL
// backend and the scripted driver both feed the same tracker, so the screens see identical input
// either way.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/geometry.h"

namespace pipsim {

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded };

struct Touch {
  int64_t fingerId = 0;
  Vec2 position;       // pixels
  Vec2 deltaPosition;  // movement since the previous frame, pixels
  TouchPhase phase = TouchPhase::kBegan;
};

struct Input {
  int screenWidth = 0;
  int screenHeight = 0;
  int64_t timeMs = 0;  // a millisecond clock

  Vec2 pointer;                // where the pointer is at the end of the frame
  bool pointerDown = false;    // went down in this frame
  bool pointerHeld = false;    // is down at the end of this frame
  bool pointerUp = false;      // went up in this frame
  bool pointerIsMouse = true;  // a mouse (hover means something), not a finger
  bool pointerInside = true;   // the mouse is over the window (it may have left it)

  // Fingers on the screen in this frame, including those lifted in it (phase kEnded).
  std::vector<Touch> touches;

  bool backDown = false;  // the back key (Escape, Android's back) went down in this frame
  bool backHeld = false;
  bool backUp = false;

  // Mouse wheel steps in this frame at the pointer; positive means away from the player.
  float wheelSteps = 0;

  // Set by the widget layer while it handles the frame's input: a widget took the wheel (a list
  // or a long text scrolled), so the screen should not treat it as a zoom.
  bool wheelUsed = false;
};

class InputTracker {
 public:
  void SetScreenSize(int width, int height);
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }

  void PointerMove(Vec2 position, bool fromMouse = true);
  void PointerDown(Vec2 position, bool fromMouse = true);
  void PointerUp(Vec2 position, bool fromMouse = true);
  // The mouse left the window; the next move brings it back.
  void PointerLeave();

  void FingerDown(int64_t fingerId, Vec2 position);
  void FingerMove(int64_t fingerId, Vec2 position);
  void FingerUp(int64_t fingerId, Vec2 position);

  void BackKey(bool down);
  void Wheel(float steps);

  // The snapshot of everything since the previous call; per-frame flags start again afterwards.
  Input NextFrame(int64_t timeMs);

 private:
  struct Finger {
    Vec2 position;
    Vec2 positionAtLastFrame;
    bool began = true;
    bool ended = false;
  };

  int width_ = 0;
  int height_ = 0;
  Vec2 pointer_;
  bool held_ = false;
  bool wentDown_ = false;
  bool wentUp_ = false;
  bool mouse_ = true;
  bool inside_ = true;
  bool backHeld_ = false;
  bool backWentDown_ = false;
  bool backWentUp_ = false;
  float wheel_ = 0;
  std::map<int64_t, Finger> fingers_;
};

}  // namespace pipsim
