/*
 * Turns the keys and typed units of a focused text field into calls on the text field operation
 * table, and marks the container dirty after an edit. Field binds one field to that table, so a
 * missing operation does nothing and answers zero, false or null. Escape, Tab and Return go to the
 * listeners of the container's owner, and Ctrl+C and Ctrl+V go through the host clipboard. Every
 * key and unit is ignored unless the field reports itself editable.
 */
#include "libplenzo/core/input/text_keys.h"

#include <type_traits>
#include <vector>

#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// The table's operations; an empty slot does nothing and answers 0.
struct Field {
  TextField* f;
  const TextFieldOps& ops = text_field_ops();

  // R and P are deduced from the operation's own type. The arguments are passed on as given.
  template <typename R, typename... P, typename... A>
  R call(R (*const& op)(TextField*, P...), A... args) const {
    if (op) return op(f, args...);
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

int32_t text_length(const char16_t* t) {
  int32_t n = 0;
  while (t[n]) ++n;
  return n;
}

bool control_down() { return is_key_down(kv::host::kKeyControl) != 0; }

void notify_key(Container* c, int32_t notification) {
  // The listeners get the owner instance as p and the owner's parent as n.
  Instance* owner = c->owner;
  notify_listeners(owner, notification, reinterpret_cast<intptr_t>(owner),
                   reinterpret_cast<intptr_t>(get_parent(owner)));
}

}  // namespace

void text_field_key(Container* c, int32_t code) {
  const Field t{c->text_field};
  const TextFieldOps& ops = t.ops;
  if (!t.call(ops.editable)) return;
  // 1 or 0, passed to the caret moves, where it extends the selection.
  const int32_t shift = is_key_down(kv::host::kKeyShift) ? 1 : 0;
  switch (code) {
    case kv::host::kKeyEscape:
      notify_key(c, NT_ESCAPE);
      return;
    case kv::host::kKeyTab:
    case kv::host::kKeyReturn:
      notify_key(c, NT_ENTER);
      return;
    case kv::host::kKeyA + 2: {  // C
      const int32_t n = t.call(ops.selection_length);
      // A buffer of n units is made for the selection. Only as many units as copy_selection
      // reports are placed on the clipboard.
      if (!control_down() || n <= 0) return;
      std::vector<char16_t> text(static_cast<size_t>(n));
      const int32_t copied = t.call(ops.copy_selection, text.data(), n);
      if (copied > 0) kv::host::put_clipboard_text(text.data(), copied);
      return;
    }
    case kv::host::kKeyA + 21: {  // V
      if (!control_down()) return;
      const char16_t* text = kv::host::get_clipboard_text();
      if (!text) return;
      // A valid selection is deleted first, so the pasted text takes its place.
      if (t.call(ops.has_valid_selection)) t.call(ops.delete_selection);
      t.call(ops.set_text, text, text_length(text), 1);
      break;
    }
    case kv::host::kKeyLeft: t.call(ops.caret_left, 1, shift); break;
    case kv::host::kKeyRight: t.call(ops.caret_right, 1, shift); break;
    case kv::host::kKeyUp: t.call(ops.caret_up, shift); break;
    case kv::host::kKeyDown: t.call(ops.caret_down, shift); break;
    case kv::host::kKeyHome: t.call(ops.caret_to_start, shift); break;
    case kv::host::kKeyEnd: t.call(ops.caret_to_end, shift); break;
    case kv::host::kKeyBackspace: t.call(ops.delete_backward); break;
    case kv::host::kKeyDelete:
      if (t.call(ops.has_valid_selection)) {
        t.call(ops.delete_backward);
      } else if (t.call(ops.caret_index) + 1 < t.call(ops.text_length)) {
        t.call(ops.caret_right, 1, 0);
        mark_container_dirty(c);
        t.call(ops.delete_backward);
      } else {
        return;
      }
      break;
    default:
      // Unhandled keys return without marking the container dirty, as do Escape, Tab, Return and
      // Ctrl+C above.
      return;
  }
  mark_container_dirty(c);
}

void text_field_char(Container* c, int32_t ch) {
  const Field t{c->text_field};
  const TextFieldOps& ops = t.ops;
  if (!t.call(ops.editable) || control_down()) return;
  // The selection is deleted before the unit is checked, so Backspace and Escape units still
  // remove a selected range.
  t.call(ops.delete_selection);
  const auto unit = static_cast<char16_t>(ch);
  if (unit == 8 || unit == 27) return;
  // A carriage return is inserted as a line feed.
  const char16_t text[1] = {unit == 13 ? char16_t{10} : unit};
  t.call(ops.set_text, text, 1, 1);
  mark_container_dirty(c);
}

}  // namespace kv::ui
