// The screen's 3-D view: an orthographic camera that sees 10 world units from the bottom of the
// screen (y = -5) to the top (y = +5), as wide as the aspect ratio gives, looking along +z from
// z = -10; and the spheres placed in it, which pick rays can hit.
//
// With this camera a world point at depth 5 has y > -2 exactly when the pointer is above 30 % of
// the screen height: y = (10 * py - 5 * height) / height, exact for whole pixel positions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/geometry.h"

namespace pipsim {

// A primitive sphere of diameter 1 at scale 1, drawn with a lit diffuse look.
struct Sphere {
  std::string name = "Sphere";
  Vec3 position;
  Vec3 scale{1, 1, 1};
  Color color{0.5f, 0.5f, 0.5f, 1};
  bool visible = true;

  float Radius() const;  // in world units
  // Every field: the host compares frames' spheres to skip drawing one that shows nothing new.
  bool operator==(const Sphere&) const = default;
};

struct Ray {
  Vec3 origin;
  Vec3 direction{0, 0, 1};
};

struct RaycastHit {
  Sphere* object = nullptr;
  Vec3 point;
  float distance = 0;
};

class View {
 public:
  static constexpr float kHalfHeight = 5;  // world units from the centre to the top edge
  static constexpr float kCameraZ = -10;

  void SetScreenSize(int width, int height);
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  float WorldUnitsWide() const;

  // screen: x and y in pixels (origin bottom-left), z the depth in front of the camera.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Ray ScreenPointToRay(Vec2 screenPixels) const;

  // The nearest visible sphere the ray passes through.
  std::optional<RaycastHit> Raycast(const Ray& ray) const;

  Sphere* CreateSphere();
  // Removes the sphere at once; the pointer is invalid afterwards. Unknown pointers are ignored.
  void Destroy(Sphere* sphere);
  void DestroyAll() { spheres_.clear(); }
  const std::vector<std::unique_ptr<Sphere>>& spheres() const { return spheres_; }

 private:
  int width_ = 1;
  int height_ = 1;
  std::vector<std::unique_ptr<Sphere>> spheres_;
};

}  // namespace pipsim
