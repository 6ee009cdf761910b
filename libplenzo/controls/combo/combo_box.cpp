/*
 * Implements the "combox" control and the shared machinery of the "ecombox": a box showing the
 * selected item's text beside an arrow button, and a separate list panel under the root holding
 * one text row per item. The box's ComboBox record is the control data of both the box and the
 * list panel; each row carries a pooled int holding its own index. Box messages, pointer events
 * and list keys all funnel into a few helpers: commit, select_index and scroll_combo_list. These
 * keep first_visible/last_visible, the highlight bar, the slot table and the scroll bar position
 * in step. The box's destroy handler frees the whole record.
 */
#include "libplenzo/controls/combo/combo_box.h"

#include <string>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Falls back to no_skin() when the controls part is absent, so callers may always index colours
// and height.
const SkinProperty& combo_skin() {
  const ControlsPart* part = controls_part();
  return part ? part->combo.skin : no_skin();
}

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kBoxLine[4] = {126, 173, 217, 255};
constexpr uint8_t kHighlightLine[4] = {163, 186, 233, 255};
constexpr uint8_t kHighlightFill[4] = {223, 232, 246, 255};
constexpr uint8_t kEditableListLine[4] = {152, 192, 244, 255};
constexpr int32_t kTipChars = 127;  // of an over-wide row text

int32_t sprite_class() { return find_control_class(u"normalSprite"); }

ComboBox* record_of(Instance* instance) {
  return instance && instance->container ? static_cast<ComboBox*>(instance->container->control_data) : nullptr;
}

// The arrow's frames in its strip: normal, hover, pressed.
void show_arrow_frame(ComboBox* c, int32_t frame) {
  // Frames sit side by side in one strip, so frame * step is the x offset: the pressed frame (2)
  // of an ecombox is at 34 px, of a combox at 22 px.
  const int32_t step = c->editable ? 17 : 11;
  set_content_offset(c->arrow_image, frame * step, 0);
  mark_dirty(c->arrow_button);
}

void draw_box_body(ComboBox* c) {
  // The body stops 18 px short of the width; only the combox takes its line and fill colours from
  // the skin.
  if (c->editable)
    draw_combo_rect(c->box, c->width - 18, c->height, kBoxLine, kWhite);
  else
    draw_combo_rect(c->box, c->width - 18, c->height, combo_skin().colors[0], combo_skin().colors[1]);
}

void draw_list_background(ComboBox* c) {
  if (c->list_y1 < c->list_y0) return;  // no items: nothing to draw yet
  // Skin colours 2 and 3 are the list's line and fill; an ecombox always uses the fixed colours.
  const uint8_t* line = c->editable ? kEditableListLine : combo_skin().colors[2];
  const uint8_t* fill = c->editable ? kWhite : combo_skin().colors[3];
  draw_combo_rect(c->list_panel, c->width, c->list_y1 - 1, line, fill);
}

void draw_highlight(ComboBox* c, int32_t width, bool skin) {
  // Passing skin=false forces the fixed highlight colours even for a combox; the bar is one row
  // plus 2 px tall.
  const uint8_t* line = skin && !c->editable ? combo_skin().colors[4] : kHighlightLine;
  const uint8_t* fill = skin && !c->editable ? combo_skin().colors[5] : kHighlightFill;
  draw_combo_rect(c->highlight_bar, width, c->row_height + 2, line, fill);
}

void apply_list_clip(ComboBox* c) {
  // The extents start empty (x0 = y0 = INT32_MAX, x1 = y1 = INT32_MIN), so a list without items
  // never gets a clip.
  if (c->list_y1 < c->list_y0 || c->list_x1 < c->list_x0) return;  // empty: the panel keeps its clip
  set_container_clip_bounds(c->list_panel, c->list_x0, c->list_y0, c->list_x1, c->list_y1);
}

int32_t row_top(const ComboBox* c, int32_t index) {
  // Rows are placed relative to the first visible one: with list_margin 2, row_height 16, row_gap
  // 1 and first_visible 3, index 5 gives 1 + 2 * 17 = 35.
  return c->list_margin - 1 + (index - c->first_visible) * (c->row_height + c->row_gap);
}

void place_highlight(ComboBox* c, int32_t index) {
  move_instance(c->highlight_bar, 1, row_top(c, index));
  show_instance(c->highlight_bar, 1);
}

void notify(ComboBox* c, int32_t notification, intptr_t n) {
  // Every notification carries the box as p; n is the selection for NT_SELECTED and 0 otherwise.
  notify_listeners(c->box, notification, reinterpret_cast<intptr_t>(c->box), n);
}

