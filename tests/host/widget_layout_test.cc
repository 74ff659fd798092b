// Anchor rectangles resolve to pixels from the current output size, on any resolution.
#include <gtest/gtest.h>

#include "host/host.h"
#include "host_fixture.h"

namespace pipsim {
namespace {

// Checks how anchor fractions become pixel rectangles, how templates decide a widget's kind, and
// how visibility and removal spread through the widget tree. Some tests build a bare Layer and
// call Layout themselves, which keeps the arithmetic in view; others go through the host harness,
// where opening a screen creates the widgets and a frame lays them out or removes them. Rectangles
// are therefore read only after a layout, and widget pointers only while the tree still holds the
// widget.
struct Resolution {
  int width, height;
};

class AnchorTest : public ::testing::TestWithParam<Resolution> {};

TEST_P(AnchorTest, BandsCoverExactlyTheirFractionOfTheScreen) {
  const auto [w, h] = GetParam();
  Layer root;
  Label* bottomFifth = root.AddLabel("InfoText");
  // SetAnchors takes the upper right corner first and the lower left second, with y counted from
  // the bottom: {1, 0.2}, {0, 0} is the lowest fifth.
  bottomFifth->SetAnchors({1, 0.2f}, {0, 0});
  Button* topFifth = root.AddButton("MainButton");
  topFifth->SetAnchors({1, 1}, {0, 0.8f});
  Dropdown* corner = root.AddDropdown("DropdownLeft");
  corner->SetAnchors({1, 1}, {0.75f, 0.95f});
  root.Layout({0, 0, static_cast<float>(w), static_cast<float>(h)});

  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Edges keep their fractions of a pixel: at a height of 777 the band ends at about 155.4, and
  // rounding it would break this equality.
  EXPECT_EQ(bottomFifth->rect(), (PixelRect{0, 0, fw, 0.2f * fh}));
  EXPECT_FLOAT_EQ(topFifth->rect().y, 0.8f * fh);
  EXPECT_FLOAT_EQ(topFifth->rect().Top(), fh);
  EXPECT_NEAR(corner->rect().x, 0.75f * fw, 1e-3);
  EXPECT_NEAR(corner->rect().Right(), fw, 1e-3);
  EXPECT_NEAR(corner->rect().height, 0.05f * fh, 1e-3);
  // A point just above the band is outside it, one just inside is in.
  EXPECT_TRUE(bottomFifth->rect().Contains({fw / 2, 0.2f * fh - 1}));
  EXPECT_FALSE(bottomFifth->rect().Contains({fw / 2, 0.2f * fh + 1}));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, AnchorTest,
                         ::testing::Values(Resolution{1280, 720}, Resolution{720, 1280},
                                           Resolution{1920, 1080}, Resolution{1080, 1920},
                                           Resolution{333, 777}));

TEST(WidgetLayout, ChildrenAreInFractionsOfTheirPanel) {
  Layer root;
  Panel* panel = root.AddPanel();
  panel->SetAnchors({1, 0.5f}, {0, 0});
  Button* inside = panel->AddButton("IndicatorButton");
  inside->SetAnchors({0.5f, 0.1f}, {0, 0});
  root.Layout({0, 0, 1000, 800});
  // The panel is 1000 x 400, so half its width is 500 and a tenth of its height is 40; fractions
  // of the root would give a height of 80.
  EXPECT_EQ(inside->rect(), (PixelRect{0, 0, 500, 40}));
}

TEST(WidgetLayout, FollowsTheOutputSizeEveryFrame) {
  testing::HostHarness h(1280, 720);
  Button* button = nullptr;
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      button = host.canvas().AddButton("MainButton");
      button->SetAnchors({1, 0.4f}, {0, 0.2f});
    };
  });
  h.Start("S");
  // Start has already laid the screen out, so no Frame is needed first. The band runs from 0.2 to
  // 0.4 of 720, which is 144 pixels up and 144 high.
  EXPECT_EQ(button->rect(), (PixelRect{0, 144, 1280, 144}));
  h.tracker.SetScreenSize(720, 1280);
  h.Frame();
  EXPECT_EQ(button->rect(), (PixelRect{0, 256, 720, 256}));
}

TEST(WidgetLayout, OffsetsAreZeroAfterSetAnchors) {
  Layer root;
  Label* label = root.AddLabel("InfoText");
  // Offsets start out non-zero so that the test can tell SetAnchors clearing them from their
  // merely being zero by default.
  label->offsetMin = {5, 5};
  label->offsetMax = {-5, -5};
  label->SetAnchors({1, 1}, {0, 0});
  EXPECT_EQ(label->offsetMin, (Vec2{0, 0}));
  EXPECT_EQ(label->offsetMax, (Vec2{0, 0}));
}

TEST(WidgetTemplates, EveryNamedTemplateMakesItsKind) {
  struct Case {
    const char* name;
    WidgetKind kind;
  };
  const Case cases[] = {
      {"MainButton", WidgetKind::kButton},     {"MainStartButton", WidgetKind::kButton},
      {"MainLoadButton", WidgetKind::kButton}, {"MainHelpButton", WidgetKind::kButton},
      {"MainExitButton", WidgetKind::kButton}, {"IndicatorButton", WidgetKind::kButton},
      {"StartTrading", WidgetKind::kButton},   {"Play", WidgetKind::kButton},
      {"InfoText", WidgetKind::kLabel},        {"Loading", WidgetKind::kLabel},
      {"MenuDropdown", WidgetKind::kDropdown}, {"PanelDropdown", WidgetKind::kDropdown},
      {"DropdownLeft", WidgetKind::kDropdown}};
  Layer root;
  for (const Case& c : cases) {
    Widget* w = root.AddFromTemplate(c.name);
    EXPECT_EQ(w->kind(), c.kind) << c.name;
    EXPECT_EQ(w->templateName(), c.name);
  }
  EXPECT_THROW(root.AddFromTemplate("NoSuchTemplate"), std::invalid_argument);
  // A known template of another kind is refused just like an unknown name: InfoText makes a label,
  // not a button.
  EXPECT_THROW(root.AddButton("InfoText"), std::invalid_argument);
}

TEST(WidgetTree, HideShowAndDestroy) {
  testing::HostHarness h(800, 600);
  Panel* panel = nullptr;
  Label* inner = nullptr;
  h.AddScreen("S", [&](testing::ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      panel = host.canvas().AddPanel();
      inner = panel->AddLabel("InfoText");
      inner->text = "inside";
    };
  });
  h.Start("S");
  EXPECT_TRUE(inner->IsVisible());
  panel->Hide();
  EXPECT_FALSE(inner->IsVisible()) << "hiding a parent hides what is inside";
  panel->Show();
  EXPECT_TRUE(inner->IsVisible());
  // Destroy hides the panel and its contents at once but leaves them in the tree until the frame
  // ends, which is why inner can still be read on the next line. After the Frame below, neither
  // pointer is used again.
  panel->Destroy();
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_EQ(h.host.canvas().children().size(), 1u) << "removal waits for the end of the frame";
  h.Frame();
  EXPECT_TRUE(h.host.canvas().children().empty());
}

}  // namespace
}  // namespace pipsim
