// Data Match Setting: up to three positions with their characters.
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

namespace plenzo {

using namespace kv::ui;
using namespace ruleui;

namespace {

// With stride 3, row i's enable box is 1100 + 3i, its position 1101 + 3i and its characters 1102 +
// 3i.
Instance* row_control(Instance* dialog, int i, int k) { return panel_row_control(dialog, 3, i, k); }

intptr_t on_data_match_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  // A nonzero value leaves the rule's match text unchanged.
  if (value != 0) return 0;
  MatchRows matches{};
  for (int i = 0; i < kDataMatchRows; ++i)
    matches[static_cast<size_t>(i)] = {checked(row_control(dialog, i, 0)), num_value(row_control(dialog, i, 1)),
                                       edit_text(row_control(dialog, i, 2))};
  // `data_match_done` gets all three rows, enabled or not, and decides what is written.
  write_rule(dialog, [&](SettingRows& rows, int rule) { data_match_done(rows, rule, matches); });
  return 0;
}

void build_data_match_dialog(Instance* dialog) {
  Instance* panel = make_panel(dialog, 370, 145);
  if (panel == nullptr) return;
  make_column_title(panel, 90, 100, 1001, u"Position:");
  make_column_title(panel, 150, 200, 1002, u"Full Match Characters(Maximum=5):");
  for (int i = 0; i < kDataMatchRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 3, i);
    Instance* pos = make_control(u"numEdit", panel, 90 - kPanelX, row.y, row.id + 1);
    if (pos != nullptr) {
      send_message(pos, pos, MSG_SET_SIZE, 40, 25);
      // The position edit accepts 0 to 7999 and starts at 0.
      send_message(pos, pos, NUMEDIT_SET_RANGE, 0, 7999);
      set_num_text(pos, u"0");
    }
    // The characters field opens the ASCII input when pressed, limited to kDataMatchChars.
    make_character_field(panel, 150 - kPanelX, row.y, 220, 25, row.id + 2, kDataMatchChars);
  }
}

Instance* show_data_match_dialog() {
  return kept_dialog({200, 175, 390, 230}, u"Data Match Setting", &on_data_match_done, &build_data_match_dialog);
}

void fill_data_match_dialog(Instance* dialog, std::u16string_view text, int n) {
  // `n` is the cell action's count of enabled rows, and `fill_data_matches` builds the three rows
  // from it and the text.
  const MatchRows r = fill_data_matches(text, n);
  for (int i = 0; i < kDataMatchRows; ++i) {
    const MatchRow& row = r[static_cast<size_t>(i)];
    set_check(row_control(dialog, i, 0), row.enabled);
    set_num_text(row_control(dialog, i, 1), decimal_text(row.position));
    set_edit_text(row_control(dialog, i, 2), row.chars);
  }
}

}  // namespace

Instance* data_match_dialog() { return find_editor_dialog(&on_data_match_done); }

// The cell handler reads the rule's data match row and fills the kept dialog from its user text.
intptr_t on_data_match_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(grid, cell, u"ID_RULE_DATAMATCH", &show_data_match_dialog, &data_match_cell,
                      [](Instance* dialog, SettingRows& rows, int rule, const CellAction& a) {
                        fill_data_match_dialog(dialog, user_text_of(rows, rule_ids(rows, rule).match), a.rows_enabled);
                      });
}

}  // namespace plenzo
