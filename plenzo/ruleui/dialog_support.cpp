// What the rule dialogs share.
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

#include <cstddef>
#include <vector>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::plenzo::ruleui {

using namespace kv::ui;

kv::scan::SettingCell* setting_of_editor(Instance* grid, Instance* editor) {
  if (grid == nullptr || editor == nullptr || grid_record(grid) == nullptr) return nullptr;
  auto* row = reinterpret_cast<GridRow*>(send_message(grid, grid, GRID_ROW_OF_EDITOR, ptr(editor), 0));
  if (row == nullptr || grid_record(grid)->column_count < 2 || row->text[1] == nullptr) return nullptr;
  // Column 1 of a bound setting row is the row's current text.
  auto* bytes = reinterpret_cast<char*>(row->text[1]) - offsetof(kv::scan::SettingCell, value_text);
  return reinterpret_cast<kv::scan::SettingCell*>(bytes);
}

std::u16string combo_text(Instance* combo) {
  char16_t text[256] = {};
  if (combo != nullptr) send_message(combo, combo, COMBO_GET_TEXT, ptr(text), 256);
  text[255] = 0;
  return text;
}

Instance* make_editor_dialog(int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* title,
                             ListenerProc callback, bool keep) {
  Instance* d = create_dialog_at(x, y);
  if (d == nullptr) return nullptr;
  if (keep) send_message(d, d, DIALOG_KEEP_ON_CLOSE, 0, 0);
  send_message(d, d, MSG_SET_SIZE, w, h);
  send_message(d, d, DIALOG_SET_BUTTONS, kDialogOkCancel, 0);
  if (title != nullptr) send_message(d, d, DIALOG_SET_TITLE, ptr(title), 0);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(callback)), 0);
  return d;
}

Instance* make_control(const char16_t* name, Instance* parent, int32_t x, int32_t y, int32_t id) {
  const int32_t cls = find_control_class(name);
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
  return edit != nullptr ? static_cast<int32_t>(send_message(edit, edit, NUMEDIT_GET_VALUE, 0, 0)) : 0;
}

void set_edit_text(Instance* edit, const std::u16string& text) {
  if (edit != nullptr) send_message(edit, edit, TEXTEDIT_SET_TEXT, ptr(text.c_str()), 0);
}

std::u16string edit_text(Instance* edit) {
  char16_t text[1024] = {};
  if (edit != nullptr) send_message(edit, edit, TEXTEDIT_GET_TEXT, ptr(text), 1024);
  text[1023] = 0;
  return text;
}

namespace {
std::vector<Instance**>& slots() {
  static std::vector<Instance**> s;
  return s;
}
}  // namespace

void remember_dialog(Instance** slot) {
  for (Instance** s : slots())
    if (s == slot) return;
  slots().push_back(slot);
}

void redraw_grid(Instance* grid) {
  if (grid != nullptr) send_message(grid, grid, MSG_SHOW, 0, 0);
}

void show_warning(const std::u16string& text) {
  if (!text.empty()) show_message_box(text.c_str(), u"Warning", kDialogNotice);
}

}  // namespace kv::plenzo::ruleui

namespace kv::plenzo {
void forget_rule_dialogs() {
  for (kv::ui::Instance** s : ruleui::slots()) *s = nullptr;
}
}  // namespace kv::plenzo
