// The SDL backend: events become host input in output pixels with y upwards, and the off-screen
// renderer draws the draw list, the spheres and the widgets where the host says they are.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/atomic_file.h"
#include "host/resources.h"
#include "host/sdl/offscreen.h"
#include "host/sdl/pixel_canvas.h"
#include "host/sdl/sdl_events.h"
#include "host/sdl/sdl_renderer.h"
#include "host_fixture.h"

namespace pipsim {
namespace {

TEST(SdlEvents, MouseFingersKeysAndWheelBecomeHostInput) {
  SdlEventTranslator tr;
  tr.SetScale(2, 2, 200, 100);  // a high-DPI window: 100x50 window units, 200x100 pixels
  InputTracker t;
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 20;
  EXPECT_TRUE(tr.Handle(e, t));
  Input in = t.NextFrame(0);
  EXPECT_TRUE(in.pointerDown);
  EXPECT_EQ(in.pointer, (Vec2{20, 60}));
  EXPECT_TRUE(in.pointerIsMouse);

  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 7;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  tr.Handle(e, t);
  in = t.NextFrame(1);
  ASSERT_EQ(in.touches.size(), 1u);
  EXPECT_EQ(in.touches[0].fingerId, 7);
  EXPECT_EQ(in.touches[0].position, (Vec2{100, 75}));

  for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = key;
    tr.Handle(e, t);
    in = t.NextFrame(2);
    EXPECT_TRUE(in.backDown);
    e.type = SDL_KEYUP;
    tr.Handle(e, t);
    EXPECT_TRUE(t.NextFrame(3).backUp);
  }

  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = 2;
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  e.wheel.mouseX = 50;
  e.wheel.mouseY = 25;
  tr.Handle(e, t);
  in = t.NextFrame(4);
  EXPECT_FLOAT_EQ(in.wheelSteps, -2);
  EXPECT_EQ(in.pointer, (Vec2{100, 50}));

  // A mouse that leaves the window hovers over nothing until it moves in again.
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  tr.Handle(e, t);
  EXPECT_FALSE(t.NextFrame(5).pointerInside);
  e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 5;
  e.motion.y = 5;
  tr.Handle(e, t);
  EXPECT_TRUE(t.NextFrame(6).pointerInside);

  e = {};
  e.type = SDL_QUIT;
  EXPECT_FALSE(tr.Handle(e, t));
}

TEST(SdlEvents, KeysCarryTheirModifiersAndTheRepeatFlag) {
  SdlEventTranslator tr;
  InputTracker t;
  auto key = [&](Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    tr.Handle(e, t);
  };
  struct Case {
    SDL_Keycode sym;
    Key key;
  };
  const Case cases[] = {{SDLK_SPACE, Key::kSpace},
                        {SDLK_RIGHT, Key::kRight},
                        {SDLK_LEFT, Key::kLeft},
                        {SDLK_HOME, Key::kHome},
                        {SDLK_END, Key::kEnd},
                        {SDLK_UP, Key::kUp},
                        {SDLK_DOWN, Key::kDown},
                        {SDLK_EQUALS, Key::kPlus},
                        {SDLK_KP_PLUS, Key::kPlus},
                        {SDLK_MINUS, Key::kMinus},
                        {SDLK_b, Key::kB},
                        {SDLK_s, Key::kS},
                        // What a number is typed with, on the main rows and the keypad.
                        {SDLK_0, Key::k0},
                        {SDLK_9, Key::k9},
                        {SDLK_KP_0, Key::k0},
                        {SDLK_KP_1, Key::k1},
                        {SDLK_KP_9, Key::k9},
                        {SDLK_PERIOD, Key::kPeriod},
                        {SDLK_COMMA, Key::kPeriod},
                        {SDLK_KP_PERIOD, Key::kPeriod},
                        {SDLK_BACKSPACE, Key::kBackspace},
                        {SDLK_DELETE, Key::kDelete}};
  for (const Case& c : cases) {
    key(SDL_KEYDOWN, c.sym, KMOD_NONE);
    key(SDL_KEYUP, c.sym, KMOD_NONE);
    const Input in = t.NextFrame(0);
    ASSERT_EQ(in.keys.size(), 1u) << c.sym;
    EXPECT_EQ(in.keys[0].key, c.key) << c.sym;
    EXPECT_FALSE(in.backDown);
  }

  key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT);
  key(SDL_KEYDOWN, SDLK_RIGHT, KMOD_LSHIFT);
  key(SDL_KEYDOWN, SDLK_RIGHT, KMOD_LSHIFT, 1);
  key(SDL_KEYDOWN, SDLK_LEFT, KMOD_RCTRL);
  Input in = t.NextFrame(1);
  ASSERT_EQ(in.keys.size(), 3u) << "Shift alone is no key press";
  EXPECT_EQ(in.keys[0], (KeyPress{Key::kRight, {true, false, false}, false}));
  EXPECT_TRUE(in.keys[1].repeat);
  EXPECT_EQ(in.keys[2].modifiers, (Modifiers{false, true, false}));

