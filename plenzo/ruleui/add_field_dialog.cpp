// Add Field Setting: up to eight added fields.
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

namespace kv::plenzo {

using namespace kv::ui;
using namespace ruleui;

namespace {

RuleContext g_context;
Instance* g_dialog = nullptr;

Instance* row_control(int i, int k) { return panel_row_control(g_dialog, 2, i, k); }

intptr_t on_add_field_done(int32_t, Instance*, Instance*, intptr_t value, intptr_t) {
  if (value != 0) return 0;
  AddRows dialog{};
  for (int i = 0; i < kAddFieldRows; ++i)
    dialog[static_cast<size_t>(i)] = {checked(row_control(i, 0)), edit_text(row_control(i, 1))};
  BoundSettingRows rows;
  show_warning(add_field_done(rows, g_context.rule, dialog));
  redraw_grid(g_context.grid);
  return 0;
}

Instance* show_add_field_dialog() {
  if (g_dialog != nullptr) return g_dialog;
  Instance* panel =
      make_panel_dialog(g_dialog, {210, 100, 340, 420}, u"Add Field Setting", &on_add_field_done, 320, 345);
  if (panel == nullptr) return g_dialog;
  make_column_title(panel, 90, 200, 1001, u"Full Match Characters(Maximum=5):");
  for (int i = 0; i < kAddFieldRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 2, i);
    make_character_field(panel, 90 - kPanelX, row.y, 220, 25, row.id + 1, kDataMatchChars);
  }
  return g_dialog;
}

void fill_add_field_dialog(std::u16string_view text, int n) {
  const AddRows r = fill_add_fields(text, n);
  for (int i = 0; i < kAddFieldRows; ++i) {
    set_check(row_control(i, 0), r[static_cast<size_t>(i)].enabled);
    set_edit_text(row_control(i, 1), r[static_cast<size_t>(i)].chars);
  }
}

}  // namespace

Instance* add_field_dialog() { return g_dialog; }

intptr_t on_add_field_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(g_context, grid, cell, u"ID_RULE_ADD", &show_add_field_dialog, &add_field_cell,
                      [](SettingRows& rows, int rule, const CellAction& a) {
                        fill_add_field_dialog(user_text_of(rows, rule_ids(rows, rule).add), a.rows_enabled);
                      });
}

}  // namespace kv::plenzo
