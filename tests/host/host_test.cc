// The host's frame: widgets take the input first, the screen's frame step still sees the raw
// pointer, drawing follows, and a screen switch waits until the frame has been drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "host_fixture.h"

namespace pipsim {
namespace {

using testing::HostHarness;
using testing::ScriptedScreen;

TEST(HostFrame, ButtonHandlerRunsBeforeTheFrameStepWhichStillSeesTheRawPointer) {
  HostHarness h(1000, 1000);
  std::vector<std::string> order;
  h.AddScreen("S", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Button* b = host.canvas().AddButton("MainButton");
      b->SetAnchors({1, 0.2f}, {0, 0});
      b->onClick = [&] { order.push_back("click"); };
    };
    s.onFrame = [&](Host& host) {
      if (host.input().pointerDown) order.push_back("frame sees down");
      if (host.input().pointerUp) order.push_back("frame sees up");
    };
  });
  h.Start("S");
  h.Tap({500, 100});
  EXPECT_EQ(order, (std::vector<std::string>{"frame sees down", "click", "frame sees up"}));
}

TEST(HostFrame, ClickNeedsTheReleaseOverTheButton) {
  HostHarness h(1000, 1000);
  int clicks = 0;
  Button* b = nullptr;
  h.AddScreen("S", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      b = host.canvas().AddButton("MainButton");
      b->SetAnchors({1, 0.2f}, {0, 0});
      b->onClick = [&] { ++clicks; };
    };
  });
  h.Start("S");
  h.Press({500, 100});
  h.Release({500, 900});
  EXPECT_EQ(clicks, 0);
  b->interactable = false;
  h.Tap({500, 100});
  EXPECT_EQ(clicks, 0);
  b->interactable = true;
  h.Tap({500, 100});
  EXPECT_EQ(clicks, 1);
  // Pressed and released within one frame still clicks.
  h.tracker.PointerDown({500, 100}, false);
  h.tracker.PointerUp({500, 100}, false);
  h.Frame();
  EXPECT_EQ(clicks, 2);
}

TEST(HostFrame, ScreenSwitchTakesEffectAfterTheFrameIsDrawn) {
  HostHarness h(800, 600);
  std::vector<std::string> events;
  Label* overlay = nullptr;
  h.AddScreen("A", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host&) { events.push_back("A open"); };
    s.onFrame = [&](Host& host) {
      if (host.input().backDown) {
        overlay = host.canvas().AddLabel("Loading");
        host.LoadScreen("B");
        events.push_back("A frame after LoadScreen");
      }
    };
    s.onAfterFrame = [&](Host& host) {
      if (host.switchPending()) events.push_back("A draws");
    };
  });
  h.AddScreen("B", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      events.push_back("B open with " + std::to_string(host.canvas().children().size()) +
                       " widgets");
    };
  });
  h.Start("A");
  h.tracker.BackKey(true);
  h.time += 16;
  h.host.Step(h.tracker.NextFrame(h.time));
  EXPECT_EQ(h.host.screenName(), "A");
  bool overlayPainted = false;
  for (const UiCommand& c : h.host.paintList()) overlayPainted |= c.widget == overlay;
  EXPECT_TRUE(overlayPainted) << "the overlay is in the frame that is drawn before the switch";
  h.host.EndFrame();
  EXPECT_EQ(h.host.screenName(), "B");
  EXPECT_EQ(events, (std::vector<std::string>{"A open", "A frame after LoadScreen", "A draws",
                                              "B open with 0 widgets"}));
}

TEST(HostFrame, SwitchingDestroysTheOldScreenAndItsSpheres) {
  HostHarness h(800, 600);
  bool destroyed = false;
  struct Watch {
    bool* flag;
    ~Watch() { *flag = true; }
  };
  h.AddScreen("A", [&](ScriptedScreen& s) {
    auto watch = std::make_shared<Watch>(Watch{&destroyed});
    s.onOpen = [watch](Host& host) {
      host.view().CreateSphere();
      host.canvas().AddButton("MainButton");
    };
  });
  h.AddScreen("B", nullptr);
  h.Start("A");
  ASSERT_EQ(h.host.view().spheres().size(), 1u);
  h.host.LoadScreen("B");
  h.Frame();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(h.host.view().spheres().empty());
  EXPECT_TRUE(h.host.canvas().children().empty());
  EXPECT_THROW(h.host.LoadScreen("Nowhere"), std::invalid_argument);
}

TEST(HostFrame, ErrorsInHandlersAreLoggedAndKept) {
  HostHarness h(800, 600);
  h.AddScreen("S", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Button* b = host.canvas().AddButton("MainButton");
      b->onClick = [] { throw std::runtime_error("disk on fire"); };
    };
  });
  h.Start("S");
  h.Tap({400, 300});
  ASSERT_EQ(h.host.errors().size(), 1u);
  EXPECT_NE(h.host.errors()[0].find("disk on fire"), std::string::npos);
  EXPECT_TRUE(Log::Contains("error in " + h.host.errors()[0]));
}

TEST(HostFrame, PanelsKeepPressesFromWhatLiesBelow) {
  HostHarness h(800, 600);
  int clicks = 0;
  Panel* panel = nullptr;
  h.AddScreen("S", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      Button* b = host.canvas().AddButton("MainButton");
      b->onClick = [&] { ++clicks; };
      panel = host.canvas().AddPanel();
      panel->SetAnchors({1, 0.5f}, {0, 0});
    };
  });
  h.Start("S");
  h.Tap({400, 100});
  EXPECT_EQ(clicks, 0);
  h.Tap({400, 500});
  EXPECT_EQ(clicks, 1);
  panel->Hide();
  h.Tap({400, 100});
  EXPECT_EQ(clicks, 2);
}

