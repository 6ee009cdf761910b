// The batch-reading page and its element editor.
#include "plenzo/batchui/batch_page.h"

#include <vector>

#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/batch/batch_page_logic.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"
#include "plenzo/shell/services/living.h"
#include "plenzo/values/configuration.h"

namespace plenzo {

using namespace kv::ui;
using ruleui::ptr;

namespace {

// on_add_batch_elements tells Delete from Add by kDeleteRuleId. on_batch_element_event tells Save
// from Quit by kSaveId and finds the editor grid by kEditorGridId.
constexpr int32_t kAddRuleId = 1115, kDeleteRuleId = 1116;
constexpr int32_t kSaveId = 1017, kQuitId = 1018;
constexpr int32_t kEditorGridId = 1000;
// Both states of the icon column show the open-element icon.
constexpr int32_t kOpenIcons[2] = {0x5771, 0x5771};
constexpr uint8_t kTitleColour[4] = {21, 66, 139, 255};

// BatchPageState's constructor and destructor set it through enter_living and leave_living. Every
// handler checks it for null and then skips the state's fields.
BatchPageState* g_state = nullptr;  // the one that lives now (the last made)

// The grid is rebuilt from the count alone as Element01 to ElementNN in order. Names therefore
// follow positions again after a delete.
void list_rows(Instance* grid) {
  send_message(grid, grid, GRID_CLEAR, 0, 0);
  const int n = batch_element_count();
  for (int k = 1; k <= n; ++k) {
    const std::u16string name = element_name(k);
    grid_add_row(grid, nullptr, nullptr, {0, name.c_str(), 1});
  }
}

// The name is empty when the map has no TAB_BATCH tab, and refresh_batch_page then removes no tab.
std::u16string batch_tab_name() {
  const char16_t* name = tab_name_by_id(tab_index_by_name(u"TAB_BATCH"));
  return name != nullptr ? std::u16string(name) : std::u16string();
}

}  // namespace

// Returns the new tab page's index, or -1 without a panel or grid.
int build_batch_page(Instance* tab_panel, int32_t grid_id) {
  if (tab_panel == nullptr) return -1;
  Instance* grid = ruleui::make_control(u"Grid", tab_panel, 10, 70, grid_id);
  if (grid == nullptr) return -1;
  send_message(grid, grid, MSG_SET_SIZE, 540, 335);
  send_message(grid, grid, GRID_ADD_COLUMN, ptr(u""), 24);
  grid_set_column_icons(grid, 0, 1);
  send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Element"), 395);
  send_message(grid, grid, GRID_ADD_COLUMN, ptr(u" "), 64);
  grid_set_column_icons(grid, 2, ptr(kOpenIcons));
  // Cell changes go to on_batch_element_event, which acts only on the icon column, column 2.
  add_listener(grid, grid, NT_CELL_CHANGED, &on_batch_element_event);
  BoundSettingRows rows;
  // With elements already counted their rows are listed. Otherwise the stored row is written for a
  // count of 0.
  if (batch_element_count() != 0) {
    list_rows(grid);
  } else {
    store_batch_row(rows, 0);
  }
  const auto page = static_cast<int>(send_message(tab_panel, tab_panel, TAB_ADD, -1, ptr(kBatchPageTitle)));
  send_message(tab_panel, tab_panel, TAB_ADD_ITEM, page, ptr(grid));
  Instance* add = create_button(tab_panel, 400, 30, 74, 22, 0, kAddRuleId, u"Add Rule", 0, 0);
  Instance* remove = create_button(tab_panel, 482, 30, 74, 22, 0, kDeleteRuleId, u"Delete Rule", 0, 0);
  // Both buttons share one listener with the grid as target, and the handler tells them apart by
  // id.
  for (Instance* b : {add, remove}) {
    if (b == nullptr) continue;
    send_message(tab_panel, tab_panel, TAB_ADD_ITEM, page, ptr(b));
    add_listener(b, grid, NT_CLICKED, &on_add_batch_elements);
  }
  // The grid is recorded only while a state lives, and batch_page_grid reads it back.
  if (g_state) g_state->grid = grid;
  return page;
}

// previous_ keeps what enter_living answered, for leave_living in the destructor.
BatchPageState::BatchPageState() : previous_(enter_living(g_state, this)) {}

BatchPageState::~BatchPageState() { leave_living(g_state, this, &BatchPageState::previous_); }

// Only the pointer is dropped, since the grid went with its tab.
void forget_batch_page() {
  if (g_state) g_state->grid = nullptr;
}

// Removes the batch tab when it is found. The stored row below is reset to count 0 even when no
// tab was removed.
void refresh_batch_page(Instance* tab_panel) {
  const std::u16string name = batch_tab_name();
  if (tab_panel != nullptr && !name.empty()) {
    const auto at = static_cast<int>(send_message(tab_panel, tab_panel, TAB_FIND, ptr(name.c_str()), 0));
    if (at >= 0) {
      send_message(tab_panel, tab_panel, TAB_REMOVE, at, 0);
      forget_batch_page();
    }
  }
  BoundSettingRows rows;
  store_batch_row(rows, 0);
}

// Delete reads each row's check in column 0, removes the marked elements and relists the grid. Add
// asks for a number between 1 and the maximum.
intptr_t on_add_batch_elements(int32_t, Instance* button, Instance* grid, intptr_t, intptr_t) {
  if (grid == nullptr) return 0;
  BoundSettingRows rows;
  if (get_instance_id(button) == kDeleteRuleId) {
    std::vector<bool> checked;
    const auto n = static_cast<int32_t>(send_message(grid, grid, GRID_GET_ROW_COUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) checked.push_back(grid_get_cell_value(grid, i, 0) != 0);
    delete_batch_elements(rows, checked);
    list_rows(grid);
    return 0;
  }
  const int most = add_rule_maximum(batch_element_count());
  // A count of 16 or more shows the warning instead of the dialog.
  if (most == 0) {
    show_message_box(kMaxElementsWarning, u"Warning", kDialogError);
    return 0;
  }
  Instance* d = show_number_input(kAddElementsTitle, 1, most, u"1");
  if (d == nullptr) return 0;
  // Dialog callbacks get only the dialog, so its result slot carries the grid to
  // on_batch_element_count_entered.
  send_message(d, d, DIALOG_SET_RESULT, ptr(grid), 0);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(&on_batch_element_count_entered)), 0);
  return 0;
}

