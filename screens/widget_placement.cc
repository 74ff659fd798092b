#include "screens/widget_placement.h"

namespace pipsim {

Button* CreateButton(Widget& container, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                     std::string_view templateName) {
  Button* button = container.AddButton(templateName);
  AdjustRect(*button, cornerTopRight, cornerBottomLeft);
  return button;
}

Dropdown* CreateDropDown(Widget& container, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                         std::string_view templateName) {
  Dropdown* dropdown = container.AddDropdown(templateName);
  AdjustRect(*dropdown, cornerTopRight, cornerBottomLeft);
  return dropdown;
}

Label* CreateText(Widget& container, std::string_view templateName, Vec2 topRight,
                  Vec2 bottomLeft) {
  Label* label = container.AddLabel(templateName);
  label->color = {1, 0, 0, 1};
  AdjustRect(*label, topRight, bottomLeft);
  return label;
}

Dropdown* CreatePanelDropdown(Widget& panel, Vec2 cornerTopRight, Vec2 cornerBottomLeft,
                              std::string_view templateName) {
  return CreateDropDown(panel, cornerTopRight, cornerBottomLeft, templateName);
}

void AdjustRect(Widget& widget, Vec2 topRight, Vec2 bottomLeft) {
  widget.SetAnchors(topRight, bottomLeft);
}

void setButtonColors(Button& button, Color highlightedColor, Color normalColor,
                     Color pressedColor) {
  ColorBlock block = button.colors;
  block.highlightedColor = highlightedColor;
  block.normalColor = normalColor;
  block.pressedColor = pressedColor;
  button.colors = block;
}

void SetButtonLabel(Button& button, std::string text, int fontSize, Color color) {
  button.label()->text = std::move(text);
  button.label()->fontSize = fontSize;
  button.label()->color = color;
}

void FillDropdown(Dropdown& dropdown, std::string captionEntry,
                  const std::vector<std::string>& entries, std::string caption, int captionFontSize,
                  int itemFontSize) {
  dropdown.ClearOptions();
  dropdown.AddOption(std::move(captionEntry));
  dropdown.AddOptions(entries);
  dropdown.captionText()->text = std::move(caption);
  dropdown.captionText()->fontSize = captionFontSize;
  if (itemFontSize > 0) dropdown.itemFontSize = itemFontSize;
}

Label* ShowLoadingOverlay(Widget& canvas) {
  return CreateText(canvas, "Loading", {1, 0.2f}, {0, 0});
}

}  // namespace pipsim