// Moves the list's scroll bar position by `step`.
void move_bar(ComboBox* c, int32_t step) {
  // Without a scroll bar (the list never overflowed) there is no position to move. Callers first
  // scroll the rows by the same step, which keeps bar and rows in step.
  if (!c->scroll_bar) return;
  ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
  get_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info);
  info.pos += step;
  // Only the position is written back; the range and page set by add_item stay.
  info.mask = SCROLL_MASK_POS;
  set_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
}

void close_list(ComboBox* c) {
  // Closing without a pick drops the uncommitted highlight back to the committed selection.
  c->highlighted = c->selected;
  show_instance(c->list_panel, 0);
  notify(c, NT_SELECTING, 0);
}

void row_text(Instance* row, const char16_t** text, int32_t* count) {
  *text = nullptr;
  *count = 0;
  // A row that is not a text field reads as an empty text with a null pointer, so callers must not
  // dereference the pointer when count is 0.
  if (TextField* f = text_field_of(row)) get_text(f, text, count);
}

void set_box_text(ComboBox* c, const char16_t* text, int32_t count) {
  if (TextField* f = text_field_of(c->box_text)) set_text(f, text, count, 3);
  mark_dirty(c->box_text);
}

void commit(ComboBox* c) {
  // With no items there is nothing to copy into the box, so selected keeps its value.
  if (c->count <= 0) return;
  c->selected = c->highlighted;
  const char16_t* text = nullptr;
  int32_t count = 0;
  row_text(combo_row(c, c->selected), &text, &count);
  set_box_text(c, text, count);
  mark_dirty(c->list_panel);
  // Hiding goes through show_instance so the list's MSG_HIDE pops the modal state; NT_SELECTED is
  // left to the caller.
  if (is_visible(c->list_panel)) show_instance(c->list_panel, 0);
}

void select_index(ComboBox* c, int32_t i) {
  // Indexes outside 0..count-1 are ignored without touching text or highlight.
  if (i < 0 || i >= c->count) return;
  const char16_t* text = nullptr;
  int32_t count = 0;
  row_text(combo_row(c, i), &text, &count);
  set_box_text(c, text, count);
  c->highlighted = c->selected = i;
  place_highlight(c, i);
  if (!c->scroll_bar) return;
  int32_t d = 0;
  // Scrolls just far enough to bring i to an edge: first 0, last 9 and i = 12 give d = 3, so rows
  // 3..12 show and the bar moves by 3.
  if (i < c->first_visible) d = i - c->first_visible;
  if (i > c->last_visible) d = i - c->last_visible;
  if (d == 0) return;
  scroll_combo_list(c, d);
  move_bar(c, d);
}

// The release on the arrow or on the box text.
void release_action(ComboBox* c) {
  // The same release toggles the list; a highlight of -1 falls back to the selection before
  // closing.
  if (!is_visible(c->list_panel)) {
    combo_open(c);
  } else {
    if (c->highlighted == -1) c->highlighted = c->selected;
    show_instance(c->list_panel, 0);
    notify(c, NT_SELECTING, 0);
  }
  // The pointer is still over the arrow after a release, so the hover frame is shown rather than
  // the normal one.
  show_arrow_frame(c, 1);
}

int32_t arrow_event(int32_t event, Instance* arrow, intptr_t, intptr_t) {
  // The arrow button is a child of the box, so the record is found through its parent.
  ComboBox* c = record_of(get_parent(arrow));
  if (!c) return 0;
  switch (event) {
    case kEventTargetPress:
      // A press only changes the frame and raises NT_PRESSED; opening waits for the click.
      show_arrow_frame(c, 2);
      notify(c, NT_PRESSED, 0);
      break;
    case kEventClick: release_action(c); break;
    case kEventReleaseOutside:
    case kEventHoverEnd: show_arrow_frame(c, 0); break;
    case kEventHover: show_arrow_frame(c, 1); break;
    default: break;
  }
  return 0;
}

int32_t box_text_event(int32_t event, Instance* text, intptr_t, intptr_t) {
  ComboBox* c = record_of(get_parent(text));
  // Only a click acts, and only for a combox; the ecombox's edit box keeps its own press and click
  // behaviour.
  if (c && event == kEventClick && !c->editable) release_action(c);
  return 0;  // a press does nothing while the list is closed
}

// Tips of a hovered row: an over-wide text shows itself, else the tip
// table's entry of the row (a text, or a picture under img/).
bool safe_image_name(const char16_t* name) {
  // Scans up to the terminator and rejects an entry containing a quote, angle, square or curly
  // bracket, or either slash; any other character passes.
  for (const char16_t* p = name; *p; ++p)
    switch (*p) {
      case u'"': case u'<': case u'>': case u'[': case u']': case u'{': case u'}': case u'/': case u'\\':
        return false;
      default: break;
    }
  return true;
}

