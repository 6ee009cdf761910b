// Add Field Setting: up to eight added fields.
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

namespace plenzo {

using namespace kv::ui;
using namespace ruleui;

namespace {

// With stride 2, row i's enable box is 1100 + 2i (k = 0) and its character field 1101 + 2i (k =
// 1). These match the ids that `build_add_field_dialog` gives.
Instance* row_control(Instance* dialog, int i, int k) { return panel_row_control(dialog, 2, i, k); }

intptr_t on_add_field_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  // A nonzero value is the closing path that does not apply, so the rule rows stay as they were.
  if (value != 0) return 0;
  AddRows fields{};
  for (int i = 0; i < kAddFieldRows; ++i)
    fields[static_cast<size_t>(i)] = {checked(row_control(dialog, i, 0)), edit_text(row_control(dialog, i, 1))};
  // `write_rule` hands over the rows and this dialog's rule. Any text that `add_field_done`
  // answers is shown as a warning, and an empty one shows nothing.
  write_rule(dialog, [&](SettingRows& rows, int rule) { show_warning(add_field_done(rows, rule, fields)); });
  return 0;
}

void build_add_field_dialog(Instance* dialog) {
  Instance* panel = make_panel(dialog, 320, 345);
  if (panel == nullptr) return;
  make_column_title(panel, 90, 200, 1001, u"Full Match Characters(Maximum=5):");
  for (int i = 0; i < kAddFieldRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 2, i);
    // Positions are given in dialog coordinates less kPanelX, because the field's parent is the
    // panel. Its input is limited to kDataMatchChars.
    make_character_field(panel, 90 - kPanelX, row.y, 220, 25, row.id + 1, kDataMatchChars);
  }
}

Instance* show_add_field_dialog() {
  return kept_dialog({210, 100, 340, 420}, u"Add Field Setting", &on_add_field_done, &build_add_field_dialog);
}

// `n` is the cell action's count of enabled rows; `fill_add_fields` turns the text and that count
// into the eight rows.
void fill_add_field_dialog(Instance* dialog, std::u16string_view text, int n) {
  const AddRows r = fill_add_fields(text, n);
  for (int i = 0; i < kAddFieldRows; ++i) {
    set_check(row_control(dialog, i, 0), r[static_cast<size_t>(i)].enabled);
    set_edit_text(row_control(dialog, i, 1), r[static_cast<size_t>(i)].chars);
  }
}

}  // namespace

// The open dialog is found by its result callback, which is unique to this editor.
Instance* add_field_dialog() { return find_editor_dialog(&on_add_field_done); }

intptr_t on_add_field_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(grid, cell, u"ID_RULE_ADD", &show_add_field_dialog, &add_field_cell,
                      [](Instance* dialog, SettingRows& rows, int rule, const CellAction& a) {
                        fill_add_field_dialog(dialog, user_text_of(rows, rule_ids(rows, rule).add), a.rows_enabled);
                      });
}

}  // namespace plenzo
