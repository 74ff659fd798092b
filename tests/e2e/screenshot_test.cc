// Every screen rendered off-screen at 1280x720 and 720x1280: a few pixels where the widgets are
// said to be, and the widget rectangles themselves. The PNGs are written to screenshots/ in the
// test's working folder for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "app/app_core.h"
#include "host/resources.h"
#include "host/sdl/offscreen.h"
#include "market/trading_user.h"
#include "persistence/save_load.h"
#include "screens/create_new_game.h"
#include "screens/help.h"
#include "screens/load_menu.h"
#include "screens/main_menu.h"
#include "screens/screen_names.h"

namespace pipsim {
namespace {

// Drives the host with synthetic pointer input and a hand-advanced clock, then checks what each
// frame leaves in an off-screen target. A test opens a screen by name, casts the host's current
// screen to its concrete type to reach the widgets, and samples pixels at places taken mostly from
// the widgets' own rectangles, so the checks follow the layout at either size. Input goes to the
// tracker, Frame turns it into a step and a drawing, and only then do the pixels show its effect.
struct Size {
  int w, h;
};

class Screenshots : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps overlapping runs out of each other's folder, which matters because
    // TearDown deletes the whole of it.
    data = std::filesystem::temp_directory_path() / ("pipsim_shots_" + std::to_string(rd()));
    // Saved users live in statics that outlast a Host, so state left by an earlier test in this
    // process is cleared before the folders are set.
    ResetAppState();
    ConfigureFolders(host, {data, PIPSIM_RESOURCE_DIR});
    RegisterScreens(host);
    fonts = std::make_unique<FontCache>(FindFont(PIPSIM_RESOURCE_DIR));
    host.SetTextMetrics(fonts.get());
    target = std::make_unique<OffscreenRenderer>(GetParam().w, GetParam().h, *fonts);
    tracker.SetScreenSize(GetParam().w, GetParam().h);
    tracker.PointerMove({0, 0}, false);
    std::filesystem::create_directories("screenshots");
  }
  void TearDown() override {
    // host is declared before fonts and therefore destroyed after it; clearing the raw pointer
    // here keeps host from holding a dangling one in between.
    host.SetTextMetrics(nullptr);
    ResetAppState();
    std::filesystem::remove_all(data);
  }

  // One frame, drawn; the screen switch of the frame is applied only when `finish`.
  void Frame(bool finish = true) {
    // A fixed step per frame keeps timing independent of how fast the machine runs.
    time += 16;
    host.Step(tracker.NextFrame(time));
    // Rendering comes before EndFrame so that the picture shows the screen that handled the input,
    // even when a switch is pending. A caller passing false must call host.EndFrame() itself.
    target->Render(host);
    if (finish) host.EndFrame();
  }
  void Open(const char* name) {
    host.LoadScreen(name);
    Frame();
  }
  // Press and release go into separate frames, so a tap costs two frames and advances the clock by
  // 32. `finish` affects the release frame only; the press frame is always finished.
  void Tap(Vec2 p, bool finish = true) {
    tracker.PointerDown(p, false);
    Frame();
    tracker.PointerUp(p, false);
    Frame(finish);
  }
  void Save(const std::string& name) {
    // The size in the name stops the two parameter runs from overwriting each other's pictures.
    target->SavePng("screenshots/" + name + "_" + std::to_string(GetParam().w) + "x" +
                    std::to_string(GetParam().h) + ".png");
  }
  Color At(Vec2 p) const { return target->PixelAt(static_cast<int>(p.x), static_cast<int>(p.y)); }
  static void ExpectColour(Color got, Color want, const char* what) {
    // The tolerance is two and a half steps of an 8-bit channel. A wanted 0.35 is 89.25 steps,
    // which such a channel can only hold as a whole number like 89. Alpha is not compared.
    EXPECT_NEAR(got.r, want.r, 2.5 / 255) << what;
    EXPECT_NEAR(got.g, want.g, 2.5 / 255) << what;
    EXPECT_NEAR(got.b, want.b, 2.5 / 255) << what;
  }
  // Pixels in the rectangle's middle third that differ clearly from `fill`: the label's text.
  int TextPixels(const PixelRect& r, Color fill) const {
    int n = 0;
    // y grows upwards here, from r.y to Top(). Every second pixel is read in both directions, so
    // the count is about a quarter of the real number of text pixels.
    for (int y = static_cast<int>(r.y + r.height / 3); y < static_cast<int>(r.Top() - r.height / 3);
         y += 2) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.Right()); x += 2) {
        const Color c = target->PixelAt(x, y);
        // The three channel differences are summed: white on a 0.35 grey gives 1.95 and counts,
        // while a 0.45 grey on it gives 0.3 and does not.
        if (std::fabs(c.r - fill.r) + std::fabs(c.g - fill.g) + std::fabs(c.b - fill.b) > 0.5f) {
          ++n;
        }
      }
    }
    return n;
  }
  // A point inside the rectangle clear of its border and centred text.
  static Vec2 Plain(const PixelRect& r) { return {r.x + r.width * 0.03f, r.y + r.height * 0.15f}; }

  std::filesystem::path data;
  Host host;
  InputTracker tracker;
  std::unique_ptr<FontCache> fonts;
  std::unique_ptr<OffscreenRenderer> target;
  int64_t time = 0;
};