void row_tip(ComboBox* c, Instance* row, int32_t index) {
  Stage* stage = current_stage();
  // The tip sits 35 px right of and 10 px below the pointer; with no stage it is placed relative
  // to (0, 0).
  const int32_t tx = (stage ? stage->mouse_x : 0) + 35, ty = (stage ? stage->mouse_y : 0) + 10;
  TextField* f = text_field_of(row);
  int32_t cw = 0, ch = 0;
  if (f) get_content_size(f, &cw, &ch);
  // A row text wider than the box shows itself as the tip, cut to kTipChars units: a 200-character
  // row shows its first 127.
  if (f && cw > c->width) {
    const char16_t* text = nullptr;
    int32_t count = 0;
    get_text(f, &text, &count);
    std::u16string tip(text ? text : u"", size_t(count < kTipChars ? count : kTipChars));
    send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(tip.c_str()));
    send_tip(TIP_MOVE, tx, ty);
    send_tip(TIP_SHOW, 1);
    return;
  }
  const char16_t* entry =
      c->tip_table && index < kComboTipEntries ? c->tip_table + 1 + index * kComboTipEntryUnits : u"";
  if (!c->tip_table || !*entry) {
    send_tip(TIP_SHOW, 0);
    return;
  }
  // Mode 0 (the zeroed table's default) sends the entry as plain text; any other mode builds
  // picture markup.
  if (c->tip_table[0] == 0) {
    send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(entry));
  } else {
    // The entry goes into the markup: one that could change its elements
    // or leave img/ shows nothing.
    if (!safe_image_name(entry)) {
      send_tip(TIP_SHOW, 0);
      return;
    }
    char16_t folder[1024] = {};
    kv::host::exe_directory(folder, 1024);
    // The markup joins the executable directory, /img/ and the entry as a 16x16 picture.
    std::u16string markup = u"18,18,{<width=16,height=16,xpos=1,ypos=1,\"";
    markup += folder;
    markup += u"/img/";
    markup += entry;
    markup += u"\">}";
    send_tip(TIP_SET_MARKUP, reinterpret_cast<intptr_t>(markup.c_str()));
  }
  send_tip(TIP_MOVE, tx, ty);
  send_tip(TIP_SHOW, 1);
}

int32_t row_event(int32_t event, Instance* row, intptr_t, intptr_t) {
  // A row without its index cell is ignored for every event, including destroy.
  auto* cell = row->container ? static_cast<int32_t*>(row->container->control_data) : nullptr;
  if (!cell) return 0;
  if (event == kEventDestroy) {
    // The pointer is cleared before the cell is freed, so later events on the row find no cell.
    row->container->control_data = nullptr;
    pool_free(stage_pool(), cell);
    return 0;
  }
  ComboBox* c = record_of(get_parent(row));
  if (!c) return 0;
  const int32_t index = *cell;
  switch (event) {
    case kEventTargetPress:
      if (!c->editable) c->highlighted = index;  // an ecombox's hover made it the highlighted one
      // commit copies the highlight into selected, so the notification reports the row just
      // picked.
      commit(c);
      notify(c, NT_SELECTED, c->selected);
      break;
    case kEventHover:
      // Repeated hover events over the same row don't move the bar again, unless it was hidden by
      // scrolling.
      if (index != c->highlighted || !is_visible(c->highlight_bar)) {
        c->highlighted = index;
        place_highlight(c, index);
      }
      if (!c->editable) row_tip(c, row, index);
      break;
    default: break;
  }
  return 0;
}

// The list's raw press: outside the list it closes, and unless the press
// was on the box itself it goes on to whatever lies under the pointer.
void list_press(ComboBox* c, int32_t x, int32_t y) {
  // Coordinates are relative to the list panel; a press inside the list area is left to the rows'
  // own handlers.
  if (!is_visible(c->list_panel)) return;
  const int64_t y1 = c->list_y1;
  if (x >= 0 && x < c->width && y >= 0 && y <= y1) return;
  close_list(c);
  const bool on_box = x >= 0 && x < c->width &&
                      (c->list_above ? (y >= y1 && y <= y1 + c->height) : (y >= -c->height && y <= 0));
  if (on_box) return;
  // The press is replayed at the current pointer position so that the control under it still
  // receives it after the modal list has closed.
  if (Stage* stage = current_stage()) dispatch_mouse_down(stage, stage->mouse_x, stage->mouse_y);
}