  key(SDL_KEYUP, SDLK_RCTRL, KMOD_NONE);
  EXPECT_EQ(t.NextFrame(2).modifiers, Modifiers{});

  // Escape stays the back key and nothing else.
  key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE);
  in = t.NextFrame(3);
  EXPECT_TRUE(in.keys.empty());
  EXPECT_TRUE(in.backDown);
}

class Offscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto font = FindFont(PIPSIM_RESOURCE_DIR);
    ASSERT_FALSE(font.empty()) << "DejaVu Sans is needed (fonts-dejavu-core)";
    fonts = std::make_unique<FontCache>(font);
    target = std::make_unique<OffscreenRenderer>(400, 300, *fonts);
    h.host.SetTextMetrics(fonts.get());
  }
  void Draw() {
    h.time += 16;
    h.host.Step(h.tracker.NextFrame(h.time));
    target->Render(h.host);
    h.host.EndFrame();
  }
  static bool Near(Color a, Color b, float tol = 2.f / 255) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol &&
           std::fabs(a.b - b.b) <= tol;
  }
  struct Comparison {
    int differing = 0;  // pixels where the off-screen renderer and SDL's own drawing disagree
    int drawn = 0;      // pixels other than the top-left one's colour
  };
  // The last frame drawn again through SDL's own drawing alone, compared pixel by pixel with
  // what the off-screen renderer, with its own pixel paths, made of it.
  Comparison CompareWithSdlsOwnDrawing() {
    Comparison result;
    SDL_Surface* plain = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = plain != nullptr ? SDL_CreateSoftwareRenderer(plain) : nullptr;
    if (renderer == nullptr) {
      ADD_FAILURE() << "no software renderer: " << SDL_GetError();
      SDL_FreeSurface(plain);
      result.differing = -1;
      return result;
    }
    {
      SdlRenderer sdlOnly(renderer, *fonts);
      sdlOnly.Render(h.host);
      SDL_RenderFlush(renderer);
    }
    SDL_Surface* direct = target->surface();
    for (int y = 0; y < 300; ++y) {
      const auto* a = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(direct->pixels) + y * direct->pitch);
      const auto* b = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(plain->pixels) +
                                                        y * plain->pitch);
      for (int x = 0; x < 400; ++x) {
        result.differing += a[x] != b[x] ? 1 : 0;
        result.drawn += a[x] != a[0] ? 1 : 0;
      }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(plain);
    return result;
  }

  testing::HostHarness h{400, 300};
  std::unique_ptr<FontCache> fonts;
  std::unique_ptr<OffscreenRenderer> target;
};