TEST_P(Screenshots, MainMenu) {
  const auto [w, h] = GetParam();
  Open(kMainMenuScene);
  Save("main_menu");
  auto& m = *dynamic_cast<MainMenu*>(host.screen());
  // At a height of 720 the button starts at 576 and is 144 tall, so it reaches the top edge.
  EXPECT_EQ(m.startNewGameButton->rect(),
            (PixelRect{0, 0.8f * static_cast<float>(h), static_cast<float>(w),
                       static_cast<float>(h) - 0.8f * static_cast<float>(h)}));
  ExpectColour(At(Plain(m.startNewGameButton->rect())), {0.35f, 0.35f, 0.35f, 1}, "New Game");
  ExpectColour(At(Plain(m.exitButton->rect())), {0.4f, 0.1f, 0.1f, 1}, "Exit");
  ExpectColour(At({static_cast<float>(w) / 2, 0.3f * static_cast<float>(h)}), Host::kBackground,
               "the empty band");
  for (Button* b : {m.startNewGameButton, m.loadGameButton, m.helpButton, m.exitButton}) {
    EXPECT_GT(TextPixels(b->rect(), b->colors.normalColor), 20) << b->label()->text;
  }
  // Pressed, a button turns white.
  tracker.PointerDown(m.loadGameButton->rect().Center(), false);
  // No release follows, so the button is held rather than clicked and the menu stays loaded for
  // the check.
  Frame();
  ExpectColour(At(Plain(m.loadGameButton->rect())), {1, 1, 1, 1}, "pressed");
}

