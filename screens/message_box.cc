#include "screens/message_box.h"

#include "screens/widget_placement.h"

namespace pipsim {

MessageBox ShowMessage(Widget& canvas, const std::string& text, int fontSize,
                       const std::string& buttonText) {
  MessageBox box;
  box.panel = canvas.AddPanel();
  AdjustRect(*box.panel, {0.96f, 0.72f}, {0.04f, 0.28f});
  box.panel->color = {0.14f, 0.05f, 0.05f, 0.97f};
  box.text = CreateText(*box.panel, "InfoText", {1, 0.95f}, {0, 0.3f});
  box.text->color = {1, 0.55f, 0.5f, 1};
  box.text->fontSize = fontSize;
  box.text->text = text;
  box.okButton = CreateButton(*box.panel, {0.7f, 0.25f}, {0.3f, 0.05f}, "IndicatorButton");
  SetButtonLabel(*box.okButton, buttonText, fontSize, {1, 1, 1, 1});
  setButtonColors(*box.okButton, {0.3f, 0.3f, 0.3f, 1}, {0.35f, 0.12f, 0.12f, 1},
                  {0.6f, 0.2f, 0.2f, 1});
  Panel* panel = box.panel;
  box.okButton->onClick = [panel] { panel->Hide(); };
  return box;
}

}  // namespace pipsim
