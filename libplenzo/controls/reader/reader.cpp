// The text readers and the editor: one text object, scroll bars made as the
// text outgrows the control, and the scroll messages that move both.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// All three reader classes share ReaderData and these procedures.
bool is_reader_class(Instance* instance) {
  return is_control_class(instance, u"complexReader") || is_control_class(instance, u"complexReaderBlue") ||
         is_control_class(instance, u"complexEditor");
}

TextField* field_of(ReaderData* d) { return d ? text_field_of(d->text_object) : nullptr; }

// Removes a bar, answering its position.
int32_t drop_bar(Instance** bar) {
  // A missing bar answers 0, so a bar made for the first time starts at the start of its range.
  if (!*bar) return 0;
  const int32_t pos = get_scroll_pos(*bar, SCROLL_BAR_OWN);
  remove_instance(bar);
  *bar = nullptr;
  return pos;
}

// For example, text 900 px wide in a 300 px field gives a range 0..899 with page 300.
void set_bar(Instance* bar, int32_t max, int32_t page, int32_t pos) {
  ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS, 0, max, page, pos, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
}

// A line step, a page or the thumb: the new position within the bar's
// range, and the text moved by as much as the bar did.
void scroll_reader(ReaderData* d, bool vertical, intptr_t code) {
  Instance* bar = vertical ? d->vbar : d->hbar;
  TextField* f = field_of(d);
  if (!bar || !f) return;
  ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
  get_scroll_info(bar, SCROLL_BAR_OWN, &info);
  const int32_t step = vertical ? 1 : kReaderHorizontalStep;
  int32_t pos = info.pos;
  switch (code) {
    case SCROLL_LINE_UP:
      pos -= step;
      break;
    case SCROLL_LINE_DOWN:
      pos += step;
      break;
    case SCROLL_PAGE_UP:
      pos -= info.page;
      break;
    case SCROLL_PAGE_DOWN:
      pos += info.page;
      break;
    case SCROLL_THUMB_TRACK:
      pos = info.track_pos;
      break;
    default:
      return;
  }
  pos = std::clamp(pos, info.min, std::max(info.min, info.max - std::max(info.page, 1) + 1));
  const int32_t delta = pos - info.pos;
  // Already at an end, the text and bar stay unchanged and nothing is redrawn.
  if (delta == 0) return;
  if (vertical)
    scroll_lines(f, delta < 0 ? -delta : delta, delta < 0 ? 0 : 1);
  else
    scroll_horizontally(f, delta < 0 ? -delta : delta, delta < 0 ? 2 : 3);
  set_scroll_pos(bar, SCROLL_BAR_OWN, pos, 1);
  mark_dirty(d->text_object);
}

// Moves a bar's position by the amount the text was scrolled.
void move_bar(Instance* bar, int32_t delta) {
  if (bar) set_scroll_pos(bar, SCROLL_BAR_OWN, get_scroll_pos(bar, SCROLL_BAR_OWN) + delta, 1);
}

int32_t reader_event(int32_t event, Instance* control, intptr_t, intptr_t) {
  ReaderData* d = reader_data(control);
  // The text object shares this record through reader_data, so only the control's own destroy
  // frees it. The text's pointer is cleared so the text cannot reach the freed record.
  if (event != kEventDestroy || !d || d->control != control) return 0;
  array_free(&d->styles);
  control->container->control_data = nullptr;
  if (d->text_object && d->text_object->container) d->text_object->container->control_data = nullptr;
  pool_free(stage_pool(), d);
  return 0;
}

// Arrow keys step through the bars that exist.
void arrow_key(ReaderData* d, intptr_t code) {
  switch (code) {
    case kv::host::kKeyLeft:
    case kv::host::kKeyRight:
      if (d->hbar)
        send_message(d->control, d->control, MSG_HSCROLL, code == kv::host::kKeyLeft ? SCROLL_LINE_UP : SCROLL_LINE_DOWN,
                     reinterpret_cast<intptr_t>(d->hbar));
      break;
    case kv::host::kKeyUp:
    case kv::host::kKeyDown:
      if (d->vbar)
        send_message(d->control, d->control, MSG_VSCROLL, code == kv::host::kKeyUp ? SCROLL_LINE_UP : SCROLL_LINE_DOWN,
                     reinterpret_cast<intptr_t>(d->vbar));
      break;
    default:
      break;
  }
}