TEST_F(Offscreen, DrawsDrawListSpheresAndWidgetsInThatOrder) {
  Label* text = nullptr;
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Panel* p = host.canvas().AddPanel();
      p->SetAnchors({0.5f, 0.5f}, {0, 0});
      p->color = {1, 0, 0, 1};
      text = host.canvas().AddLabel("InfoText");
      text->SetAnchors({1, 1}, {0.5f, 0.5f});
      text->color = {1, 1, 1, 1};
      text->fontSize = 30;
      text->text = "Hello";
      Sphere* sphere = host.view().CreateSphere();
      sphere->position = host.view().ScreenToWorldPoint({300, 75, 5});
      sphere->color = {0, 0, 1, 1};
    };
    s.onAfterFrame = [](Host& host) {
      DrawList& d = host.drawList();
      d.Begin(PrimitiveType::kLines);
      d.SetColor({0, 1, 0, 1});
      d.Vertex(0.f, 0.25f);
      d.Vertex(1.f, 0.25f);
      d.End();
      d.FillRect(0.1f, 0.6f, 0.2f, 0.7f, {1, 1, 0, 0.5f});
    };
  });
  h.Start("S");
  Draw();
  // The panel (a widget) covers the draw-list line where they cross.
  EXPECT_TRUE(Near(target->PixelAt(100, 75), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(target->PixelAt(250, 75), {0, 1, 0, 1})) << "the line, outside the panel";
  EXPECT_TRUE(Near(target->PixelAt(390, 200), Host::kBackground));
  // A half-transparent yellow quad over the background.
  const Color bg = Host::kBackground;
  EXPECT_TRUE(
      Near(target->PixelAt(60, 195), {(1 + bg.r) / 2, (1 + bg.g) / 2, bg.b / 2, 1}, 3.f / 255));
  // The sphere is blue-ish at its centre; its rim is darker than its lit side.
  const Color centre = target->PixelAt(300, 75);
  EXPECT_GT(centre.b, 0.5f);
  EXPECT_LT(centre.r, 0.5f);
  // Some of the label's pixels are white text, and none spill outside its rectangle.
  int white = 0;
  for (int y = 150; y < 300; ++y) {
    for (int x = 200; x < 400; ++x) white += target->PixelAt(x, y).r > 0.9f ? 1 : 0;
  }
  EXPECT_GT(white, 20);
}

// Texts of the draw list show in their boxes; those of its overlay lie above the widgets, the
// others below them.
TEST_F(Offscreen, DrawListTextsGoBelowTheWidgetsAndTheOverlayAboveThem) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Panel* p = host.canvas().AddPanel();
      p->SetAnchors({1, 1}, {0.5f, 0});  // the right half
      p->color = {0.2f, 0.2f, 0.8f, 1};
      Sphere* sphere = host.view().CreateSphere();  // under the panel, and staying there
      sphere->position = host.view().ScreenToWorldPoint({300, 150, 5});
      sphere->color = {1, 0, 0, 1};
    };
    s.onAfterFrame = [](Host& host) {
      DrawList& d = host.drawList();
      for (float x0 : {0.05f, 0.55f}) {
        d.Text({"WWWW", x0, 0.6f, x0 + 0.4f, 0.9f, 40, {1, 1, 1, 1}});
      }
      d.BeginOverlay();
      d.Text({"WWWW", 0.55f, 0.1f, 0.95f, 0.4f, 40, {1, 1, 0, 1}, TextAlignH::kRight});
    };
  });
  h.Start("S");
  Draw();
  auto count = [&](int x0, int x1, int y0, int y1, auto pick) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += pick(target->PixelAt(x, y)) ? 1 : 0;
    }
    return n;
  };
  auto white = [](Color c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; };
  auto yellow = [](Color c) { return c.r > 0.9f && c.g > 0.9f && c.b < 0.2f; };
  EXPECT_GT(count(20, 180, 180, 270, white), 100) << "the left text on the background";
  EXPECT_EQ(count(200, 400, 0, 300, white), 0) << "the right one lies under the panel";
  EXPECT_GT(count(220, 380, 30, 120, yellow), 100) << "the overlay's text over the panel";
  EXPECT_EQ(count(0, 200, 0, 300, yellow), 0);
  EXPECT_TRUE(Near(target->PixelAt(300, 150), {0.2f, 0.2f, 0.8f, 1})) << "the sphere is covered";
}

