// textEdit: the framed one-line text box with its filter and callbacks.
#include "libplenzo/controls/textedit/text_edit.h"

#include <algorithm>
#include <cstring>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// A one-line text box: a component drawn as a filled frame, holding an edit box and a background
// instance. The component's control data points straight at the edit box. Its own settings (look,
// background, filter, two callbacks and their values) sit in the edit box record's embedder slots,
// indexed by Field. The listener cuts inserted text at the first line break, tab or character the
// filter rejects, and it forwards set and change notifications to the stored callbacks. Messages
// to the component are passed on to the edit box's text field.
constexpr int32_t kEditBackgroundClass = 0x4301;
constexpr int32_t kBoxHeight = 20;

// The textEdit's fields in its edit box's record.
enum Field : int32_t { kLook, kBackground, kFilter, kOnSet, kOnSetValue, kOnChange, kOnChangeValue };

// A field's value; 0 when the box has no record.
intptr_t field_of(Instance* text_edit, Field f) {
  const EditBoxRecord* r = edit_box_record(text_edit_box(text_edit));
  return r ? r->embedder[f] : 0;
}

// Sets a field; nothing when the box has no record.
void set_field(Instance* text_edit, Field f, intptr_t value) {
  if (EditBoxRecord* r = edit_box_record(text_edit_box(text_edit))) r->embedder[f] = value;
}

Rgba skin_colour(int index) {
  const uint8_t* c = edit_skin().colors[index];
  return Rgba{c[0], c[1], c[2], c[3]};
}

Rgba font_colour(int index) {
  const SkinFont& f = edit_skin().fonts[index];
  return Rgba{f.red, f.green, f.blue, f.alpha};
}

// The frame fill over (0, 0) .. (width, 20) in the look's colour, no outline.
void fill_frame(Instance* text_edit, int32_t width) {
  // The arguments after the origin are the height, then the width.
  clear_drawing(text_edit);
  fill_rectangle(text_edit, skin_colour(field_of(text_edit, kLook) ? 1 : 0), 0, 0, kBoxHeight, width);
}

void place_edit_box(Instance* edit) {
  TextField* f = text_field_of(edit);
  move_instance(edit, 6, (kBoxHeight - (f ? get_line_height(f) : 0)) / 2);
}

int32_t text_edit_event(int32_t event, Instance* text_edit, intptr_t, intptr_t) {
  if (event == kEventFocusGained) send_message(text_edit, text_edit_box(text_edit), EDIT_TAKE_FOCUS, 0, 0);
  return 0;
}

