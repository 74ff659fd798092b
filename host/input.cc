#include "host/input.h"

#include <algorithm>
#include <cmath>

namespace pipsim {
namespace {

// A wheel at rest this long starts its next turn from nothing: a fraction left over from a swipe
// a while ago must not add a step to a new one.
constexpr int64_t kWheelRestMs = 600;
// Far beyond any real flick; keeps the carried sum a sane number whatever a backend reports.
constexpr float kWheelLimit = 100000;

}  // namespace

void InputTracker::SetScreenSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void InputTracker::PointerMove(Vec2 position, bool fromMouse) {
  pointer_ = position;
  mouse_ = fromMouse;
  inside_ = true;
}

void InputTracker::PointerLeave() {
  inside_ = false;
}

void InputTracker::PointerDown(Vec2 position, bool fromMouse) {
  pointer_ = position;
  mouse_ = fromMouse;
  inside_ = true;
  if (!held_) wentDown_ = true;
  held_ = true;
}

void InputTracker::PointerUp(Vec2 position, bool fromMouse) {
  pointer_ = position;
  mouse_ = fromMouse;
  if (held_) wentUp_ = true;
  held_ = false;
}

void InputTracker::FingerDown(int64_t fingerId, Vec2 position) {
  Finger& f = fingers_[fingerId];
  f = Finger{position, position, true, false};
}

void InputTracker::FingerMove(int64_t fingerId, Vec2 position) {
  auto it = fingers_.find(fingerId);
  if (it == fingers_.end()) {
    FingerDown(fingerId, position);
    return;
  }
  it->second.position = position;
}

void InputTracker::FingerUp(int64_t fingerId, Vec2 position) {
  auto it = fingers_.find(fingerId);
  if (it == fingers_.end()) return;
  it->second.position = position;
  it->second.ended = true;
}

void InputTracker::BackKey(bool down) {
  if (down && !backHeld_) backWentDown_ = true;
  if (!down && backHeld_) backWentUp_ = true;
  backHeld_ = down;
}

void InputTracker::KeyDown(Key key, Modifiers modifiers, bool repeat) {
  modifiers_ = modifiers;
  if (key == Key::kNone) return;
  const bool held = std::find(keysHeld_.begin(), keysHeld_.end(), key) != keysHeld_.end();
  if (!held) keysHeld_.push_back(key);
  keys_.push_back({key, modifiers, repeat || held});
}

void InputTracker::KeyUp(Key key, Modifiers modifiers) {
  modifiers_ = modifiers;
  std::erase(keysHeld_, key);
}

void InputTracker::Wheel(float steps) {
  if (!std::isfinite(steps)) return;
  wheel_ = std::clamp(wheel_ + steps, -kWheelLimit, kWheelLimit);
}

Input InputTracker::NextFrame(int64_t timeMs) {
  Input in;
  in.screenWidth = width_;
  in.screenHeight = height_;
  in.timeMs = timeMs;
  in.pointer = pointer_;
  in.pointerDown = wentDown_;
  in.pointerHeld = held_;
  in.pointerUp = wentUp_;
  in.pointerIsMouse = mouse_ && fingers_.empty();
  in.pointerInside = inside_;
  in.backDown = backWentDown_;
  in.backHeld = backHeld_;
  in.backUp = backWentUp_;
  in.wheelSteps = wheel_;
  if (wheel_ != 0) {
    // Turning the other way drops what was carried the first way.
    if (wheelCarry_ != 0 && (wheel_ > 0) != (wheelCarry_ > 0)) wheelCarry_ = 0;
    wheelCarry_ = std::clamp(wheelCarry_ + static_cast<double>(wheel_),
                             -static_cast<double>(kWheelLimit), static_cast<double>(kWheelLimit));
    lastWheelMs_ = timeMs;
  } else if (timeMs - lastWheelMs_ > kWheelRestMs) {
    wheelCarry_ = 0;
  }
  // Ten tenths of a step make a step, even where their sum comes out a hair under one.
  in.wheelClicks = static_cast<int>(std::trunc(wheelCarry_ + std::copysign(1e-6, wheelCarry_)));
  wheelCarry_ -= in.wheelClicks;
  in.keys = std::move(keys_);
  keys_.clear();
  in.modifiers = modifiers_;
  for (auto& [id, f] : fingers_) {
    Touch t;
    t.fingerId = id;
    t.position = f.position;
    t.deltaPosition = {f.position.x - f.positionAtLastFrame.x,
                       f.position.y - f.positionAtLastFrame.y};
    if (f.ended) {
      t.phase = TouchPhase::kEnded;
    } else if (f.began) {
      t.phase = TouchPhase::kBegan;
    } else if (t.deltaPosition.x != 0 || t.deltaPosition.y != 0) {
      t.phase = TouchPhase::kMoved;
    } else {
      t.phase = TouchPhase::kStationary;
    }
    in.touches.push_back(t);
  }
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->second.ended) {
      it = fingers_.erase(it);
    } else {
      it->second.began = false;
      it->second.positionAtLastFrame = it->second.position;
      ++it;
    }
  }
  wentDown_ = wentUp_ = false;
  backWentDown_ = backWentUp_ = false;
  wheel_ = 0;
  return in;
}

}  // namespace pipsim
