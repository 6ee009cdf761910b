// The text field as the stage and the renderer reach it: the stage's
// TextFieldOps table (creation, freeing, size, rectangle, set_text and the
// editing operations of the text keys) and the renderer's drawing hook.
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

namespace {

void field_rectangle(TextField* f, Rect* out) {
  if (out) *out = f->bounds;
}

int32_t caret_index(TextField* f) { return f->buffer.caret; }
int32_t text_length(TextField* f) { return f->buffer.length; }

// Ctrl+C: a password field leaves the clipboard as it was.
int32_t copy_for_clipboard(TextField* f, char16_t* out, int32_t max) {
  if (f->buffer.password) return 0;
  return copy_selection_text(f, out, max);
}

void draw(TextField* f, const Matrix& position) { draw_text_field(f, position); }

}  // namespace

void install_text_field() {
  TextFieldOps ops{};
  ops.create = &create_text_field;
  ops.free = &free_text_field;
  ops.size = &get_text_field_size;
  ops.rectangle = &field_rectangle;
  ops.set_text = &set_text;
  ops.editable = &is_text_editable;
  ops.caret_index = &caret_index;
  ops.text_length = &text_length;
  ops.has_valid_selection = &has_valid_selection;
  ops.selection_length = &selection_length;
  ops.copy_selection = &copy_for_clipboard;
  ops.caret_left = &caret_left;
  ops.caret_right = &caret_right;
  ops.caret_up = &caret_up;
  ops.caret_down = &caret_down;
  ops.caret_to_start = &caret_to_start;
  ops.caret_to_end = &caret_to_end;
  ops.delete_backward = &delete_backward;
  ops.delete_selection = &delete_selection;
  set_text_field_ops(&ops);
  set_draw_text_field(&draw);
}

}  // namespace kv::ui
