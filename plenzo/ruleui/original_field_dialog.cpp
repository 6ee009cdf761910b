// Original Field Setting: up to six field cuts, by fixed length or by a
// delimiter that is kept with its field or not.
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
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

// These are the combo's two items, added in this order. Index 0 is kFixed and index 1 is
// kDelimiter. show_divide selects by index and is_fixed compares the shown text with kFixed, so
// the order and the text must change together.
constexpr char16_t kFixed[] = u"By FixedLength";
constexpr char16_t kDelimiter[] = u"By Delimiter";

// Each row has five controls, so the stride is 5: 0 the Enable box, 1 the divide combo, 2 the
// length edit, 3 the delimiter field and 4 the Include box. These are the offsets from the row's
// first id that build_original_field_dialog uses.
Instance* row_control(Instance* dialog, int i, int k) { return panel_row_control(dialog, 5, i, k); }

// Any text other than exactly kFixed counts as a delimiter cut, and that includes an empty combo
// text.
bool is_fixed(Instance* combo) { return combo_text(combo) == kFixed; }

// The row's controls follow its combo: a fixed length unlocks the length
// and has no "Include".
void show_divide(Instance* dialog, int i, bool fixed) {
  // Selecting index 0 or 1 sets the combo's shown item from `fixed`. This matters when build and
  // fill call it; from the change handler it only repeats the user's choice. Each missing control
  // is skipped.
  Instance* combo = row_control(dialog, i, 1);
  if (combo != nullptr) send_message(combo, combo, COMBO_SELECT_INDEX, fixed ? 0 : 1, 0);
  Instance* length = row_control(dialog, i, 2);
  // The length edit is dimmed (1) for a delimiter cut and active for a fixed one. Include is
  // enabled only for a delimiter cut.
  if (length != nullptr) send_message(length, length, NUMEDIT_SET_DIMMED, fixed ? 0 : 1, 0);
  if (Instance* include = row_control(dialog, i, 4)) button_enable(include, fixed ? 0 : 1);
}

// The combo's listener targets the panel, so the panel's parent is the dialog. The combo is
// matched against control 1 of each row to find the row that changed; a combo in no row changes
// nothing.
intptr_t on_field_divide_changed(int32_t, Instance* combo, Instance* panel, intptr_t, intptr_t) {
  Instance* dialog = get_parent(panel);
  for (int i = 0; i < kOriginalFieldRows; ++i)
    if (row_control(dialog, i, 1) == combo) show_divide(dialog, i, is_fixed(combo));
  return 0;
}

// A value of 0 is OK. Any other value, such as 2 for Cancel, returns without touching the rule.
intptr_t on_original_field_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  if (value != 0) return 0;
  // Every row is read, enabled or not. The length is read even for a delimiter row, and each row's
  // five controls become one FieldRow in control order.
  FieldRows fields{};
  for (int i = 0; i < kOriginalFieldRows; ++i)
    fields[static_cast<size_t>(i)] = {checked(row_control(dialog, i, 0)), is_fixed(row_control(dialog, i, 1)),
                                      num_value(row_control(dialog, i, 2)), edit_text(row_control(dialog, i, 3)),
                                      checked(row_control(dialog, i, 4))};
  // write_rule runs this on the context's rule and then redraws the grid. show_warning shows the
  // returned text only when it is not empty.
  write_rule(dialog, [&](SettingRows& rows, int rule) { show_warning(original_field_done(rows, rule, fields)); });
  return 0;
}

void build_original_field_dialog(Instance* dialog) {
  Instance* panel = make_panel(dialog, 510, 265);
  if (panel == nullptr) return;
  // Column titles take x on the dialog. Each row's controls take the same x less kPanelX, so they
  // line up under their titles.
  make_column_title(panel, 90, 100, 1001, u"FieldDivided:");
  make_column_title(panel, 205, 100, 1002, u"Length:");
  make_column_title(panel, 260, 200, 1003, u"Full Match Characters(Maximum=2):");
  for (int i = 0; i < kOriginalFieldRows; ++i) {
    const PanelRow row = make_enabled_row(panel, 5, i);
    const int32_t b = row.id, y = row.y;
    Instance* combo = make_control(u"combox", panel, 90 - kPanelX, y, b + 1);
    if (combo != nullptr) {
      send_message(combo, combo, MSG_SET_SIZE, 110, 25);
      for (const char16_t* item : {kFixed, kDelimiter})
        send_message(combo, combo, COMBO_ADD_ITEM, ptr(item),
                     static_cast<intptr_t>(std::char_traits<char16_t>::length(item)));
      // The listener's target is the panel, which is how on_field_divide_changed reaches the
      // dialog through get_parent.
      add_listener(combo, panel, NT_SELECTED, &on_field_divide_changed);
    }
    Instance* length = make_control(u"numEdit", panel, 205 - kPanelX, y, b + 2);
    if (length != nullptr) {
      send_message(length, length, MSG_SET_SIZE, 40, 25);
      // The length accepts 0 to 7999 and starts at 1; fill_original_field_dialog uses the same
      // default for a delimiter row.
      send_message(length, length, NUMEDIT_SET_RANGE, 0, 7999);
      set_num_text(length, u"1");
    }
    make_character_field(panel, 260 - kPanelX, y, 180, 25, b + 3, kDelimiterChars);
    // The Include box has no label. It sits at the row's fifth id, b + 4, which is control 4 for
    // row_control.
    create_check_box(panel, 450 - kPanelX, y + 2, 24, 24, 0, b + 4, u"");
    // A new row starts with Include checked and as a delimiter cut. The row is found through the
    // dialog, so the panel must already hold its controls.
    set_check(row_control(dialog, i, 4), true);
    show_divide(dialog, i, false);
  }
}

Instance* show_original_field_dialog() {
  return kept_dialog({150, 125, 530, 340}, u"Original Field Setting", &on_original_field_done,
                     &build_original_field_dialog);
}

// The length edit shows the row's length only for a fixed cut and 1 otherwise. For example, a
// delimiter row whose length is 12 still shows 1.
void fill_original_field_dialog(Instance* dialog, std::u16string_view text, int n) {
  const FieldRows r = fill_original_fields(text, n);
  for (int i = 0; i < kOriginalFieldRows; ++i) {
    const FieldRow& row = r[static_cast<size_t>(i)];
    set_check(row_control(dialog, i, 0), row.enabled);
    set_num_text(row_control(dialog, i, 2), decimal_text(row.fixed ? row.length : 1));
    set_edit_text(row_control(dialog, i, 3), row.delimiter);
    set_check(row_control(dialog, i, 4), row.include);
    show_divide(dialog, i, row.fixed);
  }
}

}  // namespace

// This is null until the dialog is first opened; after that it is the kept dialog.
Instance* original_field_dialog() { return find_editor_dialog(&on_original_field_done); }

intptr_t on_original_field_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  return on_rule_cell(grid, cell, u"ID_RULE_ORG", &show_original_field_dialog, &original_field_cell,
                      [](Instance* dialog, SettingRows& rows, int rule, const CellAction& a) {
                        // The rows come from the rule's org user text, and rows_enabled from the
                        // cell's decision says how many are in use.
                        fill_original_field_dialog(dialog, user_text_of(rows, rule_ids(rows, rule).org),
                                                   a.rows_enabled);
                      });
}

}  // namespace plenzo