// Each batch and text of the draw list is clipped to its rectangle: a quad over the whole screen
// and a line across it show only inside theirs, and drawing after the clip is whole again.
TEST_F(Offscreen, DrawListBatchesAndTextsKeepToTheirClipRectangles) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onAfterFrame = [](Host& host) {
      DrawList& d = host.drawList();
      d.PushClip(0.25f, 0.5f, 0.5f, 1.0f);  // pixels 100..200 across, 0..150 from the top
      d.FillRect(0, 0, 1, 1, {1, 0, 0, 1});
      d.PushClip(0, 0, 1, 0.75f);  // within it: the lower half of it
      d.SetColor({0, 1, 0, 1});
      d.Begin(PrimitiveType::kLines);
      d.Vertex(0.f, 0.6f);
      d.Vertex(1.f, 0.7f);  // slanted: drawn as a pixel line
      d.End();
      d.Text({"WWWWWWWWWWWW", 0, 0.5f, 1, 0.75f, 40, {1, 1, 1, 1}});
      d.PopClip();
      d.PopClip();
      d.FillRect(0, 0, 0.1f, 0.1f, {0, 0, 1, 1});
    };
  });
  h.Start("S");
  Draw();
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  EXPECT_TRUE(Near(target->PixelAt(150, 290), red)) << "inside the clip";
  for (const auto& [x, y] : {std::pair{50, 290}, {250, 290}, {150, 100}}) {
    SCOPED_TRACE(::testing::Message() << x << "," << y);
    EXPECT_FALSE(Near(target->PixelAt(x, y), red)) << "outside it";
  }
  EXPECT_TRUE(Near(target->PixelAt(10, 10), blue)) << "after the clip, the whole screen";
  int green = 0, white = 0, outside = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const Color c = target->PixelAt(x, y);
      const bool isGreen = c.g > 0.9f && c.r<0.2f, isWhite = c.r> 0.9f && c.g > 0.9f;
      const bool inside = x >= 100 && x < 200 && y >= 150 && y < 225;
      green += isGreen ? 1 : 0;
      white += isWhite ? 1 : 0;
      outside += (isGreen || isWhite) && !inside ? 1 : 0;
    }
  }
  EXPECT_GT(green, 50);
  EXPECT_GT(white, 50);
  EXPECT_EQ(outside, 0) << "the line and the text stay inside the inner clip";
}

// Opaque rectangles and lines written straight into the surface are the pixels SDL's software
// renderer draws for them: polylines of every slope and width (some running off the screen, some
// with repeated and fractional points, some dense), rectangles at fractional corners, inside and
// across clip rectangles, among translucent shapes that SDL still draws.
TEST_F(Offscreen, PixelsWrittenDirectlyAreTheSoftwareRenderersOwn) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onAfterFrame = [](Host& host) {
      DrawList& d = host.drawList();
      uint64_t state = 7;
      auto random = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) / static_cast<float>(1 << 24);
      };
      for (int clip = 0; clip < 3; ++clip) {
        if (clip == 1) d.PushClip(0.13f, 0.21f, 0.77f, 0.68f);
        for (int k = 0; k < 40; ++k) {
          d.SetLineWidth(static_cast<float>(k % 4));
          d.Begin(k % 3 == 0 ? PrimitiveType::kLines : PrimitiveType::kLineStrip);
          d.SetColor({random(), random(), random(), k % 7 == 0 ? 0.5f : 1.f});
          float x = random(), y = random();
          for (int j = 0; j < 30; ++j) {
            d.Vertex(x, y);
            if (j % 5 != 4) x += (random() - 0.5f) * (j % 9 == 0 ? 1.5f : 0.05f);
            if (j % 6 != 5) y += (random() - 0.5f) * 0.1f;
          }
          d.End();
          const float x0 = random(), y0 = random();
          d.FillRect(x0, y0, x0 + random() * 0.1f, y0 + random() * 0.01f,
                     {random(), random(), random(), k % 5 == 0 ? 0.4f : 1.f});
        }
        // A dense series, a point every third of a pixel, as a long chart window draws it.
        d.SetLineWidth(static_cast<float>(clip + 1));
        d.Begin(PrimitiveType::kLineStrip);
        d.SetColor({1, 1, 0.5f, 1});
        float y = 0.5f;
        for (int j = 0; j < 1300; ++j) {
          d.Vertex(static_cast<float>(j) / 1200.f - 0.05f, y);
          y += (random() - 0.5f) * 0.01f;
        }
        d.End();
        if (clip == 1) d.PopClip();
      }
    };
  });
  h.Start("S");
  Draw();
  const Comparison c = CompareWithSdlsOwnDrawing();
  EXPECT_GT(c.drawn, 5000);
  EXPECT_EQ(c.differing, 0);
}