void list_key(ComboBox* c, int32_t code) {
  // Return is let through because commit already does nothing without items.
  if (c->count == 0 && code != kv::host::kKeyReturn) return;  // no row to highlight
  switch (code) {
    case kv::host::kKeyUp:
      // The highlight stops at the first and last item; scrolling happens only when it leaves the
      // visible range.
      if (c->highlighted > 0) --c->highlighted;
      if (c->highlighted < c->first_visible) {
        scroll_combo_list(c, -1);
        move_bar(c, -1);
      }
      place_highlight(c, c->highlighted);
      break;
    case kv::host::kKeyDown:
      if (c->highlighted < c->count - 1) ++c->highlighted;
      if (c->highlighted > c->last_visible) {
        scroll_combo_list(c, 1);
        move_bar(c, 1);
      }
      place_highlight(c, c->highlighted);
      break;
    case kv::host::kKeyReturn:
      commit(c);
      notify(c, NT_SELECTED, c->selected);
      break;
    default: break;
  }
}

int32_t list_event(int32_t event, Instance* list, intptr_t x, intptr_t y) {
  ComboBox* c = record_of(list);
  if (!c) return 0;
  switch (event) {
    case kEventPress: list_press(c, static_cast<int32_t>(x), static_cast<int32_t>(y)); break;
    case kEventKeyDown: list_key(c, static_cast<int32_t>(x)); break;
    case kEventWheel: {
      if (!c->scroll_bar) break;
      // The wheel amount is the signed high 16 bits of x; a negative amount scrolls one row down
      // and a positive one one row up.
      const auto delta = static_cast<int16_t>(static_cast<uint32_t>(x) >> 16);
      const int32_t step = delta < 0 ? 1 : -1;
      scroll_combo_list(c, step);
      move_bar(c, step);
      break;
    }
    default: break;  // 8, 14, 15: a pointer target and a focus holder
  }
  return 0;
}

intptr_t combo_list_proc(int32_t message, Instance*, Instance* list, intptr_t p, intptr_t) {
  ComboBox* c = record_of(list);
  if (!c) return 0;
  switch (message) {
    case MSG_SHOW:
      // Showing makes the list focused and modal; every show must be paired with the MSG_HIDE
      // below or box_event, or the modal stays pushed.
      set_focus(list);
      push_modal(list);
      break;
    case MSG_HIDE:
      // Hiding also hides any row tip a combox hover left up.
      if (!c->editable) send_tip(TIP_SHOW, 0);
      pop_modal(list);
      break;
    case MSG_VSCROLL: {
      if (!c->scroll_bar) break;
      ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
      get_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info);
      int32_t step = 0;
      switch (p) {
        case SCROLL_LINE_UP: step = -1; break;
        case SCROLL_LINE_DOWN: step = 1; break;
        // Page steps use the bar's own page size, which add_item sets to max_rows.
        case SCROLL_PAGE_UP: step = -info.page; break;
        case SCROLL_PAGE_DOWN: step = info.page; break;
        case SCROLL_THUMB_TRACK: {
          // The bar may clamp the tracked position, so the position is read back and the rows move
          // by the difference actually applied.
          const int32_t old = info.pos;
          info.pos = info.track_pos;
          set_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
          info.mask = 0x17;
          get_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info);
          scroll_combo_list(c, info.pos - old);
          return 0;
        }
        default: return 0;
      }
      scroll_combo_list(c, step);
      info.pos += step;
      info.mask = SCROLL_MASK_POS;
      set_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
      break;
    }
    default: break;
  }
  return 0;
}

