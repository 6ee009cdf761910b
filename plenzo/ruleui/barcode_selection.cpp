// Barcode Selection: the barcode table's names in a grid, up to three
// checked for a rule, one for a batch element.
#include <algorithm>
#include <vector>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

namespace plenzo {

using namespace kv::ui;
using namespace ruleui;

namespace {

// What the result callback needs: the setting grid and row that opened the
// dialog, and the choice mode.
struct SelectionContext {
  // The grid that is redrawn once the dialog closes.
  Instance* setting_grid;
  // The setting row whose user text holds the checked names, and the row the result is written to.
  int32_t id;
  // Whether several rows may be checked, as for a rule, or one, as for a batch element.
  bool multiple;
};

std::vector<int32_t> checked_rows(Instance* grid) {
  std::vector<int32_t> rows(64);
  // A call with a null buffer answers the count, and a second call fills the buffer. A negative
  // count is taken as no rows.
  const auto n = static_cast<int32_t>(send_message(grid, grid, GRID_GET_SELECTION, 0, 0));
  rows.resize(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) send_message(grid, grid, GRID_GET_SELECTION, ptr(rows.data()), 0);
  // Sorting puts the names in grid order, whatever order the selection is stored in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

intptr_t on_barcode_selection_check(int32_t, Instance* grid, Instance*, intptr_t, intptr_t) {
  // This only warns. The extra check stays until the user removes it, and the done callback checks
  // the count again.
  if (send_message(grid, grid, GRID_GET_SELECTION, 0, 0) > kMaxSymbologies)
    show_message_box(kMaxSelections, u"Error", kDialogNotice);
  return 0;
}

intptr_t on_barcode_selection_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  const SelectionContext& context = context_of<SelectionContext>(dialog);
  BoundSettingRows rows;
  Instance* grid = find_child(dialog, 1000);
  if (value != 0) {
    // Cancel hands the single-choice flag to `barcode_selection_cancel`, and the rows are left to
    // it.
    barcode_selection_cancel(rows, context.id, !context.multiple);
  } else {
    std::vector<std::u16string> names, all = barcode_names(rows);
    for (int32_t r : checked_rows(grid))
      if (r >= 0 && static_cast<size_t>(r) < all.size()) names.push_back(all[static_cast<size_t>(r)]);
    if (!barcode_selection_done(rows, context.id, names)) {
      show_message_box(kMaxSelections, u"Error", kDialogNotice);
      // A refused choice keeps the dialog open so the user can uncheck rows.
      return 1;  // stays open
    }
  }
  redraw_grid(context.setting_grid);
  return 0;  // removed as it closes
}

}  // namespace

Instance* barcode_selection_dialog() { return find_editor_dialog(&on_barcode_selection_done); }

Instance* open_barcode_selection(Instance* setting_grid, int32_t id, bool multiple) {
  Instance* dialog =
      make_editor_dialog({200, 155, 400, 400}, nullptr, &on_barcode_selection_done, false, sizeof(SelectionContext));
  if (dialog == nullptr) return nullptr;
  context_of<SelectionContext>(dialog) = {setting_grid, id, multiple};
  Instance* grid = make_control(u"Grid", dialog, 10, 22, 1000);
  // Without the grid, the dialog is still returned, but empty.
  if (grid == nullptr) return dialog;
  send_message(grid, grid, MSG_SET_SIZE, 370, 330);
  send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Barcode Selection"), 370);
  BoundSettingRows rows;
  const std::vector<std::u16string> names = barcode_names(rows);
  for (const std::u16string& name : names) grid_add_row(grid, nullptr, nullptr, {name.c_str()});
  if (multiple) send_message(grid, grid, GRID_MULTI_SELECT, 0, 0);
  // fill_barcode_selection: the row's items checked (in multiple choice).
  send_message(grid, grid, GRID_CLEAR_SELECTION, 0, 0);
  kv::scan::SettingCell* cell = rows.row(id);
  if (cell != nullptr) {
    // Each item of the row's user text is matched exactly against the names. Its index is its grid
    // row, because rows were added in name order; unknown items are ignored.
    for (const std::u16string& item : rule_items(user_text(*cell))) {
      auto at = std::find(names.begin(), names.end(), item);
      if (at != names.end()) send_message(grid, grid, GRID_ADD_TO_SELECTION, at - names.begin(), 0);
    }
  }
  // The count warning is attached only in multiple choice.
  if (multiple) add_listener(grid, grid, NT_SELECTED, &on_barcode_selection_check);
  show_rule_dialog(dialog);
  return dialog;
}

intptr_t on_rule_barcode_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  BoundSettingRows rows;
  const int rule = rule_of_row(rows, setting_of_editor(grid, cell), u"ID_RULE_BARCODE");
  if (grid == nullptr || rule < 0) return 0;
  // The grid opens only when `rule_barcode_cell` asks for it for the combo's text, and it is
  // always redrawn afterwards.
  if (rule_barcode_cell(rows, rule, combo_text(cell)).open)
    open_barcode_selection(grid, rule_ids(rows, rule).barcode, true);
  redraw_grid(grid);
  return 0;
}

}  // namespace plenzo