TEST_P(Screenshots, NewGameWithAnOpenListAndTheLoadingOverlay) {
  const auto [w, h] = GetParam();
  Open(kCreateNewGameScene);
  auto& s = *dynamic_cast<CreateNewGame*>(host.screen());
  Save("new_game");
  const Color dropdownFill = s.selectInstrument->look().fill;
  ExpectColour(At(Plain(s.selectInstrument->rect())), dropdownFill, "dropdown");
  ExpectColour(At(Plain(s.startTradingButton->rect())), {0.5f, 0.5f, 0.5f, 1}, "start");
  ExpectColour(At(Plain(s.backButton->rect())), {0, 0.1f, 0, 1}, "back");
  EXPECT_GT(TextPixels(s.selectInstrument->rect(), dropdownFill), 20);

  Tap(s.selectInstrument->rect().Center());
  ASSERT_TRUE(s.selectInstrument->IsOpen());
  Save("new_game_list");
  const auto g = s.selectInstrument->ListGeometry(w, h);
  EXPECT_GE(g.frame.y, 0);
  EXPECT_LE(g.frame.Top(), static_cast<float>(h));
  // The list lies over the start button: what shows there is the list, not the button.
  const PixelRect row = g.RowRect(2, s.selectInstrument->listScroll);
  // The offset from the row's left edge scales with the border width for this height, plus two
  // pixels, to land on the row's fill and not on a border.
  ExpectColour(At({row.x + 3 * BorderWidth(h) + 2, row.Center().y}),
               s.selectInstrument->look().listFill, "a list row");
  Tap({static_cast<float>(w) / 2, 2});  // outside: closes
  ASSERT_FALSE(s.selectInstrument->IsOpen());

  // The frame in which "Start Trading!" is clicked draws the red overlay over the bottom fifth.
  Tap(s.startTradingButton->rect().Center(), false);
  // The tap left its last frame unfinished, so the picture and `s` still belong to the new game
  // screen.
  Save("loading");
  ASSERT_NE(s.loadingText, nullptr);
  EXPECT_EQ(s.loadingText->rect(),
            (PixelRect{0, 0, static_cast<float>(w), 0.2f * static_cast<float>(h)}));
  int red = 0;
  for (int y = 0; y < static_cast<int>(0.2f * static_cast<float>(h)); y += 2) {
    for (int x = 0; x < w; x += 2) {
      const Color c = target->PixelAt(x, y);
      // Both sizes give 46080 samples, for example 72 rows of 640 at 1280x720, so more than 50 red
      // ones is a low bar that leaves room for text and blending.
      red += c.r > 0.8f && c.g < 0.2f && c.b < 0.2f ? 1 : 0;
    }
  }
  EXPECT_GT(red, 50);
  // Applies the switch held back by the tap. `s` refers to the previous screen and must not be
  // used after this.
  host.EndFrame();
  EXPECT_EQ(host.screenName(), kPlotScene);
  Frame();
  Save("trading");
}

TEST_P(Screenshots, LoadScreen) {
  {
    SaveLoad::InitUsers();
    SaveLoad::savedUsers->push_back(std::make_shared<TradingUser>(5, 10000, 1, 2));
    SaveLoad::Save();
    // Drops the list from memory after saving, so the load screen cannot simply show the objects
    // created here.
    SaveLoad::ResetStatics();
  }
  Open(kLoadTradingUserScene);
  auto& s = *dynamic_cast<LoadMenu*>(host.screen());
  Save("load");
  ExpectColour(At(Plain(s.loadUserDropdown->rect())), s.loadUserDropdown->look().fill, "load");
  ExpectColour(At(Plain(s.backButton->rect())), {0, 0.1f, 0, 1}, "back");
  Tap(s.loadUserDropdown->rect().Center());
  Save("load_list");
  const auto g = s.loadUserDropdown->ListGeometry(GetParam().w, GetParam().h);
  EXPECT_GT(TextPixels(g.RowRect(1, 0), s.loadUserDropdown->look().listFill), 20)
      << "the account's row shows its label";
}

TEST_P(Screenshots, HelpPageOnBlack) {
  const auto [w, h] = GetParam();
  Open(kHelpScene);
  auto& s = *dynamic_cast<Help*>(host.screen());
  Save("help");
  ExpectColour(At(Plain(s.basicInstructionsButton->rect())), {0.1f, 0.1f, 0.1f, 1}, "topic");
  // The keyboard-and-mouse topic fills the row between the indicator topic and Back.
  ExpectColour(At(Plain(s.desktopInstructionsButton->rect())), {0.1f, 0.1f, 0.1f, 1},
               "desktop topic");
  Tap(s.basicInstructionsButton->rect().Center());
  Save("help_basic");
  // Three pixels in from the right edge and a quarter of the way up: (1277, 180) at 1280x720.
  ExpectColour(At({static_cast<float>(w) - 3, 0.25f * static_cast<float>(h)}), {0, 0, 0, 1},
               "the black background below the page's text");
  EXPECT_GT(TextPixels({0, 0.85f * static_cast<float>(h), static_cast<float>(w),
                        0.15f * static_cast<float>(h)},
                       {0, 0, 0, 1}),
            50);
  ExpectColour(At(Plain(s.backButton->rect())), {0.2f, 0.2f, 0.2f, 1}, "back");
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screenshots, ::testing::Values(Size{1280, 720}, Size{720, 1280}),
                         [](const auto& info) {
                           // Gives readable test names such as MainMenu/1280x720; gtest accepts
                           // only letters, digits and underscores here.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
}  // namespace pipsim
