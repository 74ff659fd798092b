// Texts that must stay on one line shrink to fit their rectangle instead of wrapping, down to a
// legible floor; an open list is as wide as its widest row; the draw list keeps its texts in
// drawing order and knows what lies above the widgets.
#include <gtest/gtest.h>

#include <cmath>

#include "host_fixture.h"

namespace pipsim {
namespace {

// Fixed metrics: a character is half its font size wide, a line 1.25 font sizes high; labels
// keep 0.35 em of padding on each side.
class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    h.AddScreen("S", [this](testing::ScriptedScreen& s) {
      s.onOpen = [this](Host& host) {
        label = host.canvas().AddLabel("InfoText");
        label->SetAnchors({0.25f, 0.3f}, {0, 0});  // 100 x 120 pixels
        button = host.canvas().AddButton("MainButton");
        button->SetAnchors({0.5f, 0.1f}, {0.25f, 0});
        dropdown = host.canvas().AddDropdown("MenuDropdown");
        dropdown->SetAnchors({1, 0.1f}, {0.75f, 0});
      };
    });
    h.Start("S");
  }
  testing::HostHarness h{400, 400};
  Label* label = nullptr;
  Button* button = nullptr;
  Dropdown* dropdown = nullptr;
};

TEST_F(TextFit, ALabelShrinksToTheLargestSizeThatFitsAndWrapsOnlyAtTheFloor) {
  struct Case {
    std::string text;
    bool shrink;
    int want;
    size_t lines;
  };
  const Case cases[] = {
      {"fits", true, 20, 1},                       // 40 + 14 of 100 pixels
      {"twenty characters ok", true, 9, 1},        // 90 + 6 fits, 100 + 8 at 10 does not
      {"twenty characters ok", false, 20, 3},      // left alone it wraps, breaking a word
      {std::string(60, 'x'), true, 8, 3},          // even at the floor too wide: it wraps there
      {"two\nlines\nin\nall\nfive", true, 19, 5},  // five lines of 1.25 em in 120 pixels
  };
  for (const Case& c : cases) {
    label->text = c.text;
    label->fontSize = 20;
    label->shrinkToFit = c.shrink;
    h.Frame();
    EXPECT_EQ(label->EffectiveFontSize(), c.want) << c.text;
    EXPECT_EQ(label->Lines(h.host.metrics()).size(), c.lines) << c.text;
  }
  // A rectangle less than two lines high shrinks its text whether asked or not: wrapped, the
  // text would run out of it.
  label->SetAnchors({0.25f, 0.1f}, {0, 0});  // 100 x 40
  label->text = "twenty characters ok";
  label->shrinkToFit = false;
  h.Frame();
  EXPECT_EQ(label->EffectiveFontSize(), 9);
  label->scrolls = true;  // unless it is a text to scroll through
  h.Frame();
  EXPECT_EQ(label->EffectiveFontSize(), 20);
}

TEST_F(TextFit, AParagraphInItsBoxShrinksUntilItsLongestWordAndAllItsLinesFit) {
  label->SetAnchors({0.5f, 0.3f}, {0, 0});  // 200 x 120
  label->fitWrapped = true;
  label->fontSize = 20;
  label->text = "could not save /a/long/folder/name/savedUsers.gd: the disk is full";
  h.Frame();
  const int size = label->EffectiveFontSize();
  const float room = label->rect().width - 2 * label->Padding();
  // The 36-character file name is what limits it: 36 x size / 2 within the room.
  EXPECT_LE(h.host.metrics().Width("/a/long/folder/name/savedUsers.gd:", size), room);
  EXPECT_GT(h.host.metrics().Width("/a/long/folder/name/savedUsers.gd:", size + 1),
            label->rect().width - 2 * std::round(0.35f * static_cast<float>(size + 1)));
  EXPECT_LE(label->ContentHeight(h.host.metrics()), label->rect().height);
  EXPECT_GT(label->Lines(h.host.metrics()).size(), 1u) << "it still wraps at its blanks";
  // A short paragraph keeps its size.
  label->text = "saved";
  h.Frame();
  EXPECT_EQ(label->EffectiveFontSize(), 20);
}

