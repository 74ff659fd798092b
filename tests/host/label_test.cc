// Text labels: long text wraps inside the rectangle, explicit line breaks and empty lines stay,
// and text taller than the rectangle scrolls by drag and by wheel within its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/text_metrics.h"
#include "host_fixture.h"

namespace pipsim {
namespace {

TEST(WrapText, WrapsAtBlanksWithinTheWidth) {
  FixedTextMetrics m;  // 10 px font: 5 px per character
  const auto lines = WrapText("the quick brown fox jumps over the lazy dog", 10, 55, m);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"the quick", "brown fox", "jumps over", "the lazy", "dog"}));
  for (const auto& line : lines) EXPECT_LE(m.Width(line, 10), 55);
}

TEST(WrapText, KeepsLineBreaksAndEmptyLinesAndBreaksOverlongWords) {
  FixedTextMetrics m;
  EXPECT_EQ(WrapText("one\n\ntwo\n", 10, 100, m), (std::vector<std::string>{"one", "", "two", ""}));
  EXPECT_EQ(WrapText("abcdefghijkl", 10, 25, m),
            (std::vector<std::string>{"abcde", "fghij", "kl"}));
  // Multi-byte characters are never split.
  EXPECT_EQ(WrapText("\u25BC\u25BC\u25BC", 10, 10, m),
            (std::vector<std::string>{"\u25BC\u25BC", "\u25BC"}));
  EXPECT_EQ(WrapText("", 10, 100, m), (std::vector<std::string>{""}));
}

class LabelScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    h.AddScreen("S", [this](testing::ScriptedScreen& s) {
      s.onOpen = [this](Host& host) {
        label = host.canvas().AddLabel("InfoText");
        label->SetAnchors({1, 1}, {0, 0.2f});
        label->fontSize = 20;
      };
    });
    h.Start("S");
  }
  testing::HostHarness h{800, 600};
  Label* label = nullptr;
};

TEST_F(LabelScroll, ShortTextDoesNotScroll) {
  label->text = "one line";
  h.Frame();
  EXPECT_FALSE(label->Overflows(h.host.metrics()));
  h.Wheel(label->rect().Center(), -3);
  EXPECT_EQ(label->scroll, 0);
  EXPECT_FALSE(h.host.input().wheelUsed) << "the wheel is left to the screen";
}

TEST_F(LabelScroll, LongTextScrollsByDragAndWheelWithinItsBounds) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  label->text = text;
  h.Frame();
  Host& host = h.host;
  ASSERT_TRUE(label->Overflows(host.metrics()));
  const float lineHeight = host.metrics().LineHeight(20);
  EXPECT_FLOAT_EQ(label->MaxScroll(host.metrics()), 61 * lineHeight - 480);

  const Vec2 c = label->rect().Center();
  h.Wheel(c, -1);
  EXPECT_FLOAT_EQ(label->scroll, 3 * lineHeight);
  h.Wheel(c, 10);
  EXPECT_FLOAT_EQ(label->scroll, 0);

  h.Press(c);
  h.Move({c.x, c.y + 40});
  h.Move({c.x, c.y + 140});
  h.Release({c.x, c.y + 140});
  EXPECT_FLOAT_EQ(label->scroll, 140);
  h.Press(c);
  h.Move({c.x, c.y + 4000});
  h.Release({c.x, c.y + 4000});
  EXPECT_FLOAT_EQ(label->scroll, label->MaxScroll(host.metrics()));

  // What is painted is clipped to the label and starts where the scroll says.
  const auto& paint = host.paintList();
  bool clipped = false;
  for (const UiCommand& c2 : paint) {
    if (c2.widget == label && c2.type == UiCommand::Type::kClipBegin) {
      clipped = true;
      EXPECT_EQ(c2.rect, label->rect());
    }
    if (c2.widget == label && c2.type == UiCommand::Type::kText) {
      EXPECT_NE(c2.text, "line 0") << "scrolled to the end, the first line is far above";
    }
  }
  EXPECT_TRUE(clipped);
}

TEST(LabelText, AlignmentPlacesLines) {
  FixedTextMetrics m;
  Layer root;
  Label* label = root.AddLabel("Loading");
  label->SetAnchors({1, 0.2f}, {0, 0});
  label->fontSize = 20;
  label->text = "Loading...";
  root.Layout({0, 0, 1000, 500});
  const auto cmds = PaintLabelText(*label, m);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_FLOAT_EQ(cmds[0].rect.x, std::round(500 - m.Width("Loading...", 20) / 2));
  EXPECT_NEAR(cmds[0].rect.Center().y, 50, 1) << "centred in the bottom fifth";
  EXPECT_EQ(label->color, (Color{1, 0, 0, 1})) << "the overlay template's own red";
}

}  // namespace
}  // namespace pipsim

namespace pipsim {
namespace {

TEST(LabelText, ALabelWithNoWidthKeepsItsLinesWhole) {
  FixedTextMetrics m;
  Layer root;
  Label* label = root.AddLabel("InfoText");
  label->SetAnchors({0, 0}, {0, 0});  // placed at a point until its owner moves it
  label->fontSize = 20;
  label->text = "1.23456";
  root.Layout({0, 0, 800, 600});
  EXPECT_EQ(label->Lines(m), (std::vector<std::string>{"1.23456"}));
  label->SetAnchors({1, 0.5f}, {0.5f, 0.45f});
  root.Layout({0, 0, 800, 600});
  EXPECT_EQ(label->Lines(m), (std::vector<std::string>{"1.23456"}));
}

}  // namespace
}  // namespace pipsim
