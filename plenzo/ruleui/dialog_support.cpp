// What the rule dialogs share.
#include "plenzo/ruleui/dialog_support.h"

#include <cstddef>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"

namespace plenzo::ruleui {

using namespace kv::ui;

// The grid row does not carry its SettingCell. Its column 1 text points into the cell's
// value_text, so subtracting that member's offset gives the cell. This holds only for grids whose
// rows are bound to SettingCell texts.
kv::scan::SettingCell* setting_of_editor(Instance* grid, Instance* editor) {
  if (grid == nullptr || editor == nullptr || grid_record(grid) == nullptr) return nullptr;
  auto* row = reinterpret_cast<GridRow*>(send_message(grid, grid, GRID_ROW_OF_EDITOR, ptr(editor), 0));
  if (row == nullptr || grid_record(grid)->column_count < 2 || row->text[1] == nullptr) return nullptr;
  // Column 1 of a bound setting row is the row's current text.
  auto* bytes = reinterpret_cast<char*>(row->text[1]) - offsetof(kv::scan::SettingCell, value_text);
  return reinterpret_cast<kv::scan::SettingCell*>(bytes);
}

std::u16string combo_text(Instance* combo) {
  // The combo writes at most 256 characters; the last one is forced to zero so the string always
  // ends.
  char16_t text[256] = {};
  if (combo != nullptr) send_message(combo, combo, COMBO_GET_TEXT, ptr(text), 256);
  text[255] = 0;
  return text;
}

Instance* make_editor_dialog(DialogPlace at, const char16_t* title, ListenerProc callback, bool keep,
                             size_t context_size) {
  Instance* d = create_dialog_at(at.x, at.y);
  if (d == nullptr) return nullptr;
  // Without a dialog record the dialog cannot hold a callback or context, so it is removed and
  // null is answered.
  if (attach_dialog_record(d, context_size) == nullptr) {
    remove_instance(&d);
    return nullptr;
  }
  // A kept dialog survives closing, and `kept_dialog` later finds and reuses it.
  if (keep) send_message(d, d, DIALOG_KEEP_ON_CLOSE, 0, 0);
  send_message(d, d, MSG_SET_SIZE, at.w, at.h);
  // A panel or grid fills the place of the question icon; the icon's top
  // would show as a coloured line above it.
  send_message(d, d, DIALOG_NO_ICON, 0, 0);
  send_message(d, d, DIALOG_SET_BUTTONS, kDialogOkCancel, 0);
  if (title != nullptr) send_message(d, d, DIALOG_SET_TITLE, ptr(title), 0);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(callback)), 0);
  return d;
}

Instance* make_control(const char16_t* name, Instance* parent, int32_t x, int32_t y, int32_t id) {
  const int32_t cls = find_control_class(name);
  // An unknown class name answers 0 and so gives no control.
  return cls != 0 ? create_instance(cls, parent, x, y, kCreateVisible, id) : nullptr;
}

Instance* make_label_text(Instance* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                          const char16_t* text) {
  Instance* l = create_label(parent, x, y, id);
  if (l == nullptr) return nullptr;
  send_message(l, l, MSG_SET_SIZE, w, h);
  send_message(l, l, LABEL_SET_TEXT, ptr(text), static_cast<intptr_t>(std::char_traits<char16_t>::length(text)));
  return l;
}

void set_num_text(Instance* edit, const std::u16string& text) {
  if (edit != nullptr) send_message(edit, edit, NUMEDIT_SET_TEXT, ptr(text.c_str()), 0);
}

int32_t num_value(Instance* edit) {
  // A missing edit reads as 0.
  return edit != nullptr ? static_cast<int32_t>(send_message(edit, edit, NUMEDIT_GET_VALUE, 0, 0)) : 0;
}

void set_edit_text(Instance* edit, const std::u16string& text) {
  if (edit != nullptr) send_message(edit, edit, TEXTEDIT_SET_TEXT, ptr(text.c_str()), 0);
}

std::u16string edit_text(Instance* edit) {
  // The buffer holds 1024 characters, and the last is forced to zero.
  char16_t text[1024] = {};
  if (edit != nullptr) send_message(edit, edit, TEXTEDIT_GET_TEXT, ptr(text), 1024);
  text[1023] = 0;
  return text;
}

void* dialog_context(Instance* dialog) {
  // The pointer answered by DIALOG_GET_RESULT is used as the dialog's context block.
  return reinterpret_cast<void*>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0));
}

Instance* find_editor_dialog(ListenerProc done) {
  // The search uses the dialog layer when there is one, otherwise the root.
  Instance* layer = dialog_layer() != nullptr ? dialog_layer() : get_root();
  Instance* found = nullptr;
  if (layer == nullptr || layer->container == nullptr) return nullptr;
  for (Instance* c = layer->container->first_child; c != nullptr; c = c->next) {
    // Removed dialogs stay linked until the frame's collection.
    if (c->container == nullptr || (c->container->flags & kContainerDeleted) != 0) continue;
    const DialogRecord* r = dialog_record(c);
    // The loop runs on after a match, so the last live match wins.
    if (r != nullptr && r->callback == done) found = c;
  }
  return found;
}

void redraw_grid(Instance* grid) {
  if (grid != nullptr) send_message(grid, grid, MSG_SHOW, 0, 0);
}

void show_warning(const std::u16string& text) {
  if (!text.empty()) show_message_box(text.c_str(), u"Warning", kDialogNotice);
}

}  // namespace plenzo::ruleui

#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/button/button.h"
#include "plenzo/editors/rule_editing.h"

