// Data Match Setting: up to three positions with their characters.
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/textedit/text_edit.h"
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

Instance* row_control(int i, int k) { return panel_row_control(g_dialog, 3, i, k); }

intptr_t on_data_match_done(int32_t, Instance*, Instance*, intptr_t value, intptr_t) {
  if (value != 0) return 0;
  MatchRows dialog{};
  for (int i = 0; i < kDataMatchRows; ++i)
    dialog[static_cast<size_t>(i)] = {checked(row_control(i, 0)), num_value(row_control(i, 1)),
                                      edit_text(row_control(i, 2))};
  BoundSettingRows rows;
  data_match_done(rows, g_context.rule, dialog);
  redraw_grid(g_context.grid);
  return 0;
}

Instance* show_data_match_dialog() {
  if (g_dialog != nullptr) return g_dialog;
  Instance* panel =
      make_panel_dialog(g_dialog, {200, 175, 390, 230}, u"Data Match Setting", &on_data_match_done, 370, 145);
  if (panel == nullptr) return g_dialog;
  make_column_title(panel, 90, 100, 1001, u"Position:");
  make_column_title(panel, 150, 200, 1002, u"Full Match Characters(Maximum=5):");
  for (int i = 0; i < kDataMatchRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 3, i);
    Instance* pos = make_control(u"numEdit", panel, 90 - kPanelX, row.y, row.id + 1);
    if (pos != nullptr) {
      send_message(pos, pos, MSG_SET_SIZE, 40, 25);
      send_message(pos, pos, NUMEDIT_SET_RANGE, 0, 7999);
      set_num_text(pos, u"0");
    }
    make_character_field(panel, 150 - kPanelX, row.y, 220, 25, row.id + 2, kDataMatchChars);
  }
  return g_dialog;
}

void fill_data_match_dialog(std::u16string_view text, int n) {
  const MatchRows r = fill_data_matches(text, n);
  for (int i = 0; i < kDataMatchRows; ++i) {
    const MatchRow& row = r[static_cast<size_t>(i)];
    set_check(row_control(i, 0), row.enabled);
    set_num_text(row_control(i, 1), decimal_text(row.position));
    set_edit_text(row_control(i, 2), row.chars);
  }
}

}  // namespace

Instance* data_match_dialog() { return g_dialog; }

intptr_t on_data_match_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(g_context, grid, cell, u"ID_RULE_DATAMATCH", &show_data_match_dialog, &data_match_cell,
                      [](SettingRows& rows, int rule, const CellAction& a) {
                        fill_data_match_dialog(user_text_of(rows, rule_ids(rows, rule).match), a.rows_enabled);
                      });
}

}  // namespace kv::plenzo