// A nonzero value is a button other than OK, and nothing is added.
intptr_t on_batch_element_count_entered(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  if (value != 0) return 0;
  auto* grid = reinterpret_cast<Instance*>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0));
  if (grid == nullptr) return 0;
  // The grid's row count is the number of rows listed, and new names continue from it.
  const auto n = static_cast<int>(send_message(grid, grid, GRID_GET_ROW_COUNT, 0, 0));
  const int k = add_batch_elements(n, get_number_input_value(dialog));
  // With 3 rows and 2 entered, the rows added are Element04 and Element05.
  for (int i = 1; i <= k; ++i) {
    const std::u16string name = element_name(n + i);
    grid_add_row(grid, nullptr, nullptr, {0, name.c_str(), 1});
  }
  return 0;
}

// The dialog is recorded as the open editor and returned unshown. The caller fills its grid and
// then shows it.
Instance* show_option_selection_dialog() {
  Instance* d = create_dialog_at(110, 50);
  if (d == nullptr) return nullptr;
  send_message(d, d, MSG_SET_SIZE, 610, 460);
  send_message(d, d, DIALOG_SET_BUTTONS, kDialogNone, 0);
  Instance* grid = ruleui::make_control(u"Grid", d, 8, 72, kEditorGridId);
  if (grid != nullptr) {
    send_message(grid, grid, MSG_SET_SIZE, 594, 340);
    send_message(grid, grid, GRID_BIND_ROWS, 0, 0);
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Configurable Items"), 250);
    send_message(grid, grid, GRID_SET_COLUMN_BOLD, 0, 0);
    send_message(grid, grid, GRID_SET_COLUMN_COLOUR, 0, ptr(kTitleColour));
    send_message(grid, grid, GRID_SET_MIN_WIDTH, 0, 145);
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Selected Options"), 285);
    send_message(grid, grid, GRID_SET_VALUE_COLUMN, 1, 0);
    send_message(grid, grid, GRID_SET_MIN_WIDTH, 1, 125);
  }
  Instance* save = create_button(d, 9, 422, 93, 22, 0, kSaveId, u"Save", 0, 0);
  Instance* quit = create_button(d, 509, 422, 93, 22, 0, kQuitId, u"Quit", 0, 0);
  for (Instance* b : {save, quit})
    if (b != nullptr) add_listener(b, d, NT_CLICKED, &on_batch_element_event);
  if (g_state) g_state->editor = d;
  return d;
}

