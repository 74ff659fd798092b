// The placement helpers: anchor rectangles with zero offsets, red text by default, the colour
// block's untouched entries, and the caption-entry convention of dropdowns.
#include <gtest/gtest.h>

#include "market/trade_constants.h"
#include "screens/widget_placement.h"

namespace pipsim {
namespace {

// Checks the placement helpers on bare layers, without a host or a screen. The helpers take the
// upper right anchor first and the lower left one second, as fractions of the parent, and
// rectangles are read after Layout has turned those fractions into pixels. On the 1000 by 1000
// root, anchors {1, 0.4} and {0, 0.2} give a button from y 200 to 400. The remaining tests read
// colours, menu entries and font sizes, which need no layout.
TEST(Placement, CreateHelpersPlaceByAnchorsWithZeroOffsets) {
  Layer root;
  Button* b = CreateButton(root, {1, 0.4f}, {0, 0.2f}, "StartTrading");
  Dropdown* d = CreateDropDown(root, {1, 1}, {0, 0.85f}, "PanelDropdown");
  Panel* panel = root.AddPanel();
  AdjustRect(*panel, {1, 0.5f}, {0, 0});
  Dropdown* inner = CreatePanelDropdown(*panel, {0.5f, 1}, {0, 0.5f}, "PanelDropdown");
  Label* t = CreateText(root, "InfoText", {1, 1}, {0, 0.2f});
  root.Layout({0, 0, 1000, 1000});

  EXPECT_EQ(b->rect(), (PixelRect{0, 200, 1000, 200}));
  EXPECT_EQ(d->rect().y, 850);
  EXPECT_EQ(inner->parent(), panel);
  // Anchors count from the panel, not the root: the panel is 1000 by 500, so half its width is 500
  // and its upper half runs from 250 to 500.
  EXPECT_EQ(inner->rect(), (PixelRect{0, 250, 500, 250}));
  EXPECT_EQ(t->rect(), (PixelRect{0, 200, 1000, 800}));
  for (Widget* w : std::initializer_list<Widget*>{b, d, inner, t, panel}) {
    EXPECT_EQ(w->offsetMin, (Vec2{0, 0}));
    EXPECT_EQ(w->offsetMax, (Vec2{0, 0}));
  }
}

TEST(Placement, TextIsRedUntilRecoloured) {
  Layer root;
  for (const char* name : {"InfoText", "Loading"}) {
    EXPECT_EQ(CreateText(root, name, {1, 1}, {0, 0})->color, (Color{1, 0, 0, 1})) << name;
  }
}

TEST(Placement, SetButtonColorsChangesOnlyTheThreeColours) {
  Layer root;
  Button* b = root.AddButton("MainButton");
  ColorBlock before = b->colors;
  // These four entries get values of their own, so a helper that reset one of them would fail the
  // comparison of the whole block.
  before.disabledColor = {0.1f, 0.2f, 0.3f, 0.4f};
  before.selectedColor = {0.5f, 0.6f, 0.7f, 1};
  before.colorMultiplier = 1.5f;
  before.fadeDuration = 0.25f;
  b->colors = before;
  // Highlighted first, then normal, then pressed.
  setButtonColors(*b, {0, 0, 0, 1}, {0.35f, 0.35f, 0.35f, 1}, {1, 1, 1, 1});
  ColorBlock expected = before;
  expected.highlightedColor = {0, 0, 0, 1};
  expected.normalColor = {0.35f, 0.35f, 0.35f, 1};
  expected.pressedColor = {1, 1, 1, 1};
  EXPECT_EQ(b->colors, expected);
}

TEST(Placement, DropdownsHoldTheCaptionEntryAndOneEntryPerElement) {
  const std::vector<std::string>* lists[] = {
      &TradeConstants::initialDeposits,  &TradeConstants::availableInstrumentLabels,
      &TradeConstants::difficultyValues, &TradeConstants::timeFramePrefixes,
      &TradeConstants::leverages,        &TradeConstants::indicators};
  Layer root;
  for (const auto* list : lists) {
    Dropdown* d = root.AddDropdown("MenuDropdown");
    // FillDropdown must drop what the menu already holds, or the size would be one too large.
    d->AddOption("stale entry from the template");
    FillDropdown(*d, "Caption", *list, "Shown caption", 28, 30);
    ASSERT_EQ(d->options().size(), list->size() + 1);
    EXPECT_EQ(d->options()[0], "Caption");
    // Entry k shows list element k - 1, because the caption takes place 0.
    for (size_t k = 1; k < d->options().size(); ++k) EXPECT_EQ(d->options()[k], (*list)[k - 1]);
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(d->captionText()->text, "Shown caption");
    EXPECT_EQ(d->captionText()->fontSize, 28);
    EXPECT_EQ(d->itemFontSize, 30);
  }
}

TEST(Placement, FontSizesTruncate) {
  // 1920 / 25 is 76.8 and gives 76; rounding would give 77. Likewise 1280 / 30 is 42.67 and gives
  // 42.
  EXPECT_EQ(FontSizeFor(1920, 25), 76);
  EXPECT_EQ(FontSizeFor(720, 25), 28);
  EXPECT_EQ(FontSizeFor(1280, 30), 42);
  EXPECT_EQ(FontSizeFor(720, 50), 14);
}

}  // namespace
}  // namespace pipsim
