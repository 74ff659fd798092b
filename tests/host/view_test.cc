// The orthographic 3-D view: screen <-> world conversions, pick rays and the chart's gesture gate.
#include <gtest/gtest.h>

#include "host/view.h"

namespace pipsim {
namespace {

// Checks an orthographic view's conversions between pixels and world space, and the sphere picking
// that starts from a pixel. Ten world units span the screen height, so 720 pixels give 72 pixels a
// unit, and a width of 1280 reaches about 8.89 units to either side of the centre. Depth is
// measured along z from a camera plane at z = -10, so a depth of 5 lands at z = -5. The screen
// size has to be set before converting, because both scales come from it.
TEST(View, TenWorldUnitsHighAndAsWideAsTheAspect) {
  View v;
  v.SetScreenSize(1280, 720);
  EXPECT_EQ(v.ScreenToWorldPoint({0, 0, 5}), (Vec3{-1280.f / 720 * 5, -5, -5}));
  EXPECT_EQ(v.ScreenToWorldPoint({1280, 720, 5}), (Vec3{1280.f / 720 * 5, 5, -5}));
  EXPECT_EQ(v.ScreenToWorldPoint({640, 360, 0}), (Vec3{0, 0, -10}));
  EXPECT_FLOAT_EQ(v.WorldUnitsWide(), 10 * 1280.f / 720);
  for (Vec3 p : {Vec3{20, 700, 5}, Vec3{1000.5f, 3.25f, 2}, Vec3{0, 0, 0}}) {
    const Vec3 back = v.WorldToScreenPoint(v.ScreenToWorldPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
    EXPECT_NEAR(back.z, p.z, 1e-5);
  }
}

TEST(View, GestureGateIsThirtyPercentOfTheHeightOnEveryScreen) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{1080, 1920},
                      std::pair{1920, 1080}, std::pair{777, 333}, std::pair{100, 101}}) {
    View v;
    v.SetScreenSize(w, h);
    for (int py = 0; py <= h; ++py) {
      const bool above = 10 * py > 3 * h;  // py > 0.3 h, in integers
      // World y is 10 * py / h - 5, so -2 lies at 0.3 h. At h = 720, row 216 must give no more
      // than -2 despite float rounding, and row 217 must pass.
      const float y = v.ScreenToWorldPoint({10, static_cast<float>(py), 5}).y;
      ASSERT_EQ(y > -2, above) << w << "x" << h << " at py " << py << ": y " << y;
    }
  }
}

TEST(View, PickRayHitsTheSphereUnderThePointAndOnlyThat) {
  View v;
  v.SetScreenSize(1280, 720);
  Sphere* s = v.CreateSphere();
  s->scale = {0.5f, 0.5f, 0.5f};
  s->position = v.ScreenToWorldPoint({20, 400, 5});
  EXPECT_EQ(s->name, "Sphere");

  auto hit = v.Raycast(v.ScreenPointToRay({20, 400}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->object, s);
  EXPECT_EQ(hit->object->name, "Sphere");
  // The sphere's radius is 0.25 world units = 18 px on a 720 px screen.
  EXPECT_TRUE(v.Raycast(v.ScreenPointToRay({20, 417})).has_value());
  EXPECT_FALSE(v.Raycast(v.ScreenPointToRay({20, 419})).has_value());
  EXPECT_FALSE(v.Raycast(v.ScreenPointToRay({640, 400})).has_value());

  s->visible = false;
  EXPECT_FALSE(v.Raycast(v.ScreenPointToRay({20, 400})).has_value());
  s->visible = true;
  v.Destroy(s);
  EXPECT_TRUE(v.spheres().empty());
  EXPECT_FALSE(v.Raycast(v.ScreenPointToRay({20, 400})).has_value());
}

TEST(View, NearestSphereWins) {
  View v;
  v.SetScreenSize(800, 800);
  Sphere* far = v.CreateSphere();
  // The farther sphere is created first, so returning the first hit instead of the closest would
  // fail here.
  far->position = {0, 0, 5};
  far->name = "Far";
  Sphere* near = v.CreateSphere();
  near->position = {0, 0, -5};
  auto hit = v.Raycast(v.ScreenPointToRay({400, 400}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->object, near);
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);  // from z = -10 to the near surface at z = -5.5
}

}  // namespace
}  // namespace pipsim
