#include "screens/message_box.h"

#include <algorithm>

#include "screens/widget_placement.h"

namespace pipsim {
namespace {

constexpr Vec2 kPanelTopRight{0.96f, 0.72f};
constexpr Vec2 kPanelBottomLeft{0.04f, 0.28f};

Panel* AddBoxPanel(Widget& parent) {
  Panel* panel = parent.AddPanel();
  AdjustRect(*panel, kPanelTopRight, kPanelBottomLeft);
  panel->color = {0.14f, 0.05f, 0.05f, 0.97f};
  return panel;
}

Label* AddBoxText(Panel& panel, const std::string& text, int fontSize) {
  Label* label = CreateText(panel, "InfoText", {1, 0.95f}, {0, 0.3f});
  label->color = {1, 0.55f, 0.5f, 1};
  label->fontSize = fontSize;
  label->text = text;
  return label;
}

void StyleAnswer(Button& button, const std::string& text, int fontSize) {
  SetButtonLabel(button, text, fontSize, {1, 1, 1, 1});
  setButtonColors(button, {0.3f, 0.3f, 0.3f, 1}, {0.35f, 0.12f, 0.12f, 1}, {0.6f, 0.2f, 0.2f, 1});
}

}  // namespace

MessageBox ShowMessage(Widget& canvas, const std::string& text, int fontSize,
                       const std::string& buttonText) {
  MessageBox box;
  box.panel = AddBoxPanel(canvas);
  box.text = AddBoxText(*box.panel, text, fontSize);
  box.okButton = CreateButton(*box.panel, {0.7f, 0.25f}, {0.3f, 0.05f}, "IndicatorButton");
  StyleAnswer(*box.okButton, buttonText, fontSize);
  Panel* panel = box.panel;
  box.okButton->onClick = [panel] { panel->Hide(); };
  return box;
}

ChoiceBox ShowChoice(Widget& canvas, const std::string& text, int fontSize,
                     const std::vector<std::string>& answers, TextMetrics& metrics,
                     int screenWidth) {
  ChoiceBox box;
  box.overlay = canvas.AddPanel();
  AdjustRect(*box.overlay, {1, 1}, {0, 0});
  box.overlay->color = {0, 0, 0, 0.55f};
  box.panel = AddBoxPanel(*box.overlay);
  box.text = AddBoxText(*box.panel, text, fontSize);

  const size_t n = std::max<size_t>(1, answers.size());
  const float left = 0.03f, right = 0.97f, gap = 0.02f;
  const float width = (right - left - gap * static_cast<float>(n - 1)) / static_cast<float>(n);
  const float pixels = width * (kPanelTopRight.x - kPanelBottomLeft.x) *
                       static_cast<float>(std::max(1, screenWidth));
  for (size_t i = 0; i < answers.size(); ++i) {
    const float x0 = left + static_cast<float>(i) * (width + gap);
    Button* button = CreateButton(*box.panel, {x0 + width, 0.25f}, {x0, 0.05f}, "IndicatorButton");
    int size = fontSize;
    while (size > 8 && metrics.Width(answers[i], size) > 0.9f * pixels) size = size * 9 / 10;
    StyleAnswer(*button, answers[i], size);
    box.answers.push_back(button);
  }
  return box;
}

}  // namespace pipsim
