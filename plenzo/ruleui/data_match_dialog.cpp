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
  g_dialog = make_editor_dialog(200, 175, 390, 230, u"Data Match Setting", &on_data_match_done, true);
  remember_dialog(&g_dialog);
  if (g_dialog == nullptr) return nullptr;
  Instance* panel = make_panel(g_dialog, 370, 145);
  if (panel == nullptr) return g_dialog;
  make_label_text(panel, 90 - kPanelX, 35 - kPanelY, 100, 24, 1001, u"Position:");
  make_label_text(panel, 150 - kPanelX, 35 - kPanelY, 200, 24, 1002, u"Full Match Characters(Maximum=5):");
  for (int i = 0; i < kDataMatchRows; ++i) {
    const int32_t b = 1100 + 3 * i, y = 55 + 40 * i - kPanelY;
    make_enable_box(panel, 20 - kPanelX, y + 5, b);
    Instance* pos = make_control(u"numEdit", panel, 90 - kPanelX, y, b + 1);
    if (pos != nullptr) {
      send_message(pos, pos, MSG_SET_SIZE, 40, 25);
      send_message(pos, pos, NUMEDIT_SET_RANGE, 0, 7999);
      set_num_text(pos, u"0");
    }
    make_character_field(panel, 150 - kPanelX, y, 220, 25, b + 2, kDataMatchChars);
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
  const int rule = rule_of_cell(grid, cell, u"ID_RULE_DATAMATCH");
  if (rule < 0) return 0;
  BoundSettingRows rows;
  const CellAction a = data_match_cell(rows, rule, combo_text(cell));
  if (!a.open) {
    redraw_grid(grid);
    return 0;
  }
  g_context = {grid, rule};
  if (show_data_match_dialog() == nullptr) return 0;
  kv::scan::SettingCell* c = rows.row(rule_ids(rows, rule).match);
  fill_data_match_dialog(c != nullptr ? user_text(*c) : std::u16string_view(), a.rows_enabled);
  send_message(g_dialog, g_dialog, DIALOG_SHOW, 1, 0);
  return 0;
}

}  // namespace kv::plenzo