int32_t add_item(ComboBox* c, const char16_t* text, int32_t length) {
  // The new index is the count before the increment. Rows never move here: with margin 2, row
  // height 16 and gap 1, index 3 sits at y 53 (54 in an ecombox).
  const int32_t index = c->count++;
  const int32_t y = c->list_margin + index * (c->row_height + c->row_gap);
  Instance* row = create_instance(c->row_class, c->list_panel, 7, y + (c->editable ? 2 : 1), kCreateVisible,
                                  c->count + 1);
  auto* cell = static_cast<int32_t*>(pool_calloc(stage_pool(), sizeof(int32_t)));
  // If the row or its cell can't be made, the cell is freed and the index is still returned and
  // counted.
  if (row && row->container && cell) {
    *cell = index;
    row->container->control_data = cell;
    for (int32_t event : {kEventTargetPress, kEventHover, kEventDestroy}) set_event_handler(row, event, &row_event);
    if (TextField* f = text_field_of(row)) {
      set_text_no_background(f, 1);
      set_text_field_size(f, c->text_width, c->row_height);
      set_text(f, text ? text : u"", text ? length : 0, 1);
    }
  } else if (cell) {
    pool_free(stage_pool(), cell);
  }
  // Until the list overflows, each item extends the clip and background by one row and records
  // where its row sits, so the slot table holds at most max_rows entries.
  if (c->count <= c->max_rows) {
    c->list_x0 = 0;
    c->list_y0 = 0;
    c->list_x1 = c->width + 1;
    c->list_y1 = y + c->row_height + c->row_gap + c->list_margin;
    apply_list_clip(c);
    draw_list_background(c);
    mark_dirty(c->list_panel);
    c->last_visible = c->count - 1;
    const ComboSlot slot{c->editable ? 7 : 6, y};
    array_append(&c->slots, &slot, sizeof slot);
  } else if (c->count == c->max_rows + 1) {
    if (row) show_instance(row, 0);
    const int32_t bar_width = scroll_bar_width();
    c->scroll_bar = attach_scroll_bars(c->list_panel, c->width - bar_width, 1, bar_width, c->list_y1 - 2,
                                       SCROLL_STYLE_VERTICAL, kComboScrollBarId);
    set_scroll_range(c->scroll_bar, SCROLL_BAR_VERTICAL, 0, c->count - 1, 0);
    ScrollInfo info{28, SCROLL_MASK_PAGE, 0, 0, c->max_rows, 0, 0};
    set_scroll_info(c->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
    draw_highlight(c, c->editable ? c->width - 18 : c->width - bar_width - 2, true);
  } else {
    // Later items only widen the bar's range.
    set_scroll_range(c->scroll_bar, SCROLL_BAR_VERTICAL, 0, c->count - 1, 0);
  }
  // rows receives a pointer even when creation failed, so combo_row can return null for a valid
  // index.
  array_append(&c->rows, &row, sizeof row);
  return index;
}

void resize(ComboBox* c, int32_t width) {
  // The stored width is one less than the requested one: 120 gives width 119 and text width 115.
  c->width = width - 1;
  if (!c->editable) c->height = combo_skin().height;
  c->text_width = c->width - 4;
  draw_box_body(c);
  if (TextField* f = text_field_of(c->box_text)) set_text_field_size(f, c->text_width, c->row_height);
  // The arrow keeps its right alignment and is centred vertically in the box height.
  move_instance(c->arrow_button, c->width - c->arrow_width, (c->height - c->arrow_height) / 2);
  draw_list_background(c);
  c->list_x0 = 0;
  // Only the x extents change; the y extents keep the rows added so far, and an empty list keeps
  // its empty extents.
  c->list_x1 = c->width + 1;
  apply_list_clip(c);
  for (int32_t i = 0; i < c->count; ++i)
    if (TextField* f = text_field_of(combo_row(c, i))) set_text_field_size(f, c->text_width, c->row_height);
  draw_highlight(c, c->width - 2, true);
  if (c->scroll_bar)
    move_instance(c->scroll_bar, c->editable ? c->width - 16 : c->width - scroll_bar_width(), 1);
  if (is_visible(c->box)) mark_dirty(c->box);
  if (is_visible(c->list_panel)) mark_dirty(c->list_panel);
}

void clear(ComboBox* c) {
  for (int32_t i = 0; i < c->count; ++i)
    if (Instance* row = combo_row(c, i)) remove_instance(&row);
  array_clear(&c->rows);
  array_clear(&c->slots);
  show_instance(c->highlight_bar, 0);
  c->count = c->highlighted = c->selected = 0;
  if (c->scroll_bar) remove_instance(&c->scroll_bar);
  // The extents go back to the empty sentinels so clipping and background drawing stay off until
  // the next item. The box text and tip table remain.
  c->list_x0 = c->list_y0 = INT32_MAX;
  c->list_x1 = c->list_y1 = INT32_MIN;
  c->first_visible = 0;
  c->last_visible = -1;
  mark_dirty(c->box);
}

void set_tip(ComboBox* c, const char16_t* text, int32_t slot) {
  // The table is allocated lazily and zeroed, which leaves the mode at 0 (texts) and every entry
  // empty.
  if (!c->tip_table) c->tip_table = static_cast<char16_t*>(pool_calloc(stage_pool(), kComboTipTableUnits * 2));
  if (!c->tip_table) return;
  if (slot == -1) {
    // Slot -1 picks the first entry whose first unit is zero; with all seven filled the text is
    // dropped.
    for (int32_t i = 0; i < kComboTipEntries && slot == -1; ++i)
      if (c->tip_table[1 + i * kComboTipEntryUnits] == 0) slot = i;
  }
  if (slot < 0 || slot >= kComboTipEntries) return;  // no room, or no such entry
  char16_t* entry = c->tip_table + 1 + slot * kComboTipEntryUnits;
  int32_t n = 0;
  // Copies at most 31 units and zero-fills the rest, so a shorter text leaves no tail of the
  // previous one.
  for (; text && text[n] && n < kComboTipEntryUnits - 1; ++n) entry[n] = text[n];
  for (; n < kComboTipEntryUnits; ++n) entry[n] = 0;
}

int32_t box_event(int32_t event, Instance* box, intptr_t, intptr_t) {
  ComboBox* c = record_of(box);
  // Only destruction is handled here; the box's other input goes through combo_box_proc.
  if (event != kEventDestroy || !c) return 0;
  // Removed while open: the list must not stay modal.
  if (is_visible(c->list_panel)) {
    if (!c->editable) send_tip(TIP_SHOW, 0);
    pop_modal(c->list_panel);
  }
  if (c->list_panel && c->list_panel->container) {
    // The list's control data is cleared before removal so its handlers and message proc find no
    // record while it is torn down.
    c->list_panel->container->control_data = nullptr;
    remove_instance(&c->list_panel);
  }
  array_free(&c->rows);
  array_free(&c->slots);
  if (c->tip_table) pool_free(stage_pool(), c->tip_table);
  // The box's pointer is cleared before the free, so a later lookup through the box finds nothing.
  box->container->control_data = nullptr;
  pool_free(stage_pool(), c);
  return 0;
}

}  // namespace