intptr_t text_edit_listener(int32_t notification, Instance* edit, Instance* text_edit, intptr_t p, intptr_t n) {
  switch (notification) {
    case NT_SELECTED:
      notify_listeners(text_edit, NT_SELECTED, reinterpret_cast<intptr_t>(text_edit), 0);
      break;
    case NT_TEXT_BEFORE_SET: {
      const auto* chars = reinterpret_cast<const char16_t*>(p);
      auto* count = reinterpret_cast<int32_t*>(n);
      if (!chars || !count) break;
      const auto filter = reinterpret_cast<TextEditFilter>(field_of(text_edit, kFilter));
      int32_t k = 0;
      // Only the prefix before the first newline, carriage return, tab or filter rejection is
      // kept, e.g. "ab\tc" gives a count of 2. A filter returning nonzero rejects its character.
      while (k < *count && chars[k] != u'\n' && chars[k] != u'\r' && chars[k] != u'\t' &&
             !(filter && filter(chars[k], text_edit)))
        ++k;
      *count = k;
      break;
    }
    case NT_FOCUS:
      // While dimmed, the box can take focus but shows no caret.
      if (p == 1 && field_of(text_edit, kLook) == 1)
        if (TextField* f = text_field_of(edit)) hide_caret(f);
      break;
    case NT_TEXT_SET:
      if (const auto on_set = reinterpret_cast<TextEditCallback>(field_of(text_edit, kOnSet)))
        on_set(field_of(text_edit, kOnSetValue));
      break;
    case NT_TEXT_CHANGED:
      if (const auto on_change = reinterpret_cast<TextEditCallback>(field_of(text_edit, kOnChange)))
        on_change(field_of(text_edit, kOnChangeValue));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

Instance* text_edit_box(Instance* text_edit) {
  if (!text_edit || !text_edit->container || text_edit->kind != kClassComponent) return nullptr;
  return static_cast<Instance*>(text_edit->container->control_data);
}

int32_t text_edit_create(int32_t, Instance* text_edit, intptr_t, intptr_t) {
  set_event_handler(text_edit, kEventFocusGained, &text_edit_event);
  // Returns 1 when no edit box is made. The focus handler is already set by then, but its sends go
  // to a null box because the control data is never stored.
  Instance* edit = create_edit_box(text_edit, 6, 0, 2);
  if (!edit) return 1;
  text_edit->container->control_data = edit;
  send_message(text_edit, edit, EDIT_SET_NO_BACKGROUND, 1, 0);
  send_message(text_edit, edit, MSG_SET_SIZE, 84, 0);
  place_edit_box(edit);
  for (int32_t n : {NT_SELECTED, NT_TEXT_BEFORE_SET, NT_FOCUS, NT_TEXT_SET, NT_TEXT_CHANGED})
    add_listener(edit, text_edit, n, &text_edit_listener);
  const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
  draw_path(text_edit, kPathLineStyle, &black, 1);
  fill_rectangle(text_edit, white, 0, 0, kBoxHeight, 96);
  draw_path(text_edit, kPathEndLine);
  Instance* background = create_instance(kEditBackgroundClass, text_edit, 1, 1, kCreateVisible, 1);
  scale_to_size(background, 95, 0);
  set_field(text_edit, kBackground, reinterpret_cast<intptr_t>(background));
  // Set after the box exists, since fields live in its record.
  set_field(text_edit, kLook, 0);
  set_message_proc(text_edit, &text_edit_proc);
  return 0;
}

intptr_t text_edit_proc(int32_t message, Instance* sender, Instance* text_edit, intptr_t p, intptr_t n) {
  Instance* edit = text_edit_box(text_edit);
  TextField* f = text_field_of(edit);
  // Every message needs the text field; without one, each answers 0 and does nothing.
  if (!f) return 0;
  switch (message) {
    case TEXTEDIT_SET_TEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(p);
      set_text(f, text, text_units(text), kInsertReplace);
      mark_dirty(edit);
      return 0;
    }
    case TEXTEDIT_GET_TEXT: {
      auto* out = reinterpret_cast<char16_t*>(p);
      if (!out || n <= 0) return 0;  // no room even for the terminator: nothing written
      const char16_t* chars = nullptr;
      int32_t length = 0;
      get_text(f, &chars, &length);
      // At most n - 1 units are copied and a terminator follows, e.g. n = 5 with 8 units copies 4,
      // writes 0 at out[4] and returns 4.
      const int32_t count = static_cast<int32_t>(std::min<intptr_t>(length, n - 1));
      if (chars && count > 0) std::memcpy(out, chars, size_t(count) * sizeof(char16_t));
      out[std::max(count, 0)] = 0;
      return std::max(count, 0);
    }
    case TEXTEDIT_SELECT_ALL:
      select_all_text(f);
      return 0;
    case TEXTEDIT_SET_DIMMED: {
      set_field(text_edit, kLook, p ? 1 : 0);
      const Rgba colour = font_colour(p ? 1 : 0);
      set_text_color(f, &colour);
      auto* background = reinterpret_cast<Instance*>(field_of(text_edit, kBackground));
      // The background's width is its class width times its 16.16 fixed-point x scale, e.g. a
      // class width of 60 at 0x18000 (1.5) gives 90 and a 92-wide fill.
      const int32_t width =
          background ? static_cast<int32_t>(int64_t{class_width(kEditBackgroundClass)} * background->matrix.sx / 0x10000)
                     : 94;
      fill_frame(text_edit, width + 2);
      return 0;
    }
    case TEXTEDIT_SET_MAX_LENGTH:
      set_text_max_length(f, static_cast<int32_t>(p));
      return 0;
    case TEXTEDIT_SET_FILTER:
      set_field(text_edit, kFilter, p);
      return 0;
    case TEXTEDIT_ON_TEXT_SET:
      set_field(text_edit, kOnSet, p);
      set_field(text_edit, kOnSetValue, n);
      return 0;
    case TEXTEDIT_ON_TEXT_CHANGED:
      set_field(text_edit, kOnChange, p);
      set_field(text_edit, kOnChangeValue, n);
      return 0;
    case MSG_SET_SIZE: {
      const auto w = static_cast<int32_t>(p);
      // The inset here is 18 for the edit box, 7 for the background and 5 for the frame fill, each
      // taken from the given width.
      send_message(text_edit, edit, MSG_SET_SIZE, w - 18, 0);
      place_edit_box(edit);
      scale_to_size(reinterpret_cast<Instance*>(field_of(text_edit, kBackground)), w - 7, 0);
      fill_frame(text_edit, w - 5);
      return 0;
    }
    case MSG_SHOW:
      send_message(text_edit, edit, EDIT_TAKE_FOCUS, 0, 0);
      return 0;
    case MSG_ON_ENTER:
      add_listener(edit, sender, NT_ENTER, reinterpret_cast<ListenerProc>(p));
      return 0;
    default:
      return 0;
  }
}

}  // namespace kv::ui
