// numEdit: the framed one-line box for a decimal number, checked against a
// range and a partner, with the failure explained in the tip popup.
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

namespace {

// A decimal number box built from a framed component with an embedded one-line edit box and a
// background instance. Typed text is cut to its leading digits before it is set, then read and
// checked after every change against a partner numEdit and then against a minimum and maximum. A
// failure turns the text red and puts its reason in the tip popup near the mouse while the box is
// hovered. The record lives in the stage pool and is reached from the component through its
// control data, and from the edit box through its owner slot.
constexpr int32_t kEditBackgroundClass = 0x4301;
constexpr int32_t kBoxHeight = 20;
constexpr Rgba kNormalText{0, 0, 0, 255}, kNormalFrame{0, 0, 0, 255};
constexpr Rgba kDimmedText{210, 210, 210, 255}, kDimmedFrame{100, 100, 100, 255};
constexpr Rgba kFailingText{255, 0, 0, 255};
// The numEdit's fields in its edit box's record.
enum Field : int32_t { kOwner, kLook };

// The dimmed look is kept in the edit box's record, so a box without a record always counts as
// normal.
bool dimmed(const NumEditRecord* r) {
  const EditBoxRecord* e = edit_box_record(r->edit_box);
  return e && e->embedder[kLook] != 0;
}

TextField* edit_field(const NumEditRecord* r) { return text_field_of(r->edit_box); }

// The record behind the numEdit or behind its edit box.
NumEditRecord* record_of(Instance* i) {
  if (!i) return nullptr;
  if (i->kind == kClassText) {
    EditBoxRecord* e = edit_box_record(i);
    return e ? reinterpret_cast<NumEditRecord*>(e->embedder[kOwner]) : nullptr;
  }
  return num_edit_record(i);
}

// A partner without a record reads as 0, so a set partner flag then checks against 0.
int32_t partner_value(const NumEditRecord* r) {
  const NumEditRecord* p = num_edit_record(r->partner);
  return p ? p->value : 0;
}

void draw_frame(NumEditRecord* r) {
  Instance* ne = r->instance;
  const bool dim = dimmed(r);
  clear_drawing(ne);
  draw_path(ne, kPathLineStyle, dim ? &kDimmedFrame : &kNormalFrame, 1);
  draw_path(ne, kPathMoveTo, 0, 0);
  draw_path(ne, kPathLineTo, r->frame_width, 0);
  draw_path(ne, kPathLineTo, r->frame_width, r->frame_height);
  draw_path(ne, kPathLineTo, 0, r->frame_height);
  draw_path(ne, kPathLineTo, 0, 0);
  draw_path(ne, kPathEndLine);
  if (TextField* f = edit_field(r)) set_text_color(f, dim ? &kDimmedText : &kNormalText);
  mark_dirty(ne);
}

// Steps 2.1 to 2.4 of the check.
void check_number(NumEditRecord* r, int64_t number) {
  if (r->upper_partner && number > partner_value(r))
    r->error = kNumEditAbovePartner;
  else if (r->lower_partner && number < partner_value(r))
    r->error = kNumEditBelowPartner;
  else if (number < r->minimum || number > r->maximum)
    r->error = kNumEditOutOfRange;
  else {
    r->error = kNumEditOk;
    r->value = static_cast<int32_t>(number);
  }
}

// Step 3: the colour, and the tip popup with the reason while the check fails.
void show_result(NumEditRecord* r) {
  TextField* f = edit_field(r);
  if (r->error == kNumEditOk) {
    if (f) set_text_color(f, dimmed(r) ? &kDimmedText : &kNormalText);
    send_tip(TIP_SHOW, 0);
  } else {
    if (f) set_text_color(f, &kFailingText);
    char message[96];
    if (r->error == kNumEditAbovePartner)
      std::snprintf(message, sizeof message, "Must smaller than %d", partner_value(r));
    else if (r->error == kNumEditBelowPartner)
      std::snprintf(message, sizeof message, "Must bigger than %d", partner_value(r));
    else
      std::snprintf(message, sizeof message, "Out of Range %d~%d", r->minimum, r->maximum);
    // The message is plain ASCII, so widening each byte gives its UTF-16 form.
    const std::u16string text(message, message + std::char_traits<char>::length(message));
    send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
    if (r->hovered) {
      if (Stage* s = current_stage()) send_tip(TIP_MOVE, s->mouse_x + 20, s->mouse_y + 20);
      send_tip(TIP_SHOW, 1);
    }
  }
  mark_dirty(r->edit_box);
}

// After every change: empty or longer than nine characters fails; else the
// low bytes read as a decimal number.
void check_typed(NumEditRecord* r) {
  TextField* f = edit_field(r);
  const char16_t* chars = nullptr;
  int32_t length = 0;
  if (f) get_text(f, &chars, &length);
  if (!chars || length == 0 || length > 9) {
    r->error = kNumEditOutOfRange;
  } else {
    std::string narrow;
    for (int32_t i = 0; i < length; ++i) narrow.push_back(static_cast<char>(chars[i] & 0xFF));
    check_number(r, std::atoi(narrow.c_str()));
  }
  show_result(r);
}

// NUMEDIT_SET_TEXT's own reading of the whole text: blanks, a sign, digits,
// from at most 67 characters; false beyond 32 bits.
bool read_whole_number(const char16_t* s, int64_t* out) {
  int32_t i = 0;
  auto at = [s](int32_t k) { return static_cast<char>(s[k] & 0xFF); };
  auto more = [s](int32_t k) { return k < 67 && s[k]; };
  while (more(i) && (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r'))) ++i;
  bool negative = false;
  if (more(i) && (at(i) == '-' || at(i) == '+')) negative = at(i++) == '-';
  int64_t value = 0;
  for (; more(i) && at(i) >= '0' && at(i) <= '9'; ++i) {
    value = value * 10 + (at(i) - '0');
    if (value > int64_t{INT32_MAX} + 1) return false;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  *out = value;
  return true;
}

int32_t num_edit_event(int32_t event, Instance* owner, intptr_t, intptr_t) {
  NumEditRecord* r = record_of(owner);
  if (!r) return 0;
  switch (event) {
    case kEventHover:
      r->hovered = 1;
      if (r->error != kNumEditOk) show_result(r);
      break;
    case kEventHoverEnd:
      r->hovered = 0;
      send_tip(TIP_SHOW, 0);
      break;
    case kEventFocusGained:
      if (owner == r->instance) send_message(owner, r->edit_box, EDIT_TAKE_FOCUS, 0, 0);
      break;
    case kEventDestroy:
      // Only the numEdit's own destroy frees the record. Clearing the control data first makes
      // num_edit_record answer null for any later message.
      if (owner == r->instance) {
        owner->container->control_data = nullptr;
        pool_free(stage_pool(), r);
      }
      break;
    default:
      break;
  }
  return 0;
}

intptr_t num_edit_listener(int32_t notification, Instance*, Instance* num_edit, intptr_t p, intptr_t n) {
  NumEditRecord* r = num_edit_record(num_edit);
  if (!r) return 0;
  switch (notification) {
    case NT_SELECTED:
      notify_listeners(num_edit, NT_SELECTED, reinterpret_cast<intptr_t>(num_edit), 0);
      break;
    case NT_TEXT_BEFORE_SET: {
      const auto* chars = reinterpret_cast<const char16_t*>(p);
      auto* count = reinterpret_cast<int32_t*>(n);
      if (!chars || !count) break;
      // Only the leading run of ASCII digits is kept, so a sign or a blank can't be typed; "12a3"
      // becomes "12".
      int32_t k = 0;
      while (k < *count && chars[k] >= u'0' && chars[k] <= u'9') ++k;
      *count = k;
      break;
    }
    case NT_TEXT_CHANGED:
      check_typed(r);
      break;
    case NT_FOCUS:
      if (p == 1 && dimmed(r))
        if (TextField* f = edit_field(r)) hide_caret(f);
      break;
    default:
      break;
  }
  return 0;
}

void place_edit_box(NumEditRecord* r) {
  TextField* f = edit_field(r);
  // x is 6; y centres the line in the 20-pixel box, e.g. a line height of 14 gives 3.
  move_instance(r->edit_box, 6, (kBoxHeight - (f ? get_line_height(f) : 0)) / 2);
}

}  // namespace

NumEditRecord* num_edit_record(Instance* num_edit) {
  if (!num_edit || !num_edit->container || num_edit->kind != kClassComponent) return nullptr;
  return static_cast<NumEditRecord*>(num_edit->container->control_data);
}

int32_t num_edit_create(int32_t, Instance* ne, intptr_t, intptr_t) {
  auto* r = static_cast<NumEditRecord*>(pool_calloc(stage_pool(), sizeof(NumEditRecord)));
  // Returns 1 when the pool has no room. The defaults are the full 32-bit range and a 96 by 20
  // frame.
  if (!r) return 1;
  r->instance = ne;
  r->minimum = INT32_MIN;
  r->maximum = INT32_MAX;
  r->frame_width = 96;
  r->frame_height = kBoxHeight;
  ne->container->control_data = r;
  for (int32_t event : {kEventDestroy, kEventHover, kEventHoverEnd, kEventFocusGained})
    set_event_handler(ne, event, &num_edit_event);
  r->edit_box = create_edit_box(ne, 6, 0, 2);
  if (EditBoxRecord* e = edit_box_record(r->edit_box)) e->embedder[kOwner] = reinterpret_cast<intptr_t>(r);
  place_edit_box(r);
  // 84 pixels leaves 6 on each side of the 96-pixel frame.
  send_message(ne, r->edit_box, MSG_SET_SIZE, 84, 0);
  send_message(ne, r->edit_box, EDIT_SET_NO_BACKGROUND, 1, 0);
  send_message(ne, r->edit_box, EDIT_SET_MAX_LENGTH, 64, 0);
  for (int32_t n : {NT_SELECTED, NT_TEXT_CHANGED, NT_TEXT_BEFORE_SET, NT_FOCUS})
    add_listener(r->edit_box, ne, n, &num_edit_listener);
  // Hover on the edit box itself must reach num_edit_event too, or the tip would not follow the
  // pointer over the text.
  set_event_handler(r->edit_box, kEventHover, &num_edit_event);
  set_event_handler(r->edit_box, kEventHoverEnd, &num_edit_event);
  draw_frame(r);
  r->background = create_instance(kEditBackgroundClass, ne, 1, 1, kCreateVisible, 1);
  scale_to_size(r->background, 95, 0);
  set_message_proc(ne, &num_edit_proc);
  return 0;
}

intptr_t num_edit_proc(int32_t message, Instance* sender, Instance* ne, intptr_t p, intptr_t n) {
  NumEditRecord* r = num_edit_record(ne);
  if (!r) return 0;
  TextField* f = edit_field(r);
  switch (message) {
    case NUMEDIT_SET_RANGE:
      r->minimum = static_cast<int32_t>(p);
      r->maximum = static_cast<int32_t>(n);
      return 0;
    case NUMEDIT_NOT_BELOW_SENDER:
      r->partner = sender;
      r->lower_partner = 1;
      r->upper_partner = 0;
      return 0;
    case NUMEDIT_NOT_ABOVE_SENDER:
      r->partner = sender;
      r->upper_partner = 1;
      r->lower_partner = 0;
      return 0;
    case NUMEDIT_SET_TEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(p);
      int32_t length = 0;
      while (text && text[length]) ++length;
      // The text set here passes through the digit filter, and its check from the change
      // notification is then replaced. The result below comes from reading the whole given text,
      // sign included.
      send_message(ne, r->edit_box, EDIT_SET_TEXT, p, length);  // typed: the filter and the check run
      int64_t number = 0;
      if (!text || !read_whole_number(text, &number))
        r->error = kNumEditOutOfRange;  // beyond 32 bits: never a wrapped number
      else
        check_number(r, number);
      show_result(r);
      return 0;
    }
    case NUMEDIT_GET_VALUE:
      return r->value;
    case NUMEDIT_SELECT_ALL:
      if (f) select_all_text(f);
      return 0;
    case NUMEDIT_SET_DIMMED:
      if (EditBoxRecord* e = edit_box_record(r->edit_box)) e->embedder[kLook] = p ? 1 : 0;
      draw_frame(r);
      return 0;
    case NUMEDIT_IS_VALID:
      return r->error == kNumEditOk ? 1 : 0;
    case MSG_SET_SIZE: {
      const auto w = static_cast<int32_t>(p);
      // The edit box keeps a 6-pixel margin on each side, and the background is one pixel narrower
      // than the frame.
      send_message(ne, r->edit_box, MSG_SET_SIZE, w - 12, 0);
      place_edit_box(r);
      r->frame_width = w;
      draw_frame(r);
      scale_to_size(r->background, w - 1, 0);
      return 0;
    }
    case MSG_SHOW: {
      // Shows the last accepted value, focuses the box and selects the text so typing replaces it.
      const std::string digits = std::to_string(r->value);
      const std::u16string text(digits.begin(), digits.end());
      send_message(ne, r->edit_box, EDIT_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()),
                   static_cast<intptr_t>(text.size()));
      send_message(ne, r->edit_box, EDIT_TAKE_FOCUS, 0, 0);
      if (f) select_all_text(f);
      return 0;
    }
    case MSG_ON_ENTER:
      add_listener(r->edit_box, sender, NT_ENTER, reinterpret_cast<ListenerProc>(p));
      return 0;
    case MSG_ON_ESCAPE:
      add_listener(r->edit_box, sender, NT_ESCAPE, reinterpret_cast<ListenerProc>(p));
      return 0;
    default:
      return 0;
  }
}

}  // namespace kv::ui