void draw_combo_rect(Instance* instance, int32_t a, int32_t b, const uint8_t* line, const uint8_t* fill) {
  // The rectangle is a+1 by b+1 px so both edges a and b are drawn: a = 100 spans x 0..100.
  if (!instance) return;
  clear_drawing(instance);
  draw_rect(instance, 0, 0, a + 1, b + 1, Rgba{fill[0], fill[1], fill[2], fill[3]});
  draw_frame(instance, 0, 0, a + 1, b + 1, Rgba{line[0], line[1], line[2], line[3]}, 1);
}

void load_combo_skin(const SkinProperty* block) {
  ControlsPart* part = controls_part();
  if (!block || !part) return;
  // The block is copied whole; only font 0 defines the text class used by both the box text and
  // the rows.
  part->combo.skin = *block;
  char16_t* const wide_face = part->combo.face;
  const SkinFont& f = part->combo.skin.fonts[0];
  // One extra zeroed byte guarantees a terminator even when the face fills all kSkinFaceBytes.
  char face[kSkinFaceBytes + 1] = {};
  for (int i = 0; i < kSkinFaceBytes; ++i) face[i] = f.face[i];
  kv::host::ansi_to_wide(face, wide_face);
  const uint8_t colour[4] = {f.red, f.green, f.blue, f.alpha};
  int32_t words[7];
  init_text_transform(words);
  // Italic sets bit 0x2 and bold bit 0x1 of the style.
  const int32_t style = (f.italic ? 0x2 : 0) | (f.bold ? 0x1 : 0);
  define_text_class(kComboTextClass, 0, 0, kTextReadOnly | kTextColour | kTextFont, words, style,
                    to_twips(f.size), wide_face, 0, 0, 0, colour, 0);
}

ComboBox* combo_record(Instance* box) {
  ComboBox* c = record_of(box);
  // The list panel carries the same record, so the c->box check keeps messages sent to the panel
  // from being treated as box messages.
  return c && c->box == box ? c : nullptr;
}

Instance* combo_row(ComboBox* c, int32_t index) {
  // An index outside the array yields a null slot and so a null row.
  auto* slot = static_cast<Instance**>(array_at(&c->rows, index, sizeof(Instance*)));
  return slot ? *slot : nullptr;
}

void combo_open(ComboBox* c) {
  show_instance(c->list_panel, 1);
  Matrix m;
  get_global_matrix(c->box->container, &m);
  const int32_t cx = to_pixels(m.tx), cy = to_pixels(m.ty);
  // The sum is widened to 64 bits so it can't overflow. With cy 500, height 22 and list_y1 171 it
  // reaches 693 > kComboListLimit, so the list opens above at y 329.
  if (int64_t{cy} + c->height + c->list_y1 > kComboListLimit) {
    move_instance(c->list_panel, cx, cy - c->list_y1);
    c->list_above = 1;
  } else {
    move_instance(c->list_panel, cx, cy + c->height);
    c->list_above = 0;
  }
  // The panel sits under the root, so raising it lets it overlay sibling controls.
  bring_to_front(c->list_panel);
}