int32_t reader_key_event(int32_t event, Instance* control, intptr_t x, intptr_t) {
  ReaderData* d = reader_data(control);
  if (!d) return 0;
  if (event == kEventKeyDown) {
    arrow_key(d, x);
  } else if (event == kEventWheel && d->vbar) {
    // The wheel's signed delta stands in the high 16 bits: one line a step.
    const auto value = static_cast<int32_t>(x);
    // A negative value, meaning a negative high half, scrolls down. Any value from 0x10000 up
    // scrolls up. Values with a zero high half, 0 to 0xFFFF, are ignored.
    if (value < 0)
      send_message(control, control, MSG_VSCROLL, SCROLL_LINE_DOWN, reinterpret_cast<intptr_t>(d->vbar));
    else if (value >= 0x10000)
      send_message(control, control, MSG_VSCROLL, SCROLL_LINE_UP, reinterpret_cast<intptr_t>(d->vbar));
  }
  return 0;
}

// Set on the text object. reader_data finds the record through the text's parent. A press places
// the caret and stores the point, and a drag selects from the stored point to the current one, or
// from 0,0 when there is no controls part.
int32_t editor_event(int32_t event, Instance* text, intptr_t x, intptr_t y) {
  ReaderData* d = reader_data(text);
  TextField* f = field_of(d);
  if (!f) return 0;
  switch (event) {
    case kEventTargetPress:
      place_caret_at(f, static_cast<int32_t>(x), static_cast<int32_t>(y));
      mark_dirty(text);
      // The editors' press point for a drag selection (one for all of them).
      if (ControlsPart* part = controls_part())
        part->reader.press = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
      break;
    case kEventDragIn: {
      const ControlsPart* part = controls_part();
      const ControlsPart::Point press = part ? part->reader.press : ControlsPart::Point{};
      select_between_points(f, press.x, press.y, static_cast<int32_t>(x), static_cast<int32_t>(y));
      mark_dirty(text);
      break;
    }
    case kEventKeyDown:
      arrow_key(d, x);
      break;
    case kEventFocusLost:
      text_focus_lost(f);
      d->focused = 0;
      break;
    case kEventFocusGained:
      text_focus_gained(f);
      d->focused = 1;
      break;
    default:
      break;
  }
  return 0;
}

// Each text change is laid out again, so bars appear or go as the text grows or shrinks.
intptr_t editor_text_changed(int32_t, Instance*, Instance* control, intptr_t, intptr_t) {
  reader_layout(control);
  return 0;
}

// The control and the text share one record, so either can be passed to reader_data. The answer is
// null when the text has no text field or allocation fails. Only the control gets the destroy
// handler.
ReaderData* reader_attach(Instance* control, Instance* text, int32_t editable) {
  if (!text_field_of(text)) return nullptr;
  auto* d = static_cast<ReaderData*>(pool_calloc(stage_pool(), sizeof(ReaderData)));
  if (!d) return nullptr;
  d->control = control;
  d->text_object = text;
  d->width = 320;
  d->height = 240;
  d->editable = editable;
  array_init(&d->styles, sizeof(int32_t));
  control->container->control_data = d;
  text->container->control_data = d;
  set_event_handler(control, kEventDestroy, &reader_event);
  const Rgba white{255, 255, 255, 255};
  set_text_background(text_field_of(text), &white);
  return d;
}

