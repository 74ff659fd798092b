#include "trading_screen/panel_rows.h"

#include "market/trade_constants.h"
#include "screens/widget_placement.h"

namespace pipsim {

std::vector<std::string> AddPanelDropdowns(Widget& panel, const std::vector<PanelDropdownRow>& rows,
                                           int captionFontSize) {
  std::vector<std::string> fields;
  for (const PanelDropdownRow& row : rows) {
    Dropdown* d = CreatePanelDropdown(panel, row.topRight, row.bottomLeft, "PanelDropdown");
    FillDropdown(*d, row.captionEntry, row.items, row.caption ? row.caption : row.captionEntry,
                 captionFontSize, TradeConstants::itemTextFontSize);
    const PanelHandler handler = row.handler;
    d->onValueChanged = [d, handler](int) { handler(*d); };
    fields.push_back(row.field);
  }
  return fields;
}

}  // namespace pipsim