void scroll_combo_list(ComboBox* c, int32_t d) {
  // A scroll already at the matching end does nothing, and neither do its bar movement callers'
  // rows.
  if (d == 0 || (d > 0 && c->last_visible == c->count - 1) || (d < 0 && c->first_visible == 0)) return;
  int32_t first = c->first_visible + d, last = c->last_visible + d;
  // Clamping keeps a full page where possible. With count 15, max_rows 10, rows 3..12 and d = 10,
  // last would be 22; it clamps to 14 and first becomes 5.
  if (first < 0) {
    first = 0;
    last = c->max_rows - 1;
  } else if (first >= c->count) {
    first = c->count - 1;
  }
  if (last < 0) {
    last = 0;
  } else if (last >= c->count) {
    last = c->count - 1;
    first = last - c->max_rows + 1;
  }
  c->first_visible = first;
  c->last_visible = last;
  const int32_t slots = array_count(&c->slots);
  for (int32_t i = 0; i < c->count; ++i) {
    Instance* row = combo_row(c, i);
    if (!row) continue;
    // Rows outside the window, or beyond the slot table, are hidden. Each visible row moves into
    // slot i - first, so rows reuse the first max_rows positions.
    if (i < first || i > last || i - first >= slots) {
      show_instance(row, 0);
      continue;
    }
    const auto* slot = static_cast<const ComboSlot*>(array_at(&c->slots, i - first, sizeof(ComboSlot)));
    move_instance(row, slot->x, slot->y);
    show_instance(row, 1);
  }
  mark_dirty(c->list_panel);
  // The highlight follows its row or is hidden when that row has scrolled out.
  if (c->highlighted < first || c->highlighted > last)
    show_instance(c->highlight_bar, 0);
  else
    place_highlight(c, c->highlighted);
}

void build_combo(ComboBox* c, Instance* box_text) {
  Instance* box = c->box;
  const int32_t sprite = sprite_class();
  c->box_text = box_text;
  // The record must already hold width and height; the list panel is built under the root, not the
  // box, and starts hidden.
  draw_combo_rect(box, c->width, c->height, kBoxLine, kWhite);
  c->arrow_width = class_width(kComboArrowClass);
  c->arrow_height = class_height(kComboArrowClass);
  c->arrow_button = create_instance(sprite, box, c->width - c->arrow_width, (c->height - c->arrow_height) / 2,
                                    kCreateVisible, 2);
  c->arrow_image = create_instance(kComboArrowClass, c->arrow_button, 0, 0, kCreateVisible, 1);
  c->list_panel = create_instance(sprite, get_root(), 0, c->height, 0, kComboListId);
  if (c->list_panel && c->list_panel->container) {
    c->list_panel->container->control_data = c;
    for (int32_t event : {kEventPress, kEventKeyDown, kEventTargetPress, kEventFocusLost, kEventFocusGained,
                          kEventWheel})
      set_event_handler(c->list_panel, event, &list_event);
    set_message_proc(c->list_panel, &combo_list_proc);
    show_instance(c->list_panel, 0);
  }
  // The highlight bar is a child of the list panel, so it moves and hides with the list.
  c->highlight_bar = create_instance(sprite, c->list_panel, 1, c->list_margin - 1, kCreateVisible, 1);
  draw_highlight(c, c->width - 2, false);
  show_instance(c->highlight_bar, 0);
  set_event_handler(box, kEventDestroy, &box_event);
  for (int32_t event : {kEventTargetPress, kEventClick, kEventReleaseOutside, kEventHoverEnd, kEventHover})
    set_event_handler(c->arrow_button, event, &arrow_event);
  set_event_handler(box_text, kEventTargetPress, &box_text_event);
  // The combox text also takes clicks so a click on it opens the list like the arrow.
  if (!c->editable) set_event_handler(box_text, kEventClick, &box_text_event);
  // The message proc is set last, after every instance it touches exists.
  set_message_proc(box, &combo_box_proc);
}

ComboBox* new_combo_record(Instance* box, int32_t editable) {
  // The record is attached as the box's control data at once, so box_event can find and free it.
  if (!box || !box->container) return nullptr;
  auto* c = static_cast<ComboBox*>(pool_calloc(stage_pool(), sizeof(ComboBox)));
  if (!c) return nullptr;
  box->container->control_data = c;
  c->box = box;
  c->editable = editable;
  c->max_rows = kComboDefaultRows;
  array_init(&c->rows, sizeof(Instance*));
  array_init(&c->slots, sizeof(ComboSlot));
  c->last_visible = -1;
  c->width = 100;
  c->height = editable ? 22 : combo_skin().height;
  c->text_width = c->width - 4;
  c->row_gap = 1;
  c->list_margin = 2;
  c->row_class = kComboTextClass;
  c->list_x0 = c->list_y0 = INT32_MAX;
  // Empty extents: x0 > x1 and y0 > y1 switch off list clipping and background drawing until the
  // first item.
  c->list_x1 = c->list_y1 = INT32_MIN;
  return c;
}

int32_t combo_box_create(int32_t, Instance* box, intptr_t, intptr_t) {
  ComboBox* c = new_combo_record(box, 0);
  if (!c) return 0;
  // row_height comes from the text class's line height; the text is centred with a 1 px drop:
  // height 24 and row 16 give y 5.
  Instance* text = create_instance(kComboTextClass, box, 7, 0, kCreateVisible, 1);
  if (TextField* f = text_field_of(text)) {
    set_text_no_background(f, 1);
    c->row_height = get_line_height(f);
    set_text_field_size(f, c->text_width, c->row_height);
  }
  move_instance(text, 7, (c->height - c->row_height) / 2 + 1);
  build_combo(c, text);
  return 0;
}