// A reader: regular (the class's own style), bold, italic, bold italic.
int32_t create_reader(Instance* control, int32_t text_class) {
  Instance* text = create_instance(text_class, control, 0, 0, kCreateVisible, 1);
  ReaderData* d = reader_attach(control, text, 0);
  if (!d) return 1;
  set_message_proc(control, &reader_proc);
  add_listener(text, control, NT_TEXT_BEFORE_SET, &expand_breaks);
  TextField* f = text_field_of(text);
  const int32_t regular = current_style(f);
  array_append(&d->styles, &regular, sizeof regular);
  const TextClass* c = f->text_class;
  const Rgba colour{c->color[0], c->color[1], c->color[2], c->color[3]};
  // The class colour is passed only when its alpha is non-zero. Otherwise the added styles get
  // none.
  const bool has_colour = c->color[3] != 0;
  // Integer division: a font_size of 250 gives 12.
  const int32_t size = c->font_size / 20;
  for (auto [italic, bold] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}}) {
    const int32_t index = add_text_style(f, c->face, size, italic, bold, has_colour ? &colour : nullptr);
    array_append(&d->styles, &index, sizeof index);
  }
  // The style the text starts in stays the regular one.
  select_text_style(f, regular);
  for (int32_t e : {kEventFocusGained, kEventFocusLost, kEventWheel, kEventKeyDown})
    set_event_handler(control, e, &reader_key_event);
  reader_layout(control);
  return 0;
}

void select_style(ReaderData* d, intptr_t n) {
  // n indexes the style table, not the field's own style numbers.
  if (n < 0 || n >= d->styles.count) return;  // outside the table: unchanged
  select_text_style(field_of(d), *static_cast<int32_t*>(array_at(&d->styles, static_cast<int32_t>(n), sizeof(int32_t))));
}

// The text as the reader stores it: broken into lines that fit beside a
// vertical bar when it breaks its lines. Added text goes on where the last
// line ends.
std::u16string fitted_text(ReaderData* d, const char16_t* text, bool added) {
  std::u16string_view given(text, static_cast<size_t>(text_units(text)));
  TextField* f = field_of(d);
  if (!d->break_lines) return std::u16string(given);
  int32_t pen = 0;
  const char16_t* chars = nullptr;
  int32_t count = 0;
  get_text(f, &chars, &count);
  if (added && count > 0 && chars[count - 1] != u'\n' && f->layout.last_line) pen = f->layout.last_line->width;
  return break_to_width(f, given, d->width - scroll_bar_width(), pen);
}

}  // namespace

ReaderData* reader_data(Instance* instance) {
  if (!instance || !instance->container) return nullptr;
  Instance* control = instance;
  // For a text object, the class is checked on its parent's owner, but the record is read from the
  // text's own container, which reader_attach set to the same record.
  if (instance->kind == kClassText) control = instance->container->parent ? instance->container->parent->owner : nullptr;
  if (!control || !is_reader_class(control)) return nullptr;
  return static_cast<ReaderData*>(instance->container->control_data);
}

// Whether a bar is needed is judged against the full size, so one bar's thickness never brings in
// the other. Both bars are made afresh each time and keep their old positions. When a bar is not
// needed, the text is scrolled back so that nothing stays hidden.
void reader_layout(Instance* control) {
  ReaderData* d = reader_data(control);
  TextField* f = field_of(d);
  if (!f) return;
  int32_t tw = 0, th = 0;
  get_content_size(f, &tw, &th);
  const bool need_h = d->width < tw, need_v = d->height < th;
  // Each bar takes the room it is drawn in: the skin's thickness.
  const int32_t thick = scroll_bar_width();
  const int32_t field_w = need_v ? d->width - thick : d->width;
  const int32_t field_h = need_h ? d->height - thick : d->height;
  // The field's size first, so that the vertical page counts the lines it shows.
  set_text_field_size(f, std::max(field_w, 1), std::max(field_h, 1));

  const int32_t hpos = drop_bar(&d->hbar);
  if (need_h) {
    d->hbar = attach_scroll_bars(control, 0, d->height - thick, field_w, thick, 0, kReaderHScrollId);
    if (d->hbar) set_bar(d->hbar, tw - 1, field_w, hpos);
  } else {
    scroll_to_left(f);
  }
  const int32_t vpos = drop_bar(&d->vbar);
  if (need_v) {
    d->vbar = attach_scroll_bars(control, d->width - thick, 0, thick, field_h, SCROLL_STYLE_VERTICAL, kReaderVScrollId);
    // The vertical bar counts lines: the range is 0..lines - 1 and the page is the lines the field
    // shows.
    if (d->vbar) set_bar(d->vbar, get_line_count(f) - 1, visible_line_count(f), vpos);
  } else {
    scroll_to_top(f);
  }
  d->has_hbar = d->hbar != nullptr;
  d->has_vbar = d->vbar != nullptr;
  mark_dirty(control);
}

