#include "host/view.h"

#include <algorithm>
#include <cmath>

namespace pipsim {

float Sphere::Radius() const {
  return 0.5f * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

void View::SetScreenSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

float View::WorldUnitsWide() const {
  return 2 * kHalfHeight * static_cast<float>(width_) / static_cast<float>(height_);
}

Vec3 View::ScreenToWorldPoint(Vec3 screen) const {
  // Written as one division so that whole pixel positions give exact world values.
  const double w = width_, h = height_;
  const double x = (2 * kHalfHeight * screen.x - kHalfHeight * w) / h;
  const double y = (2 * kHalfHeight * screen.y - kHalfHeight * h) / h;
  return {static_cast<float>(x), static_cast<float>(y), kCameraZ + screen.z};
}

Vec3 View::WorldToScreenPoint(Vec3 world) const {
  const double w = width_, h = height_;
  const double px = (world.x * h + kHalfHeight * w) / (2 * kHalfHeight);
  const double py = (world.y * h + kHalfHeight * h) / (2 * kHalfHeight);
  return {static_cast<float>(px), static_cast<float>(py), world.z - kCameraZ};
}

Ray View::ScreenPointToRay(Vec2 screenPixels) const {
  return Ray{ScreenToWorldPoint({screenPixels.x, screenPixels.y, 0}), {0, 0, 1}};
}

std::optional<RaycastHit> View::Raycast(const Ray& ray) const {
  // The camera is orthographic, so every pick ray runs along +z.
  std::optional<RaycastHit> best;
  for (const auto& s : spheres_) {
    if (!s->visible) continue;
    const float r = s->Radius();
    const float dx = ray.origin.x - s->position.x;
    const float dy = ray.origin.y - s->position.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > r * r) continue;
    const float entryZ = s->position.z - std::sqrt(r * r - d2);
    if (s->position.z + r < ray.origin.z) continue;  // behind the camera
    const float distance = std::max(0.f, entryZ - ray.origin.z);
    if (!best || distance < best->distance) {
      best = RaycastHit{s.get(), {ray.origin.x, ray.origin.y, ray.origin.z + distance}, distance};
    }
  }
  return best;
}

Sphere* View::CreateSphere() {
  spheres_.push_back(std::make_unique<Sphere>());
  return spheres_.back().get();
}

void View::Destroy(Sphere* sphere) {
  std::erase_if(spheres_, [sphere](const std::unique_ptr<Sphere>& s) { return s.get() == sphere; });
}

}  // namespace pipsim