intptr_t combo_box_proc(int32_t message, Instance*, Instance* box, intptr_t p, intptr_t n) {
  ComboBox* c = combo_record(box);
  if (!c) return 0;
  switch (message) {
    case COMBO_ADD_ITEM:
      return add_item(c, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n));
    case COMBO_SELECT_INDEX: select_index(c, static_cast<int32_t>(p)); break;
    case COMBO_OPEN:
      if (!is_visible(c->list_panel)) combo_open(c);
      break;
    case COMBO_GET_TEXT: {
      auto* buffer = reinterpret_cast<char16_t*>(p);
      const int32_t capacity = static_cast<int32_t>(n);
      // The copy keeps room for the terminator: capacity 5 and "Orange" give "Oran" and return 4.
      if (!buffer || capacity <= 0) break;  // no room even for the terminator
      const char16_t* text = nullptr;
      int32_t count = 0;
      row_text(c->box_text, &text, &count);
      if (count > capacity - 1) count = capacity - 1;
      for (int32_t i = 0; i < count; ++i) buffer[i] = text[i];
      buffer[count] = 0;
      return count;
    }
    // Only items added afterwards see the new row limit.
    case COMBO_SET_ROWS: c->max_rows = static_cast<int32_t>(p); break;
    case COMBO_SET_WIDTH:
    case MSG_SET_SIZE: resize(c, static_cast<int32_t>(p)); break;
    case COMBO_GET_SELECTION: return c->selected;
    case COMBO_SELECT_TEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(p);
      auto* out = reinterpret_cast<int32_t*>(n);
      int32_t length = 0;
      while (text && text[length]) ++length;
      int32_t found = -1;
      for (int32_t i = 0; i < c->count && found < 0 && text; ++i) {
        const char16_t* item = nullptr;
        int32_t count = 0;
        row_text(combo_row(c, i), &item, &count);
        if (count == length && std::char_traits<char16_t>::compare(item, text, size_t(length)) == 0) found = i;
      }
      if (out) *out = found;
      if (found >= 0) select_index(c, found);
      break;
    }
    case COMBO_CLEAR: clear(c); break;
    case COMBO_SET_TIP:
      if (!c->editable) set_tip(c, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n));
      // The mode lives in unit 0 of the table, which is allocated here when no tip has been set
      // yet.
      break;
    case COMBO_SET_TIP_MODE:
      if (c->editable) break;
      if (!c->tip_table)
        c->tip_table = static_cast<char16_t*>(pool_calloc(stage_pool(), kComboTipTableUnits * 2));
      if (c->tip_table) c->tip_table[0] = static_cast<char16_t>(p);
      break;
    // An ecombox always answers 0 here; get_editable_combo_highlight answers for either kind.
    case COMBO_GET_HIGHLIGHT: return c->editable ? 0 : c->highlighted;
    case COMBO_SET_TEXT:
      if (!c->editable) break;
      set_box_text(c, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n));
      break;
    case MSG_SHOW:
      // Showing repositions the highlight bar for the current highlight; hiding closes an open
      // list with NT_SELECTING.
      box->container->flags &= ~kContainerHidden;
      mark_dirty(box);
      place_highlight(c, c->highlighted);
      break;
    case MSG_HIDE:
      box->container->flags |= kContainerHidden;
      if (is_visible(c->list_panel)) close_list(c);
      break;
    default: break;
  }
  return 0;
}

int32_t get_editable_combo_item_text(Instance* box, int32_t index, char16_t* buffer, int32_t capacity) {
  ComboBox* c = combo_record(box);
  // A null or negative capacity also answers 0, through the count >= capacity test.
  if (!c || !buffer || index < 0 || index >= c->count) return 0;
  const char16_t* text = nullptr;
  int32_t count = 0;
  row_text(combo_row(c, index), &text, &count);
  if (count >= capacity) return 0;
  for (int32_t i = 0; i < count; ++i) buffer[i] = text[i];
  buffer[count] = 0;
  return count;
}

int32_t get_editable_combo_highlight(Instance* box) {
  ComboBox* c = combo_record(box);
  // Unlike COMBO_GET_HIGHLIGHT, this answers the highlight for either kind of box.
  return c ? c->highlighted : 0;
}

Instance* get_editable_combo_edit_box(Instance* box) {
  // A combox answers its plain text row; only an ecombox's answer is an edit box.
  ComboBox* c = combo_record(box);
  return c ? c->box_text : nullptr;
}

}  // namespace kv::ui