int32_t complex_reader_create(int32_t, Instance* control, intptr_t, intptr_t) {
  return create_reader(control, kComplexReaderTextClass);
}

int32_t complex_reader_blue_create(int32_t, Instance* control, intptr_t, intptr_t) {
  return create_reader(control, kComplexReaderBlueTextClass);
}

// The editor adds no styles. Its keys, presses and drags go to the text object, and it is laid out
// again whenever its text changes.
int32_t complex_editor_create(int32_t, Instance* control, intptr_t, intptr_t) {
  Instance* text = create_instance(kComplexEditorTextClass, control, 0, 0, kCreateVisible, 1);
  if (!reader_attach(control, text, 1)) return 1;
  for (int32_t e : {kEventFocusGained, kEventFocusLost, kEventTargetPress, kEventDragIn, kEventKeyDown})
    set_event_handler(text, e, &editor_event);
  add_listener(text, control, NT_TEXT_CHANGED, &editor_text_changed);
  set_message_proc(control, &reader_proc);
  reader_layout(control);
  return 0;
}

// Every message except READER_GET_TEXT ends by marking the control and text dirty. Going to the
// top moves the vertical bar back by as much as the text scrolled, so they stay in step.
intptr_t reader_proc(int32_t message, Instance*, Instance* control, intptr_t p, intptr_t n) {
  ReaderData* d = reader_data(control);
  TextField* f = field_of(d);
  if (!f) return 0;
  switch (message) {
    case READER_SET_TEXT: {
      move_bar(d->vbar, -scroll_to_top(f));
      select_style(d, n);
      const auto* text = reinterpret_cast<const char16_t*>(p);
      // A null text in SET is taken as empty, and a null text in ADD only lays out again.
      const std::u16string given = fitted_text(d, text ? text : u"", false);
      set_text(f, given.c_str(), static_cast<int32_t>(given.size()), kInsertReplace);
      reader_layout(control);
      break;
    }
    case READER_ADD_TEXT: {
      select_style(d, n);
      const auto* text = reinterpret_cast<const char16_t*>(p);
      if (text) {
        const std::u16string given = fitted_text(d, text, true);
        set_text(f, given.c_str(), static_cast<int32_t>(given.size()), kInsertAtCaret);
      }
      reader_layout(control);
      break;
    }
    case READER_BREAK_LINES:
      // Affects only text given later. Text already stored stays as it was broken.
      d->break_lines = p != 0;
      break;
    case READER_SCROLL_BOTTOM:
      move_bar(d->vbar, scroll_to_bottom(f));
      break;
    case READER_SCROLL_TOP:
      move_bar(d->vbar, -scroll_to_top(f));
      break;
    case READER_SCROLL_LEFT:
      move_bar(d->hbar, -scroll_to_left(f));
      break;
    case READER_SCROLL_RIGHT:
      move_bar(d->hbar, scroll_to_right(f));
      break;
    case READER_NO_BACKGROUND:
      set_text_no_background(f, static_cast<int32_t>(p));
      break;
    case READER_SET_FACE: {
      const TextStyle* style = current_text_style(&f->buffer);
      if (p && style) set_text_font(f, reinterpret_cast<const char16_t*>(p), style->size, style->italic, style->bold, nullptr);
      reader_layout(control);
      break;
    }
    case READER_ALIGN_ON_CHAR:
      set_char_alignment(f, static_cast<int32_t>(p), static_cast<int32_t>(n));
      reader_layout(control);
      break;
    case READER_GET_TEXT:
      if (p && n) get_text(f, reinterpret_cast<const char16_t**>(p), reinterpret_cast<int32_t*>(n));
      return 0;  // nothing changed on screen
    case MSG_SET_SIZE:
      // -1 keeps that dimension, so one side can change alone.
      if (p != -1) d->width = static_cast<int32_t>(p);
      if (n != -1) d->height = static_cast<int32_t>(n);
      reader_layout(control);
      break;
    case MSG_HSCROLL:
    case MSG_VSCROLL:
      scroll_reader(d, message == MSG_VSCROLL, p);
      break;
    default:
      break;
  }
  mark_dirty(control);
  mark_dirty(d->text_object);
  return 0;
}

}  // namespace kv::ui