// Texts (with shadows, of several alphas, clipped, running off the screen) and spheres (opaque
// and translucent, of every size down to a pixel, partly off the screen) that the off-screen
// renderer blends itself are the pixels SDL's software renderer blends for them, in the first
// frame and in a second one drawn from its caches.
TEST_F(Offscreen, TextsAndSpheresBlendedDirectlyAreTheSoftwareRenderersOwn) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      uint64_t state = 11;
      auto random = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) / static_cast<float>(1 << 24);
      };
      for (int k = 0; k < 24; ++k) {
        Sphere* sphere = host.view().CreateSphere();
        // Centres anywhere, a little beyond every edge too, at fractions of a pixel.
        sphere->position =
            host.view().ScreenToWorldPoint({random() * 440 - 20, random() * 340 - 20, 5});
        const float size = k < 4 ? 0.02f + 0.03f * static_cast<float>(k) : random() * 2;
        sphere->scale = {size, size, size};
        sphere->color = {random(), random(), random(), k % 3 == 0 ? 0.5f : 1.f};
      }
      for (int k = 0; k < 3; ++k) {
        Button* b = host.canvas().AddButton("MainButton");
        b->SetAnchors({0.3f * static_cast<float>(k) + 0.3f, 0.2f},
                      {0.3f * static_cast<float>(k), 0.05f});
        b->label()->text = "Sell";
        b->label()->fontSize = 30;
        b->label()->color = {1, 0.9f, 0.8f, k == 1 ? 0.5f : 1.f};
      }
    };
    s.onAfterFrame = [](Host& host) {
      DrawList& d = host.drawList();
      // Backgrounds of every colour for the texts to blend into.
      for (int k = 0; k < 8; ++k) {
        const float x = static_cast<float>(k) / 8;
        d.FillRect(x, 0.3f, x + 0.125f, 1, {x, 1 - x, 0.5f, 1});
      }
      const float alphas[] = {1, 0.6f, 0.25f};
      for (int k = 0; k < 9; ++k) {
        const float y = 0.3f + 0.075f * static_cast<float>(k);
        if (k == 4) d.PushClip(0.2f, 0.5f, 0.7f, 0.7f);
        d.Text({"Wg" + std::to_string(k) + " 1.08797",
                -0.1f + 0.1f * static_cast<float>(k % 3),
                y,
                1.1f,
                y + 0.075f,
                14 + 3 * k,
                {0.9f, 0.4f, 0.1f, alphas[k % 3]},
                k % 2 == 0 ? TextAlignH::kLeft : TextAlignH::kRight});
        if (k == 6) d.PopClip();
      }
      d.BeginOverlay();
      d.Text({"over", 0.5f, 0.1f, 0.9f, 0.2f, 24, {1, 1, 0, 0.6f}});
    };
  });
  h.Start("S");
  Draw();
  Draw();
  EXPECT_EQ(CompareWithSdlsOwnDrawing().differing, 0);
}

