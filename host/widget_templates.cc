// The look of every template the screens can name: a dark trading-app theme with bright text,
// full-bleed buttons separated by thin gaps, and dropdown lists sized for a finger.
#include <array>

#include "host/widget.h"

namespace pipsim {
namespace {

constexpr Color kText{0.93f, 0.93f, 0.93f, 1};
constexpr Color kGap{0.06f, 0.07f, 0.09f, 1};  // the screen background, as a separator

WidgetTemplate ButtonLook(std::string_view name) {
  WidgetTemplate t;
  t.name = name;
  t.kind = WidgetKind::kButton;
  t.fill = {1, 1, 1, 1};  // the tint of the colour block shows as it is
  t.border = kGap;
  t.textColor = kText;
  t.align = TextAlign::kMiddleCenter;
  t.textShadow = true;
  return t;
}

WidgetTemplate DropdownLook(std::string_view name, Color fill) {
  WidgetTemplate t;
  t.name = name;
  t.kind = WidgetKind::kDropdown;
  t.fill = fill;
  t.border = {1, 1, 1, 0.14f};
  t.textColor = kText;
  t.align = TextAlign::kMiddleLeft;
  t.padEm = 0.6f;
  return t;
}

std::vector<WidgetTemplate> BuildTemplates() {
  std::vector<WidgetTemplate> all;

  WidgetTemplate canvas;
  canvas.name = "Canvas";
  canvas.kind = WidgetKind::kLayer;
  canvas.fill = {0, 0, 0, 0};
  all.push_back(canvas);

  WidgetTemplate panel;
  panel.name = "Panel";
  panel.kind = WidgetKind::kPanel;
  panel.fill = {0.25f, 0.25f, 0.25f, 1};
  all.push_back(panel);

  for (const char* name : {"MainButton", "MainStartButton", "MainLoadButton", "MainHelpButton",
                           "MainExitButton", "StartTrading"}) {
    all.push_back(ButtonLook(name));
  }
  // The panels' buttons get no colours from their screens: a muted blue-grey of their own.
  WidgetTemplate panelButton = ButtonLook("IndicatorButton");
  panelButton.colors.normalColor = {0.2f, 0.22f, 0.27f, 1};
  panelButton.colors.highlightedColor = {0.26f, 0.29f, 0.36f, 1};
  panelButton.colors.pressedColor = {0.35f, 0.5f, 0.75f, 1};
  panelButton.colors.selectedColor = panelButton.colors.highlightedColor;
  all.push_back(panelButton);
  WidgetTemplate play = ButtonLook("Play");
  play.defaultText = "\u25B6";  // a play triangle; the screen gives the button no text
  all.push_back(play);

  // The text inside buttons and the caption inside dropdowns.
  WidgetTemplate buttonText;
  buttonText.name = "ButtonText";
  buttonText.kind = WidgetKind::kLabel;
  buttonText.fill = {0, 0, 0, 0};
  buttonText.align = TextAlign::kMiddleCenter;
  buttonText.textShadow = true;
  buttonText.shrinkToFit = true;
  all.push_back(buttonText);
  WidgetTemplate captionText = buttonText;
  captionText.name = "CaptionText";
  captionText.align = TextAlign::kMiddleLeft;
  captionText.padEm = 0.6f;
  captionText.textShadow = false;
  all.push_back(captionText);

  WidgetTemplate info;
  info.name = "InfoText";
  info.kind = WidgetKind::kLabel;
  info.fill = {0, 0, 0, 0};
  info.textColor = {0.8f, 0.8f, 0.8f, 1};
  info.align = TextAlign::kUpperLeft;
  info.padEm = 0.35f;
  all.push_back(info);

  // A message over the chart: a dark backdrop of its own so that it reads over the candles, and
  // no press of its own, so that the chart and any panel below still take theirs.
  WidgetTemplate message = info;
  message.name = "MessageText";
  message.fill = {0.05f, 0.05f, 0.07f, 0.88f};
  message.textColor = {1, 0.1f, 0.05f, 1};
  message.align = TextAlign::kMiddleLeft;
  all.push_back(message);

  WidgetTemplate loading;
  loading.name = "Loading";
  loading.kind = WidgetKind::kLabel;
  loading.fill = {0, 0, 0, 0.78f};  // a backdrop, so the text reads over whatever lies below
  loading.textColor = {1, 0, 0, 1};
  loading.align = TextAlign::kMiddleCenter;
  loading.defaultText = "Loading...";
  loading.textShadow = true;
  all.push_back(loading);

  all.push_back(DropdownLook("MenuDropdown", {0.16f, 0.18f, 0.22f, 1}));
  all.push_back(DropdownLook("PanelDropdown", {0.2f, 0.22f, 0.27f, 1}));
  WidgetTemplate left = DropdownLook("DropdownLeft", {0.16f, 0.18f, 0.22f, 1});
  left.listToLeft = true;
  left.listMinWidth = 0.4f;
  all.push_back(left);
  return all;
}

const std::vector<WidgetTemplate>& Templates() {
  static const std::vector<WidgetTemplate> all = BuildTemplates();
  return all;
}

}  // namespace

const WidgetTemplate* FindTemplate(std::string_view name) {
  for (const WidgetTemplate& t : Templates()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

std::vector<std::string_view> TemplateNames() {
  std::vector<std::string_view> names;
  for (const WidgetTemplate& t : Templates()) names.push_back(t.name);
  return names;
}

}  // namespace pipsim