TEST(InputTracker, TouchesCarryPositionsMovementsAndPhases) {
  InputTracker t;
  t.SetScreenSize(100, 100);
  t.FingerDown(1, {10, 10});
  t.FingerDown(2, {90, 10});
  Input in = t.NextFrame(0);
  ASSERT_EQ(in.touches.size(), 2u);
  EXPECT_EQ(in.touches[0].phase, TouchPhase::kBegan);
  t.FingerMove(1, {5, 10});
  in = t.NextFrame(16);
  EXPECT_EQ(in.touches[0].phase, TouchPhase::kMoved);
  EXPECT_EQ(in.touches[0].deltaPosition, (Vec2{-5, 0}));
  EXPECT_EQ(in.touches[1].phase, TouchPhase::kStationary);
  EXPECT_EQ(in.touches[1].deltaPosition, (Vec2{0, 0}));
  t.FingerUp(2, {95, 10});
  in = t.NextFrame(32);
  ASSERT_EQ(in.touches.size(), 2u) << "a lifted finger is reported in the frame it lifts";
  EXPECT_EQ(in.touches[1].phase, TouchPhase::kEnded);
  EXPECT_FALSE(in.pointerIsMouse);
  in = t.NextFrame(48);
  EXPECT_EQ(in.touches.size(), 1u);
  EXPECT_EQ(in.timeMs, 48);
}

TEST(InputTracker, PressHoldReleaseAndTheBackKey) {
  InputTracker t;
  t.PointerDown({1, 2});
  Input in = t.NextFrame(0);
  EXPECT_TRUE(in.pointerDown && in.pointerHeld && !in.pointerUp);
  in = t.NextFrame(1);
  EXPECT_TRUE(!in.pointerDown && in.pointerHeld && !in.pointerUp);
  t.PointerUp({3, 4});
  in = t.NextFrame(2);
  EXPECT_TRUE(!in.pointerDown && !in.pointerHeld && in.pointerUp);
  EXPECT_EQ(in.pointer, (Vec2{3, 4}));

  t.BackKey(true);
  in = t.NextFrame(3);
  EXPECT_TRUE(in.backDown && in.backHeld);
  t.BackKey(true);  // key repeat
  in = t.NextFrame(4);
  EXPECT_TRUE(!in.backDown && in.backHeld);
  t.BackKey(false);
  in = t.NextFrame(5);
  EXPECT_TRUE(in.backUp && !in.backHeld);

  t.Wheel(1.5f);
  t.Wheel(-0.5f);
  EXPECT_FLOAT_EQ(t.NextFrame(6).wheelSteps, 1);
  EXPECT_FLOAT_EQ(t.NextFrame(7).wheelSteps, 0);
}

TEST(DrawList, BatchesKeepTheirPrimitiveAndPerVertexColour) {
  DrawList d;
  d.Begin(PrimitiveType::kLines);
  d.SetColor({1, 0, 0, 1});
  d.Vertex(0.f, 0.f);
  d.SetColor({0, 1, 0, 0.5f});
  d.Vertex(1.0, 1.0);
  d.End();
  d.Begin(PrimitiveType::kQuads);  // empty: dropped
  d.End();
  d.FillRect(0, 0, 1, 1, {0, 0, 0, 1});
  ASSERT_EQ(d.batches().size(), 2u);
  EXPECT_EQ(d.batches()[0].type, PrimitiveType::kLines);
  EXPECT_EQ(d.batches()[0].vertices[1], (DrawVertex{1, 1, {0, 1, 0, 0.5f}}));
  EXPECT_EQ(d.batches()[1].type, PrimitiveType::kQuads);
  EXPECT_EQ(d.batches()[1].vertices.size(), 4u);
  EXPECT_EQ(d.VertexCount(), 6u);
}

TEST(ButtonPaint, ShowsTheStateColoursOfItsBlock) {
  HostHarness h(400, 400);
  Button* b = nullptr;
  h.AddScreen("S", [&](ScriptedScreen& s) {
    s.onOpen = [&](Host& host) {
      b = host.canvas().AddButton("MainButton");
      b->SetAnchors({1, 0.5f}, {0, 0});
      b->colors.highlightedColor = {0, 0, 0.5f, 1};
      b->colors.normalColor = {0.2f, 0.2f, 0.2f, 1};
      b->colors.pressedColor = {1, 1, 1, 1};
      b->colors.disabledColor = {0.5f, 0, 0, 1};
    };
  });
  h.tracker.PointerMove({200, 100}, true);
  h.Start("S");
  auto bodyColour = [&] {
    for (const UiCommand& c : h.host.paintList()) {
      if (c.widget == b && c.type == UiCommand::Type::kFill && c.rect == b->rect()) return c.color;
    }
    return Color{-1, -1, -1, -1};
  };
  EXPECT_EQ(bodyColour(), (Color{0, 0, 0.5f, 1})) << "a mouse over it highlights it";
  h.tracker.PointerMove({200, 300}, true);
  h.Frame();
  EXPECT_EQ(bodyColour(), (Color{0.2f, 0.2f, 0.2f, 1}));
  h.Press({200, 100});
  EXPECT_EQ(bodyColour(), (Color{1, 1, 1, 1}));
  h.Move({200, 300});  // dragged off the button: no longer shown pressed
  EXPECT_EQ(bodyColour(), (Color{0.2f, 0.2f, 0.2f, 1}));
  h.Release({200, 300});
  b->colors.colorMultiplier = 2;
  h.Frame();
  EXPECT_EQ(bodyColour(), (Color{0.4f, 0.4f, 0.4f, 1}));
  b->interactable = false;
  h.Frame();
  EXPECT_EQ(bodyColour(), (Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace pipsim
