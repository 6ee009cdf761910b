// "ecombox": the combo box with a one-line edit box in place of the box text.
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

constexpr int32_t kEditableHeight = 22;

// The edit text stays one line: an incoming text is cut at its first line
// break; a change is logged.
intptr_t editable_text_listener(int32_t notification, Instance*, Instance*, intptr_t p, intptr_t n) {
  if (notification == NT_TEXT_CHANGED) {
    kv::host::log_printf("NEID_TEXT_MODIRY\n");
  } else if (notification == NT_TEXT_BEFORE_SET && p && n) {
    const auto* text = reinterpret_cast<const char16_t*>(p);
    auto* length = reinterpret_cast<int32_t*>(n);
    for (int32_t i = 0; i < *length; ++i)
      if (text[i] == u'\n' || text[i] == u'\r') {
        *length = i;
        break;
      }
  }
  return 0;
}

}  // namespace

int32_t editable_combo_create(int32_t, Instance* box, intptr_t, intptr_t) {
  ComboBox* c = new_combo_record(box, 1);
  if (!c) return 0;
  Instance* edit = create_edit_box(box, 7, 0, 1);
  if (TextField* f = text_field_of(edit)) {
    set_text_no_background(f, 1);
    c->row_height = get_line_height(f) + 4;
    set_text_field_size(f, c->text_width, c->row_height);
  }
  move_instance(edit, 7, (kEditableHeight - c->row_height) / 2 + 2);
  add_listener(edit, box, NT_TEXT_CHANGED, &editable_text_listener);
  add_listener(edit, box, NT_TEXT_BEFORE_SET, &editable_text_listener);
  build_combo(c, edit);
  return 0;
}

}  // namespace kv::ui