// Returns -1 for an unknown tab or a null grid, 0 without a tab panel, and otherwise the panel's
// answer to TAB_SET_BACKGROUND.
int build_batch_grid(int element, int tab, Instance* grid, Instance* tab_panel, int number) {
  BoundSettingRows rows;
  if (tab_name_by_id(tab) == nullptr || grid == nullptr) return -1;
  const int32_t name = rows.id_by_name(u"ID_BATRULE_NAME");
  const int32_t barcode = rows.id_by_name(u"ID_BATRULE_BARCODE");
  const int32_t length = rows.id_by_name(u"ID_BATRULE_LEN");
  const int32_t chars = rows.id_by_name(u"ID_BATRULE_CHAR");
  const int d = batch_group_size(rows);
  name_batch_element(rows, element, number);
  for (int32_t id : batch_grid_rows(rows, tab, element)) {
    kv::scan::SettingCell* cell = rows.row(id);
    if (cell == nullptr) continue;
    // Each cell takes its setting's id: the setting handlers find the setting by it.
    Instance* editor = nullptr;
    if (cell->control_type == kv::scan::kControlCombox)
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_COMBO_EDITOR, id, ptr(cell->options)));
    else
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_TEXT_EDITOR, id, ptr(cell->options)));
    // The row is bound to the cell's own caption and value buffers (64 and 256 characters) and to
    // its modified flag.
    char16_t* texts[2] = {cell->caption, cell->value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(grid, texts, capacities, &cell->modified_flag);
    if (row == nullptr) continue;
    grid_set_row_tip(grid, row, cell->display_text, 1024);
    Instance* editors[2] = {nullptr, editor};
    send_message(grid, grid, GRID_SET_ROW_EDITORS, ptr(row), ptr(editors));
    // Subtracting d * element gives the setting's base id, so the name, barcode, length and
    // character rows are recognised for any element. With d = 40 and element 16, id 1660 has base
    // 1020.
    const int32_t base = id - d * element;
    if (base == name) send_message(grid, grid, GRID_SET_ROW_CHECKED, ptr(row), 1);
    if (editor == nullptr) continue;
    if (base == barcode) add_listener(editor, grid, NT_SELECTED, &on_batch_barcode_cell);
    if (base == length) add_listener(editor, grid, NT_SELECTED, &on_batch_length_cell);
    if (base == chars && g_state && g_state->characters_handler)
      add_listener(editor, grid, NT_SELECTED, g_state->characters_handler);
  }
  // The element editor passes no panel, so it stops once the rows are in.
  if (tab_panel == nullptr) return 0;
  // The new tab is titled with the element's barcode value text, or an empty text when that row is
  // missing.
  kv::scan::SettingCell* code = rows.row(barcode + d * element);
  const auto page = static_cast<int>(send_message(tab_panel, tab_panel, TAB_ADD, -1,
                                                  ptr(code != nullptr ? code->value_text : u"")));
  return static_cast<int>(send_message(tab_panel, tab_panel, TAB_SET_BACKGROUND, page, 0));
}