TEST_F(TextFit, ButtonTextsAndDropdownCaptionsStayOnOneLineClearOfTheArrow) {
  button->label()->text = "Remove Auto-Trader";  // 18 characters in 100 pixels
  button->label()->fontSize = 30;
  dropdown->ClearOptions();
  dropdown->AddOption("Remove Indicator");
  dropdown->captionText()->fontSize = 30;
  h.Frame();
  const int b = button->label()->EffectiveFontSize();
  EXPECT_LT(b, 30);
  EXPECT_EQ(button->label()->Lines(h.host.metrics()).size(), 1u);
  EXPECT_LE(h.host.metrics().Width(button->label()->text, b) + 2 * button->label()->Padding(),
            button->rect().width);
  // The caption leaves the arrow (0.7 em) and a gap before it free.
  Label& caption = *dropdown->captionText();
  const int c = caption.EffectiveFontSize();
  EXPECT_LE(h.host.metrics().Width(caption.text, c) + 2 * caption.Padding() +
                caption.reservedRightEm * static_cast<float>(c),
            dropdown->rect().width);
  // A shorter text grows back to the size asked for.
  button->label()->text = "OK";
  h.Frame();
  EXPECT_EQ(button->label()->EffectiveFontSize(), 30);
}

TEST_F(TextFit, AnOpenListIsAsWideAsItsWidestRowUpToTheScreen) {
  dropdown->ClearOptions();
  dropdown->AddOptions({"Options", "Account Summary", "Show Autotrader Signals"});
  dropdown->itemFontSize = 20;
  h.Frame();
  DropdownListGeometry g = dropdown->ListGeometry(400, 400);
  // 23 characters of 10 pixels and 12 pixels of padding each side; the dropdown is 100 wide.
  EXPECT_FLOAT_EQ(g.frame.width, 230 + 24);
  EXPECT_GE(g.frame.x, 0);
  EXPECT_LE(g.frame.Right(), 400);
  EXPECT_EQ(g.fontSize, 20);
  // Wider than the screen at its size: the rows shrink until the widest fits across it.
  dropdown->AddOption(std::string(50, 'w'));
  h.Frame();
  g = dropdown->ListGeometry(400, 400);
  EXPECT_LT(g.fontSize, 20);
  EXPECT_LE(g.frame.width, 400);
  EXPECT_LE(h.host.metrics().Width(dropdown->options().back(), g.fontSize) +
                2 * std::round(0.6f * static_cast<float>(g.fontSize)),
            g.frame.width);
}

TEST(DrawListText, TextsKeepTheirPlaceInTheDrawingOrderAndTheOverlayStartsWhereAsked) {
  DrawList d;
  EXPECT_EQ(d.overlayStart(), 0u);
  d.FillRect(0, 0, 1, 1, {1, 0, 0, 1});
  d.Text({"under", 0, 0, 1, 1, 12});
  d.Begin(PrimitiveType::kLines);
  d.Vertex(0.f, 0.f);
  d.Text({"closes the open batch", 0, 0, 1, 1, 12});
  d.Text({"", 0, 0, 1, 1, 12});  // nothing to draw: dropped
  d.BeginOverlay();
  d.FillRect(0, 0, 1, 1, {0, 0, 1, 1});
  d.Text({"above", 0, 0, 1, 1, 12});
  ASSERT_EQ(d.texts().size(), 3u);
  EXPECT_EQ(d.texts()[0].batch, 1u);
  EXPECT_FALSE(d.texts()[0].overlay);
  EXPECT_EQ(d.texts()[1].batch, 2u);
  EXPECT_EQ(d.overlayStart(), 2u);
  EXPECT_EQ(d.texts()[2].batch, 3u);
  EXPECT_TRUE(d.texts()[2].overlay);
  d.Clear();
  EXPECT_TRUE(d.texts().empty());
  EXPECT_EQ(d.overlayStart(), 0u);
}

}  // namespace
}  // namespace pipsim
