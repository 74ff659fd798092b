// Plain value types shared by the host layer: points, colours and pixel rectangles. Pixel
// coordinates have their origin at the bottom-left corner of the screen, y growing upwards.
#pragma once

#include <algorithm>

namespace pipsim {

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
  bool operator==(const Vec3&) const = default;
};

// RGBA, each channel from 0 to 1. A colour given as three numbers has alpha 1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  bool operator==(const Color&) const = default;
};

inline Color operator*(Color c, float k) {
  return {std::clamp(c.r * k, 0.f, 1.f), std::clamp(c.g * k, 0.f, 1.f),
          std::clamp(c.b * k, 0.f, 1.f), std::clamp(c.a * k, 0.f, 1.f)};
}

// A rectangle in pixels: (x, y) is its bottom-left corner.
struct PixelRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  float Right() const { return x + width; }
  float Top() const { return y + height; }
  Vec2 Center() const { return {x + width / 2, y + height / 2}; }
  // Half-open on the right and top edges, so that neighbouring bands never both claim a pixel.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < Right() && p.y >= y && p.y < Top(); }
  bool operator==(const PixelRect&) const = default;
};

// The overlap of two rectangles (zero-sized when they do not meet).
inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.Right(), b.Right()), y1 = std::min(a.Top(), b.Top());
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

}  // namespace pipsim
