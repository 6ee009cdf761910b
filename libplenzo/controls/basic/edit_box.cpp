// The one-line edit box: events, messages and the key functions for an
// edit box that another control holds.
#include <algorithm>
#include <cstring>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

namespace {

// Tolerates a null instance or container.
void redraw(Instance* edit) {
  if (edit && edit->container) mark_container_dirty(edit->container);
}

// The focused flag lets the later focus-lost event act and notify once.
void take_focus(Instance* edit, TextField* f) {
  text_focus_gained(f);
  if (EditBoxRecord* r = edit_box_record(edit)) r->focused = 1;
  redraw(edit);
}

// A press places the caret and stores the point as the anchor in the shared controls part. A drag
// selects from that anchor, so it relies on the press before it, and the anchor is shared by every
// edit box. Without the part, the anchor is (0, 0).
int32_t edit_box_event(int32_t event, Instance* edit, intptr_t x, intptr_t y) {
  TextField* f = text_field_of(edit);
  if (!f) return 0;
  switch (event) {
    case kEventTargetPress:
      place_caret_at(f, static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (ControlsPart* part = controls_part())
        part->edit.anchor = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
      redraw(edit);
      break;
    case kEventDragIn: {
      const ControlsPart* part = controls_part();
      const ControlsPart::Point anchor = part ? part->edit.anchor : ControlsPart::Point{};
      select_between_points(f, anchor.x, anchor.y, static_cast<int32_t>(x), static_cast<int32_t>(y));
      redraw(edit);
      break;
    }
    case kEventFocusGained:
      take_focus(edit, f);
      break;
    case kEventFocusLost: {
      EditBoxRecord* r = edit_box_record(edit);
      // Only a box that took focus clears its marks and sends NT_SELECTED, so repeated focus-lost
      // events notify at most once.
      if (!r || !r->focused) break;
      clear_selection_marks(f);
      text_focus_lost(f);
      r->focused = 0;
      redraw(edit);
      notify_listeners(edit, NT_SELECTED, reinterpret_cast<intptr_t>(edit), 0);
      break;
    }
    case kEventDestroy:
      if (edit->container && edit->container->control_data) {
        pool_free(stage_pool(), edit->container->control_data);
        edit->container->control_data = nullptr;
      }
      break;
    default:
      break;  // key down: the stage's text keys did the work
  }
  return 0;
}

// A holder's container data is the held edit instance, not a record.
TextField* held_field(Instance* holder) {
  if (!holder || !holder->container) return nullptr;
  return text_field_of(static_cast<Instance*>(holder->container->control_data));
}

}  // namespace

// The box is one line, 100 wide and one line tall. Its record is zeroed, so `focused` starts at 0.
// Without a text field the instance comes back with no handlers or record.
Instance* create_edit_box(Instance* parent, int32_t x, int32_t y, int32_t id) {
  Instance* edit = create_instance(kEditTextClass, parent, x, y, kCreateVisible, id);
  TextField* f = text_field_of(edit);
  if (!f) return edit;
  set_single_line(f);
  set_text_field_size(f, 100, get_line_height(f));
  for (int32_t event : {kEventDragIn, kEventKeyDown, kEventTargetPress, kEventDestroy, kEventFocusLost,
                        kEventFocusGained})
    set_event_handler(edit, event, &edit_box_event);
  edit->container->control_data = pool_calloc(stage_pool(), sizeof(EditBoxRecord));
  set_message_proc(edit, &edit_box_proc);
  return edit;
}

// Answers null for any instance without a text field.
EditBoxRecord* edit_box_record(Instance* edit) {
  if (!edit || !edit->container || !text_field_of(edit)) return nullptr;
  return static_cast<EditBoxRecord*>(edit->container->control_data);
}

intptr_t edit_box_proc(int32_t message, Instance* sender, Instance* edit, intptr_t p, intptr_t n) {
  TextField* f = text_field_of(edit);
  if (!f) return 0;
  switch (message) {
    case EDIT_GET_SELECTION:
      // Answers what copy_selection_text answers, with `n` as the room at `p`.
      return copy_selection_text(f, reinterpret_cast<char16_t*>(p), static_cast<int32_t>(n));
    case EDIT_INSERT_TEXT:
      set_text(f, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n), kInsertAtCaret);
      redraw(edit);
      return 0;
    case EDIT_SET_NO_BACKGROUND:
      set_text_no_background(f, static_cast<int32_t>(p));
      redraw(edit);
      return 0;
    case EDIT_SET_BACKGROUND:
      set_text_background(f, reinterpret_cast<const Rgba*>(p));
      redraw(edit);
      return 0;
    case EDIT_SET_TEXT_COLOR:
      set_text_color(f, reinterpret_cast<const Rgba*>(p));
      redraw(edit);
      return 0;
    case EDIT_SET_PASSWORD:
      set_password_on(f);
      return 0;
    case EDIT_SET_MAX_LENGTH:
      set_text_max_length(f, static_cast<int32_t>(p));
      return 0;
    case EDIT_SET_TEXT:
      set_text(f, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n), kInsertReplace);
      redraw(edit);
      return 0;
    case EDIT_TAKE_FOCUS:
      take_focus(edit, f);
      return 0;
    case EDIT_GET_TEXT: {
      auto* out = reinterpret_cast<char16_t*>(p);
      const char16_t* chars = nullptr;
      int32_t length = 0;
      get_text(f, &chars, &length);
      if (!chars) return length;
      if (!out || n <= 0) return 0;  // no room even for the terminator: nothing written
      // For example, with length 10 and n 5, four characters and a terminator are written, and the
      // answer is 4. Without characters the length comes back and nothing is written.
      const int32_t count = static_cast<int32_t>(std::min<intptr_t>(length, n - 1));
      std::memcpy(out, chars, size_t(count) * sizeof(char16_t));
      out[count] = 0;
      return count;
    }
    case EDIT_TEXT_POINTER: {
      TextBuffer& b = f->buffer;
      if (auto* length = reinterpret_cast<int32_t*>(p)) *length = b.length;
      // The terminator is written into the field's own buffer, and the pointer answered is that
      // buffer, not a copy.
      b.chars[b.length] = 0;  // the array always has a unit more than its capacity
      return reinterpret_cast<intptr_t>(b.chars);
    }
    case MSG_SET_SIZE:
      // Only the width comes from the message; the -1 goes to set_text_field_size as the height.
      set_text_field_size(f, static_cast<int32_t>(p), -1);
      redraw(edit);
      return 0;
    case MSG_ON_ENTER:
      // `p` becomes an NT_ENTER listener that the edit registers on itself.
      add_listener(edit, edit, NT_ENTER, reinterpret_cast<ListenerProc>(p));
      return 0;
    default:
      (void)sender;
      return 0;
  }
}

// These key functions act on the edit held by `holder` and do nothing when none is held. Only
// deleting and typing redraw it.
void edit_key_right(Instance* holder) {
  if (TextField* f = held_field(holder)) caret_right(f, 1, 0);
}

void edit_key_home(Instance* holder) {
  if (TextField* f = held_field(holder)) caret_to_start(f, 0);
}

void edit_key_left(Instance* holder) {
  if (TextField* f = held_field(holder)) caret_left(f, 1, 0);
}

void edit_key_back(Instance* holder) {
  if (TextField* f = held_field(holder)) {
    delete_backward(f);
    redraw(static_cast<Instance*>(holder->container->control_data));
  }
}

void edit_type_char(Instance* holder, char16_t ch) {
  if (TextField* f = held_field(holder)) {
    set_text(f, &ch, 1, kInsertAtCaret);
    // The held edit is redrawn, not the holder.
    redraw(static_cast<Instance*>(holder->container->control_data));
  }
}

}  // namespace kv::ui