intptr_t on_batch_element_event(int32_t notification, Instance* sender, Instance* target, intptr_t p, intptr_t) {
  BoundSettingRows rows;
  if (notification == NT_CELL_CHANGED) {
    // The low 16 bits of p must be 2, the icon column. The high bits give the row whose column 1
    // Element text names the element.
    if ((p & 0xFFFF) != 2) return 0;
    const auto index = static_cast<int32_t>(p >> 16);
    const char16_t* text = grid_cell_text(sender, index, 1);
    const int element = text != nullptr ? element_of_row_text(text) : -1;
    if (element < 0) return 0;
    Instance* d = show_option_selection_dialog();
    if (d == nullptr) return 0;
    // The element is copied onto the edit slot before the grid is built from the slot. Passing
    // element as number names the slot's row after the element being edited.
    if (g_state) g_state->edit.open(rows, element);
    build_batch_grid(kBatchEditSlot, tab_index_by_name(u"TAB_BATCH"), find_child(d, kEditorGridId), nullptr,
                     element);
    send_message(d, d, DIALOG_SHOW, 1, 0);
    return 0;
  }
  // Save copies the slot back and Quit drops it; either way the button's dialog is closed.
  if (notification != NT_CLICKED) return 0;
  if (g_state) {
    if (get_instance_id(sender) == kSaveId)
      g_state->edit.save(rows);
    else
      g_state->edit.quit();
  }
  Instance* dialog = get_parent(sender);
  send_message(dialog, dialog, DIALOG_CLOSE, ptr(sender), 0);
  // The editor is forgotten only when the closed dialog is the listener's target, which was the
  // editor itself.
  if (g_state && dialog == target) g_state->editor = nullptr;
  return 0;
}

// An "All" text just clears the length and redraws. Any other text opens Match Length with its
// default.
intptr_t on_batch_length_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  BoundSettingRows rows;
  if (!batch_length_cell(rows, ruleui::combo_text(cell))) {
    ruleui::redraw_grid(grid);
    return 0;
  }
  // The default is the slot's current length, or "1" when that length's number is 0.
  const std::u16string first = batch_length_default(rows);
  Instance* d = show_number_input(kMatchLengthTitle, 1, 9999, first.c_str());
  if (d == nullptr) return 0;
  send_message(d, d, DIALOG_SET_RESULT, ptr(grid), 0);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(&on_batch_length_entered)), 0);
  return 0;
}

intptr_t on_batch_length_entered(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  BoundSettingRows rows;
  // A number outside 1..9999 reads as -1 and keeps the dialog open.
  const int32_t entered = value == 0 ? get_number_input_value(dialog) : 0;
  const int answer = batch_length_entered(rows, value, entered);
  // The grid is redrawn whatever the outcome, so an emptied or newly written length shows.
  ruleui::redraw_grid(reinterpret_cast<Instance*>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0)));
  // An answer of 1 keeps the Match Length dialog open.
  return answer;
}

intptr_t on_batch_barcode_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  BoundSettingRows rows;
  if (batch_barcode_cell(rows, ruleui::combo_text(cell)))
    open_barcode_selection(grid, edit_slot_id(rows, u"ID_BATRULE_BARCODE"), false);
  ruleui::redraw_grid(grid);
  return 0;
}

// All three answer null or -1 while no BatchPageState lives.
Instance* batch_page_grid() { return g_state ? g_state->grid : nullptr; }
Instance* batch_element_editor() { return g_state ? g_state->editor : nullptr; }
int batch_element_being_edited() { return g_state ? g_state->edit.element() : -1; }

}  // namespace plenzo