namespace plenzo::ruleui {

using namespace kv::ui;

// Without a grid there is no rule, which gives -1.
int rule_of_cell(Instance* grid, Instance* cell, const char16_t* key) {
  if (grid == nullptr) return -1;
  BoundSettingRows rows;
  return rule_of_row(rows, setting_of_editor(grid, cell), key);
}

Instance* make_enable_box(Instance* parent, int32_t x, int32_t y, int32_t id) {
  return create_check_box(parent, x, y, 24, 24, 0, id, u"");
}

// A missing box counts as unchecked.
bool checked(Instance* box) { return box != nullptr && is_checked(box) != 0; }
void set_check(Instance* box, bool on) {
  if (box != nullptr) set_checked(box, on ? 1 : 0);
}

namespace {

// open_ascii_input / on_ascii_input_result: the edit is the sprite's id - 50.
intptr_t on_ascii_input_result(int32_t, Instance* input, Instance* edit, intptr_t p, intptr_t n) {
  std::u16string text;
  // The text is taken only when the input answers a pointer and a positive length; otherwise the
  // edit is cleared.
  if (p != 0 && n > 0) text.assign(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(n));
  set_edit_text(edit, text);
  Instance* holder = input;
  // The input is removed after each result, so every press makes a new one.
  remove_instance(&holder);
  return 0;
}

int32_t open_ascii_input(int32_t event, Instance* sprite, intptr_t, intptr_t) {
  // Only a press on the target opens the input.
  if (event != kEventTargetPress) return 0;
  Instance* parent = get_parent(sprite);
  // The edit's id is the sprite's id - 50, the pairing that `make_character_field` sets up.
  Instance* edit = find_child(parent, get_instance_id(sprite) - 50);
  Instance* dialog = parent;
  while (dialog != nullptr && dialog_record(dialog) == nullptr) dialog = get_parent(dialog);
  if (edit == nullptr || dialog == nullptr) return 0;
  Instance* input = make_control(u"assicInputPlug", dialog, 200, 200, 500);
  if (input == nullptr) return 0;
  // The character limit comes from the sprite's control data, where `make_character_field` stored
  // it.
  const auto max_chars = static_cast<int32_t>(reinterpret_cast<intptr_t>(sprite->container->control_data));
  send_message(input, input, ASCII_INPUT_SET_MAX_BYTES, max_chars, 0);
  const std::u16string text = edit_text(edit);
  send_message(input, input, ASCII_INPUT_SET_TEXT, ptr(text.c_str()), 0);
  add_listener(input, edit, NT_PRESSED, &on_ascii_input_result);
  send_message(input, input, ASCII_INPUT_SHOW, 0, 0);
  return 0;
}

}  // namespace

Instance* make_character_field(Instance* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                               int32_t max_chars) {
  Instance* edit = make_control(u"textEdit", parent, x, y, id);
  if (edit == nullptr) return nullptr;
  send_message(edit, edit, MSG_SET_SIZE, w, h);
  Instance* sprite = make_control(u"normalSprite", parent, x, y, id + 50);
  if (sprite != nullptr && sprite->container != nullptr) {
    fill_rectangle(sprite, Rgba{255, 255, 255, 1}, 0, 0, h, w);  // pressable over the whole field
    // The limit is carried as a pointer-sized integer, which `open_ascii_input` reads back.
    sprite->container->control_data = reinterpret_cast<void*>(intptr_t{max_chars});
    set_event_handler(sprite, kEventTargetPress, &open_ascii_input);
  }
  return edit;
}

bool opens_dialog(const CellAction& action, Instance* grid) {
  // A refused action shows its warning, if any, and redraws the grid so the cell shows the rows
  // again.
  if (action.open) return true;
  show_warning(action.warning);
  redraw_grid(grid);
  return false;
}

void show_rule_dialog(Instance* dialog) { send_message(dialog, dialog, DIALOG_SHOW, 1, 0); }

Instance* kept_dialog(DialogPlace at, const char16_t* title, ListenerProc done, void (*build)(Instance* dialog)) {
  // An existing live dialog is reused, so `build` runs once for each kept dialog.
  if (Instance* open = find_editor_dialog(done)) return open;
  Instance* dialog = make_editor_dialog(at, title, done, true, sizeof(RuleContext));
  if (dialog != nullptr) build(dialog);
  return dialog;
}

Instance* make_column_title(Instance* panel, int32_t x, int32_t w, int32_t id, const char16_t* text) {
  // Column titles sit at y 35 in dialog coordinates, converted to panel coordinates.
  return make_label_text(panel, x - kPanelX, 35 - kPanelY, w, 24, id, text);
}

PanelRow make_enabled_row(Instance* panel, int stride, int i) {
  // Row i's id is 1100 + stride·i and its y is 55 + 40i. For stride 3 and row 2, that gives id
  // 1106 and y 135, less kPanelY, with the box 5 lower.
  const PanelRow row{1100 + stride * i, 55 + 40 * i - kPanelY};
  make_enable_box(panel, 20 - kPanelX, row.y + 5, row.id);
  return row;
}

Instance* make_panel(Instance* dialog, int32_t w, int32_t h) {
  // The panel's id 1000 is the one that `panel_row_control` looks up.
  Instance* panel = make_control(u"panel", dialog, kPanelX, kPanelY, 1000);
  if (panel != nullptr) send_message(panel, panel, MSG_SET_SIZE, w, h);
  return panel;
}

Instance* panel_row_control(Instance* dialog, int stride, int i, int k) {
  Instance* panel = dialog != nullptr ? find_child(dialog, 1000) : nullptr;
  // A missing dialog, panel or child answers null.
  return panel != nullptr ? find_child(panel, 1100 + stride * i + k) : nullptr;
}

}  // namespace plenzo::ruleui