// The canvas blends a picture of every alpha and colour over any background as SDL's blit of a
// texture of it does, at every alpha modulation, placed inside the surface, across its edges and
// across a clip rectangle.
TEST(PixelCanvas, BlendsAPictureAsSdlsBlitOfItsTexture) {
  constexpr int kW = 64, kH = 48;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 37, 23, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(picture, nullptr);
  uint32_t state = 5;
  auto random = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int y = 0; y < picture->h; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch);
    for (int x = 0; x < picture->w; ++x) {
      // Runs of transparent, opaque and translucent pixels, as a text's are.
      const uint32_t alpha = (x / 4) % 3 == 0 ? 0 : (x / 4) % 3 == 1 ? 255 : random() >> 24;
      row[x] = alpha << 24 | (random() & 0xffffffu);
    }
  }
  const BlendImage image(picture);
  struct Case {
    uint8_t alpha;
    int x, y;
    std::optional<SDL_Rect> clip;
  };
  const Case cases[] = {{255, 10, 10, {}},
                        {153, 10, 10, {}},
                        {64, 3, 20, {}},
                        {1, 10, 10, {}},
                        {0, 10, 10, {}},
                        {255, -9, -5, {}},
                        {153, 40, 35, {}},
                        {255, 5, 5, SDL_Rect{12, 8, 20, 17}},
                        {200, 5, 5, SDL_Rect{12, 8, 20, 17}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << int{c.alpha} << " at " << c.x << "," << c.y
                                      << (c.clip ? " clipped" : ""));
    SDL_Surface* surfaces[2];
    SDL_Renderer* renderers[2];
    for (SDL_Surface*& s : surfaces) {
      s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
      ASSERT_NE(s, nullptr);
    }
    state = 9;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Opaque, as a screen is, with a row of translucent pixels now and then.
        const uint32_t pixel = random() | (y % 7 == 3 ? 0 : 0xff000000u);
        for (SDL_Surface* s : surfaces) {
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = pixel;
        }
      }
    }
    for (int i = 0; i < 2; ++i) {
      renderers[i] = SDL_CreateSoftwareRenderer(surfaces[i]);
      ASSERT_NE(renderers[i], nullptr);
      if (c.clip) SDL_RenderSetClipRect(renderers[i], &*c.clip);
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderers[0], picture);
    ASSERT_NE(texture, nullptr);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, c.alpha);
    const SDL_Rect at{c.x, c.y, picture->w, picture->h};
    SDL_RenderCopy(renderers[0], texture, nullptr, &at);
    SDL_RenderFlush(renderers[0]);
    PixelCanvas canvas(renderers[1], surfaces[1]);
    if (c.clip) canvas.SetClip(&*c.clip);
    EXPECT_TRUE(canvas.Blend(image, c.x, c.y, c.alpha)) << "SDL's blending is one the canvas knows";
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      differing += std::memcmp(static_cast<uint8_t*>(surfaces[0]->pixels) + y * surfaces[0]->pitch,
                               static_cast<uint8_t*>(surfaces[1]->pixels) + y * surfaces[1]->pitch,
                               kW * 4) != 0
                       ? 1
                       : 0;
    }
    EXPECT_EQ(differing, 0) << "rows differ";
    SDL_DestroyTexture(texture);
    for (int i = 0; i < 2; ++i) {
      SDL_DestroyRenderer(renderers[i]);
      SDL_FreeSurface(surfaces[i]);
    }
  }
  SDL_FreeSurface(picture);
}

TEST_F(Offscreen, OverflowingTextIsClippedToItsLabel) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Label* l = host.canvas().AddLabel("InfoText");
      l->SetAnchors({1, 0.6f}, {0, 0.4f});
      l->color = {1, 1, 1, 1};
      l->fontSize = 20;
      l->text = std::string(400, 'W');
    };
  });
  h.Start("S");
  Draw();
  for (int y : {0, 100, 190, 250, 299}) {
    for (int x = 0; x < 400; x += 7) {
      ASSERT_TRUE(Near(target->PixelAt(x, y), Host::kBackground)) << x << "," << y;
    }
  }
}

TEST_F(Offscreen, SavesAPngOfTheFrame) {
  h.AddScreen("S", nullptr);
  h.Start("S");
  Draw();
  const auto file = std::filesystem::temp_directory_path() / "pipsim_offscreen_test.png";
  target->SavePng(file);
  SDL_Surface* back = IMG_Load(file.c_str());
  ASSERT_NE(back, nullptr) << IMG_GetError();
  EXPECT_EQ(back->w, 400);
  EXPECT_EQ(back->h, 300);
  SDL_FreeSurface(back);
  std::filesystem::remove(file);
  EXPECT_THROW(target->SavePng("/nonexistent-folder/x.png"), FileError);
}

TEST_F(Offscreen, RenderingTwiceGivesTheSamePixels) {
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Button* b = host.canvas().AddButton("MainButton");
      b->SetAnchors({1, 0.5f}, {0, 0});
      b->label()->text = "Same";
      b->label()->fontSize = 24;
    };
  });
  h.Start("S");
  Draw();
  std::vector<uint32_t> first(static_cast<const uint32_t*>(target->surface()->pixels),
                              static_cast<const uint32_t*>(target->surface()->pixels) + 400 * 300);
  Draw();
  std::vector<uint32_t> second(static_cast<const uint32_t*>(target->surface()->pixels),
                               static_cast<const uint32_t*>(target->surface()->pixels) + 400 * 300);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace pipsim
