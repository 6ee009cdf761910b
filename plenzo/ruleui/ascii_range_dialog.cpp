// Valid Ascii Range Setting: up to five ranges From..To of 0..127.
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

// With stride 3, row i's enable box is 1100 + 3i, its From edit 1101 + 3i and its To edit 1102 +
// 3i.
Instance* row_control(Instance* dialog, int i, int k) { return panel_row_control(dialog, 3, i, k); }

intptr_t on_ascii_range_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  // A nonzero value leaves the rule's range text unchanged.
  if (value != 0) return 0;
  RangeRows ranges{};
  for (int i = 0; i < kAsciiRangeRows; ++i)
    ranges[static_cast<size_t>(i)] = {checked(row_control(dialog, i, 0)), num_value(row_control(dialog, i, 1)),
                                      num_value(row_control(dialog, i, 2))};
  write_rule(dialog, [&](SettingRows& rows, int rule) { ascii_range_done(rows, rule, ranges); });
  return 0;
}

void build_ascii_range_dialog(Instance* dialog) {
  Instance* panel = make_panel(dialog, 330, 225);
  if (panel == nullptr) return;
  make_column_title(panel, 90, 100, 1001, u"From:");
  make_column_title(panel, 220, 100, 1002, u"To:");
  for (int i = 0; i < kAsciiRangeRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 3, i);
    Instance* from = make_control(u"numEdit", panel, 90 - kPanelX, row.y, row.id + 1);
    Instance* to = make_control(u"numEdit", panel, 220 - kPanelX, row.y, row.id + 2);
    // Each edit that exists gets the same size and is limited to the range 0..127.
    for (Instance* e : {from, to}) {
      if (e == nullptr) continue;
      send_message(e, e, MSG_SET_SIZE, 100, 24);
      send_message(e, e, NUMEDIT_SET_RANGE, 0, 127);
    }
    // New rows start at the full range, 0 to 127.
    set_num_text(from, u"0");
    set_num_text(to, u"127");
    if (from != nullptr && to != nullptr) {
      // The two edits are linked to each other so that From and To bound one another. The link is
      // made only when both edits exist.
      send_message(from, to, NUMEDIT_NOT_BELOW_SENDER, 0, 0);
      send_message(to, from, NUMEDIT_NOT_ABOVE_SENDER, 0, 0);
    }
  }
}

Instance* show_ascii_range_dialog() {
  return kept_dialog({200, 175, 350, 300}, u"Valid Ascii Range Setting", &on_ascii_range_done,
                     &build_ascii_range_dialog);
}

void fill_ascii_range_dialog(Instance* dialog, std::u16string_view text) {
  const RangeRows r = fill_ascii_ranges(text);
  for (int i = 0; i < kAsciiRangeRows; ++i) {
    const RangeRow& row = r[static_cast<size_t>(i)];
    set_check(row_control(dialog, i, 0), row.enabled);
    // To first when the range grows, so the pair's order never breaks.
    set_num_text(row_control(dialog, i, 2), decimal_text(127));
    set_num_text(row_control(dialog, i, 1), decimal_text(row.from));
    // For example, to go from 10..20 to 50..60, To becomes 127, then From becomes 50 and To
    // becomes 60. From is never placed above an older, smaller To.
    set_num_text(row_control(dialog, i, 2), decimal_text(row.to));
  }
}

}  // namespace

Instance* ascii_range_dialog() { return find_editor_dialog(&on_ascii_range_done); }

// The cell handler reads the rule's ASCII range row and fills the kept dialog from its user text.
intptr_t on_ascii_range_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(grid, cell, u"ID_RULE_ASCIIRNG", &show_ascii_range_dialog, &ascii_range_cell,
                      [](Instance* dialog, SettingRows& rows, int rule, const CellAction&) {
                        fill_ascii_range_dialog(dialog, user_text_of(rows, rule_ids(rows, rule).range));
                      });
}

}  // namespace plenzo
