// The grid's input: presses, keys, wheel, double clicks, row selection,
// notifications, row tips, column resizing by the dividers, and the in-cell
// editors with their commit and cancel.
#include <algorithm>
#include <cstdio>
#include <string>

#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/grid/grid_internal.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

using namespace grid_detail;

namespace {

// The divider being dragged: one for all grids.
Instance* dragged_divider() {
  // Reads the program-wide drag state kept in the controls part; with no controls part there is no
  // drag, so the answer is null.
  const ControlsPart* part = controls_part();
  return part ? part->grid.dragged_divider : nullptr;
}
// Without a controls part the call does nothing, so a later read still answers null.
void set_dragged_divider(Instance* divider) {
  if (ControlsPart* part = controls_part()) part->grid.dragged_divider = divider;
}

// The fields are joined as f1/f2/f3 f4:f5 on commit. The first field takes up to four digits and
// the other four fields take up to two.
constexpr int32_t kDateFields = 5;

// The date and time editor's own record (stage pool), in its sprite.
struct DateEditor {
  Instance* sprite;
  // Bits 0 to 4 match field ids 1 to 5. While any bit is set, commit_date refuses to commit and a
  // press refocuses the failed field.
  uint32_t failing;  // bit k: field k + 1 failed its check
  int32_t opening;   // fields are being filled: no checks
};

Stage* stage() { return current_stage(); }

intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// ---------------------------------------------------------------------------
// Geometry under the pointer

int32_t row_under(const GridRecord* g, int32_t x, int32_t y) {
  // The row index is not checked against row_count here, so callers do that check. Example:
  // header_height 20, row_height 18, top_row 5 and y = 60 give (60 - 20) / 18 + 5 = row 7.
  if (!g->rows || x < 0 || x > usable_width(g) || y < g->header_height || y > g->height) return -1;
  return (y - g->header_height) / g->row_height + g->top_row;
}

// Columns are found by adding widths until an edge passes x. Example: widths 50 and 80 with x =
// 100 give edges 50 and then 130 > 100, so column 1. An x past the last edge but within the usable
// width gives the last column.
int32_t column_under(const GridRecord* g, int32_t x) {
  if (x < 0 || x > usable_width(g)) return -1;
  int32_t edge = 0;
  for (int32_t c = 0; c < g->column_count; ++c) {
    edge += g->columns[c].width;
    if (edge > x) return c;
  }
  return g->column_count - 1;
}

// The row shows whole: its bottom stays within the body.
bool fully_visible(const GridRecord* g, int32_t row) {
  // The 64-bit product keeps a large row or height from overflowing. Example: row_height 18, body
  // height 100, top_row 0: row 4 needs 5 * 18 = 90 <= 100 and counts, but row 5 needs 108 and does
  // not.
  return row >= 0 && row < g->row_count && row >= g->top_row &&
         int64_t{row - g->top_row + 1} * g->row_height <= body_height(g);
}

// The check area is a strip at the right of the usable width, two check-mark widths wide, and
// below the header.
bool in_check_area(const GridRecord* g, int32_t x, int32_t y) {
  const int32_t usable = usable_width(g);
  return y >= g->header_height && y <= g->height && x >= 0 && x <= usable &&
         x > usable - 2 * class_width(kGridChecked);
}

// ---------------------------------------------------------------------------
// Selection

int32_t last_selected(const GridRecord* g) {
  // Answers the index of the last selected row, or -1 when no row is selected.
  int32_t found = -1, i = 0;
  for (const GridRow* r = g->rows; r; r = r->next, ++i)
    if (r->selected) found = i;
  return found;
}

// Clears every other row's mark, so an index with no row leaves nothing selected. When the row is
// off screen, the view jumps to the page that holds it: with 10 visible rows, p = 23 gives top_row
// 20. A notification goes out only when the selected index changes, as (new, previous).
void select_row(GridRecord* g, int32_t p) {
  const int32_t previous = last_selected(g);
  GridRow* target = row_at(g, p);
  int32_t i = 0;
  for (GridRow* r = g->rows; r; r = r->next, ++i) r->selected = r == target ? 1 : 0;
  if (target) {
    const int32_t visible = visible_rows(g);
    if (visible <= 0) {
      g->top_row = p;
      bring_into_range(g);
    } else if (p < g->top_row || p >= g->top_row + visible) {
      g->top_row = (p / visible) * visible;
      bring_into_range(g);
    }
  }
  const int32_t now = target ? p : -1;
  if (now != previous) notify(g, NT_SELECTED, now, previous);
  layout(g, Pass::RelayoutTexts);
}

// Works in single-select mode only. It moves from the first selected row that has a successor, so
// with the last row selected nothing happens. When the new index i + 1 reaches visible_rows, the
// view scrolls down one row. Example: 10 visible rows and a move from 9 to 10 adds 1 to top_row.
void select_next(GridRecord* g) {
  if (!g->single_select) return;
  int32_t i = 0;
  GridRow* r = g->rows;
  while (r && !(r->selected && r->next)) r = r->next, ++i;
  if (!r) return;
  r->selected = 0;
  r->next->selected = 1;
  const int32_t visible = visible_rows(g);
  if (i + 1 >= visible && i + 1 - visible < g->row_count) {
    ++g->top_row;
    bring_into_range(g);
  }
  notify(g, NT_SELECTED, i + 1, i);
}

// i trails r by one, so at each step it is the index of `before`, the row that becomes selected.
// The notification is (i, i + 1), and the view scrolls up one row when that row lies above
// top_row.
void select_previous(GridRecord* g) {
  if (!g->single_select) return;
  GridRow* before = nullptr;
  int32_t i = -1;
  for (GridRow* r = g->rows; r; before = r, r = r->next, ++i) {
    if (!r->selected || !before) continue;
    r->selected = 0;
    before->selected = 1;
    if (i < g->top_row) {
      --g->top_row;
      bring_into_range(g);
    }
    notify(g, NT_SELECTED, i, i + 1);
    return;
  }
}

// Works in multi-select mode only. A row that is already selected gives no notification, but the
// grid is laid out again either way.
void add_to_selection(GridRecord* g, int32_t p) {
  if (g->single_select) return;
  GridRow* r = row_at(g, p);
  if (r && !r->selected) {
    r->selected = 1;
    notify(g, NT_SELECTED, p, -1);
  }
  layout(g, Pass::Relayout);
}

// Uses the same NT_SELECTED notification as adding, with the row index and -1.
void deselect_row(GridRecord* g, int32_t p) {
  if (g->single_select) return;
  GridRow* r = row_at(g, p);
  if (r && r->selected) {
    r->selected = 0;
    notify(g, NT_SELECTED, p, -1);
  }
  layout(g, Pass::Relayout);
}

// ---------------------------------------------------------------------------
// Tips

std::u16string cell_copy(const GridRow* row, int32_t column) {
  // The length is bounded by the cell's capacity, so a borrowed buffer that is full without a
  // terminator is still read only up to its capacity.
  const char16_t* t = row->text[column];
  return t ? std::u16string(t, size_t(bounded_length(t, row->capacity[column]))) : std::u16string();
}

// Shows the tip of the row under the pointer and hides it when there is no row or the tip is
// empty. On a bound row that has a check, the check area shows a fixed text placed to the left of
// the pointer instead of the row's tip.
void update_tip(GridRecord* g, int32_t x, int32_t y) {
  Stage* s = stage();
  if (!get_tip_popup() || !is_visible(g->self) || !s) return;
  const int32_t index = row_under(g, x, y);
  GridRow* row = index >= 0 && index < g->row_count ? row_at(g, index) : nullptr;
  if (!row) {
    send_tip(TIP_SHOW, 0);
    return;
  }
  if (g->bound_rows && row->has_check && in_check_area(g, x, y)) {
    send_tip(TIP_SET_TEXT, ptr(u"Unchange"));
    send_tip(TIP_MOVE, s->mouse_x - 35, s->mouse_y + 15);
    send_tip(TIP_SHOW, 1);
    return;
  }
  const int32_t length = bounded_length(row->tip, row->tip_capacity);
  if (length == 0) {
    send_tip(TIP_SHOW, 0);
    return;
  }
  // A bounded copy gives the tip popup a terminated text even when the borrowed tip fills its
  // capacity.
  const std::u16string tip(row->tip, size_t(length));
  send_tip(g->tip_markup ? TIP_SET_MARKUP : TIP_SET_TEXT, ptr(tip.c_str()));
  send_tip(TIP_MOVE, s->mouse_x + 15, s->mouse_y + 15);
  send_tip(TIP_SHOW, 1);
}

// ---------------------------------------------------------------------------
// Editors

DateEditor* date_record(Instance* editor) {
  // The record sits in the container's control_data. The back pointer check makes any other
  // normalSprite answer null.
  if (!editor || !editor->container || !is_control_class(editor, u"normalSprite")) return nullptr;
  auto* d = static_cast<DateEditor*>(editor->container->control_data);
  return d && d->sprite == editor ? d : nullptr;
}

// The editor (a child of the grid) that holds `instance`.
Instance* editor_of(GridRecord* g, Instance* instance) {
  while (instance && get_parent(instance) != g->self) instance = get_parent(instance);
  // Walks up the parents until it reaches a direct child of the grid. A sender outside the grid
  // gives null.
  return instance;
}

// A linear scan over every row and all 16 editor slots; the first match wins. column may be null
// when only the row is wanted.
GridRow* row_of_editor(GridRecord* g, Instance* editor, int32_t* column) {
  if (!editor) return nullptr;
  for (GridRow* r = g->rows; r; r = r->next)
    for (int32_t c = 0; c < kGridMaxColumns; ++c)
      if (r->cell_editor[c] == editor) {
        if (column) *column = c;
        return r;
      }
  return nullptr;
}

// Hides the editor; a text editor also gets its whole text selected.
void close_editor(GridRecord* g, Instance* editor) {
  show_instance(editor, 0);
  if (is_control_class(editor, u"textEdit")) send_message(g->self, editor, TEXTEDIT_SELECT_ALL, 0, 0);
}

// The editor's outcome written into its cell: only a different text, then
// the row is marked modified.
void commit_text(GridRecord* g, Instance* editor, const char16_t* text, int32_t count) {
  // The editor is closed and the focus returned before the row is checked, so it closes even when
  // it belongs to no row. An unchanged text marks nothing modified and triggers no layout.
  int32_t column = 0;
  GridRow* row = row_of_editor(g, editor, &column);
  close_editor(g, editor);
  set_focus(g->self);
  if (!row || !row->text[column]) return;
  if (cell_copy(row, column) == std::u16string(text, size_t(count))) return;
  write_cell(row, column, text, count);
  if (row->modified) *row->modified = 1;
  layout(g, Pass::RelayoutTexts);
}

// Reads at most 256 units; a negative count gives an empty text.
std::u16string field_text(Instance* field) {
  char16_t buffer[kGridDefaultTextUnits] = {};
  const auto n = send_message(field, field, TEXTEDIT_GET_TEXT, ptr(buffer), kGridDefaultTextUnits);
  return std::u16string(buffer, size_t(n > 0 ? n : 0));
}

// An empty text is not all digits, so commit_date writes "0" for an empty field.
bool all_digits(const std::u16string& s) {
  if (s.empty()) return false;
  for (char16_t ch : s)
    if (ch < u'0' || ch > u'9') return false;
  return true;
}

// The leading number of a text, as atoi reads it.
int64_t leading_value(const std::u16string& s) {
  // Skips spaces and tabs, takes one sign and then digits. Digits stop being read once the value
  // reaches 2^40, which keeps it from overflowing. Example: "  -12ab" gives -12.
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9' && v < (int64_t{1} << 40); ++i) v = v * 10 + (s[i] - u'0');
  return negative ? -v : v;
}

// Any field that is empty or not all digits becomes "0". Example: fields "12", "3", "", "9" and
// "5" commit as "12/3/0 9:5".
void commit_date(GridRecord* g, DateEditor* d) {
  if (!is_visible(d->sprite) || d->failing) return;  // a failed field keeps the editor open
  std::u16string text;
  static constexpr const char16_t* kAfter[kDateFields] = {u"/", u"/", u" ", u":", u""};
  for (int32_t k = 0; k < kDateFields; ++k) {
    const std::u16string f = field_text(find_child(d->sprite, k + 1));
    text += all_digits(f) ? f : u"0";
    text += kAfter[k];
  }
  send_tip(TIP_SHOW, 0);
  commit_text(g, d->sprite, text.c_str(), static_cast<int32_t>(text.size()));
}

// Clears the failing bits so that the next opening starts with no failed field.
void cancel_date(GridRecord* g, DateEditor* d) {
  if (!is_visible(d->sprite)) return;
  d->failing = 0;
  send_tip(TIP_SHOW, 0);
  close_editor(g, d->sprite);
  set_focus(g->self);
}

// A number editor given back the cell's text, closed, the focus with the grid.
void reset_number(GridRecord* g, Instance* editor) {
  int32_t column = 0;
  GridRow* row = row_of_editor(g, editor, &column);
  const std::u16string t = row ? cell_copy(row, column) : std::u16string();
  send_message(g->self, editor, NUMEDIT_SET_TEXT, ptr(t.c_str()), 0);
  close_editor(g, editor);
  set_focus(g->self);
}

// A date editor goes to commit_date. Combo and text editors hand over their text; the read is
// capped at 256 units.
void commit(GridRecord* g, Instance* editor) {
  if (!editor || !is_visible(editor)) return;  // closed already (the focus it gave back)
  if (DateEditor* d = date_record(editor)) {
    commit_date(g, d);
    return;
  }
  char16_t buffer[kGridDefaultTextUnits] = {};
  if (is_control_class(editor, u"combox") || is_control_class(editor, u"ecombox")) {
    const auto n = send_message(g->self, editor, COMBO_GET_TEXT, ptr(buffer), kGridDefaultTextUnits);
    commit_text(g, editor, buffer, static_cast<int32_t>(n));
  } else if (is_control_class(editor, u"textEdit")) {
    const auto n = send_message(g->self, editor, TEXTEDIT_GET_TEXT, ptr(buffer), kGridDefaultTextUnits);
    commit_text(g, editor, buffer, static_cast<int32_t>(n));
  } else if (is_control_class(editor, u"numEdit")) {
    // Only a valid number is committed. It is printed with %d (at most 11 characters, which fit in
    // 16) and widened unit by unit. An invalid entry gives back the cell's text instead.
    if (send_message(g->self, editor, NUMEDIT_IS_VALID, 0, 0) == 1) {
      char digits[16];
      const int n = std::snprintf(digits, sizeof digits, "%d",
                                  static_cast<int32_t>(send_message(g->self, editor, NUMEDIT_GET_VALUE, 0, 0)));
      for (int i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(digits[i]);
      commit_text(g, editor, buffer, n);
    } else {
      reset_number(g, editor);
    }
  } else {
    close_editor(g, editor);
    set_focus(g->self);
  }
}

void cancel(GridRecord* g, Instance* editor) {
  if (!editor || !is_visible(editor)) return;
  if (DateEditor* d = date_record(editor)) {
    cancel_date(g, d);
    return;
  }
  reset_number(g, editor);
}

// The sender may be a part inside the editor, so editor_of maps it to the grid's direct child
// first.
intptr_t commit_listener(int32_t, Instance* sender, Instance* grid, intptr_t, intptr_t) {
  if (GridRecord* g = record_of(grid)) commit(g, editor_of(g, sender));
  return 0;
}

intptr_t cancel_listener(int32_t, Instance* sender, Instance* grid, intptr_t, intptr_t) {
  if (GridRecord* g = record_of(grid)) cancel(g, editor_of(g, sender));
  return 0;
}

// Registered for both NT_SELECTED and NT_SELECTING. Only a selection commits; any other
// notification closes a visible editor and leaves the cell unchanged.
intptr_t combo_listener(int32_t notification, Instance* sender, Instance* grid, intptr_t, intptr_t) {
  GridRecord* g = record_of(grid);
  if (!g) return 0;
  Instance* editor = editor_of(g, sender);
  if (notification == NT_SELECTED) {
    commit(g, editor);
  } else if (is_visible(editor)) {  // the list closed without a pick
    close_editor(g, editor);
    set_focus(g->self);
  }
  return 0;
}

// Answers 1 for any unit outside '0' to '9' and 0 for a digit. A digit also hides any tip shown.
int32_t digit_filter(char16_t ch, Instance*) {
  if (ch < u'0' || ch > u'9') return 1;
  send_tip(TIP_SHOW, 0);
  return 0;
}

// A field's check after each change: an upper bound, else moving on to the
// next field once it is full.
void date_field_check(intptr_t value) {
  // Field 1 has no upper bound. Example: "13" in field 2 reaches its limit 13, so the field fails,
  // the message shows near it and its text is selected. "07" in field 3 passes (7 < 32) and, being
  // longer than 1 unit, moves the focus to field 4.
  auto* field = reinterpret_cast<Instance*>(value);
  DateEditor* d = date_record(get_parent(field));
  // open_date sets opening while it fills the fields, so its texts neither fail nor move the
  // focus.
  if (!d || d->opening) return;
  const int32_t id = get_instance_id(field);
  if (id < 1 || id > kDateFields) return;
  static constexpr int32_t kLimit[kDateFields] = {0, 13, 32, 25, 60};
  static constexpr const char16_t* kMessage[kDateFields] = {nullptr, u"Must between 0~12!", u"Must between 1~31!",
                                                            u"Must between 0~24!", u"Must between 0~59!"};
  // A field moves on once it is longer than this many units: 4 digits for field 1, 2 for fields 2
  // to 4. Field 5 (-1) never moves on.
  static constexpr int32_t kFull[kDateFields] = {3, 1, 1, 1, -1};
  const std::u16string text = field_text(field);
  const uint32_t bit = 1u << (id - 1);
  if (kLimit[id - 1] && leading_value(text) >= kLimit[id - 1]) {
    d->failing |= bit;
    send_tip(TIP_SET_TEXT, ptr(kMessage[id - 1]));
    send_tip(TIP_MOVE, instance_screen_x(field) + 20, instance_screen_y(field) + 20);
    send_tip(TIP_SHOW, 1);
    send_message(field, field, TEXTEDIT_SELECT_ALL, 0, 0);
    return;
  }
  d->failing &= ~bit;
  if (kFull[id - 1] >= 0 && static_cast<int32_t>(text.size()) > kFull[id - 1]) {
    if (Instance* next = find_child(d->sprite, id + 1)) {
      set_focus(next);
      send_message(next, next, TEXTEDIT_SELECT_ALL, 0, 0);
    }
  }
}

// On destroy, control_data is cleared before the record is freed, so date_record answers null from
// then on. A press on the visible editor tries to commit it.
int32_t date_event(int32_t event, Instance* sprite, intptr_t, intptr_t) {
  DateEditor* d = date_record(sprite);
  if (!d) return 0;
  if (event == kEventDestroy) {
    sprite->container->control_data = nullptr;
    pool_free(stage_pool(), d);
  } else if (event == kEventPress && is_visible(sprite)) {
    if (GridRecord* g = record_of(get_parent(sprite))) commit_date(g, d);
  }
  return 0;
}

// Splits the cell text into at most five tokens. A '/' stands in past the end so the last token is
// flushed, and any token after the fifth is dropped.
void open_date(GridRecord* g, DateEditor* d, const std::u16string& text) {
  // Tokens at "/", " " and ":", empty ones skipped.
  std::u16string tokens[kDateFields];
  int32_t count = 0;
  std::u16string current;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t ch = i < text.size() ? text[i] : u'/';
    if (ch == u'/' || ch == u' ' || ch == u':') {
      if (!current.empty() && count < kDateFields) tokens[count++] = current;
      current.clear();
    } else {
      current += ch;
    }
  }
  // Every field is refilled with checks off and failed marks cleared. The first field then takes
  // the focus with its text selected.
  d->opening = 1;
  d->failing = 0;
  for (int32_t k = 0; k < kDateFields; ++k) {
    std::u16string shown = tokens[k];
    // A value of 0 shows as "0" when the token held a '0' and as empty otherwise. Example: "0"
    // shows "0" and "ab" shows "".
    if (leading_value(shown) == 0) {
      const bool zero = shown.find(u'0') != std::u16string::npos;
      shown.clear();
      if (zero) shown.push_back(u'0');
    }
    Instance* field = find_child(d->sprite, k + 1);
    send_message(g->self, field, TEXTEDIT_SET_TEXT, ptr(shown.c_str()), 0);
  }
  d->opening = 0;
  show_instance(d->sprite, 1);
  Instance* first = find_child(d->sprite, 1);
  set_focus(first);
  send_message(g->self, first, TEXTEDIT_SELECT_ALL, 0, 0);
}

// Does nothing for a cell without an editor or with its editor already open. Each editor class is
// given the cell's text before it is shown.
void open_editor(GridRecord* g, GridRow* row, int32_t column) {
  Instance* editor = row->cell_editor[column];
  if (!editor || is_visible(editor)) return;
  send_tip(TIP_SHOW, 0);
  const std::u16string t = cell_copy(row, column);
  if (DateEditor* d = date_record(editor)) {
    open_date(g, d, t);
    return;
  }
  if (is_control_class(editor, u"combox") || is_control_class(editor, u"ecombox")) {
    int32_t index = -1;
    // Selects the option that matches the cell text and opens the list; the index this answers
    // goes unused.
    send_message(g->self, editor, COMBO_SELECT_TEXT, ptr(t.c_str()), ptr(&index));
    send_message(g->self, editor, COMBO_OPEN, 0, 0);
    show_instance(editor, 1);
  } else if (is_control_class(editor, u"numEdit")) {
    send_message(g->self, editor, NUMEDIT_SET_TEXT, ptr(t.c_str()), 0);
    show_instance(editor, 1);
  } else if (is_control_class(editor, u"textEdit")) {
    send_message(g->self, editor, TEXTEDIT_SET_TEXT, ptr(t.c_str()), 0);
    show_instance(editor, 1);  // its MSG_SHOW gives its edit box the focus
    send_message(g->self, editor, TEXTEDIT_SELECT_ALL, 0, 0);
  } else {
    show_instance(editor, 1);
  }
}

// An unknown class name gives null. The editor is created as a child of the grid, at 0,0, without
// kCreateVisible.
Instance* new_editor(GridRecord* g, const char16_t* class_name, int32_t id) {
  const int32_t cls = find_control_class(class_name);
  return cls ? create_instance(cls, g->self, 0, 0, 0, id) : nullptr;
}

// The option text is read up to 1023 units and split at '|'; a '\' inside a piece splits off that
// item's tip. Example: "A|B\tip|C" adds A, B with the tip "tip", and C. An empty text or a
// trailing '|' adds an empty item. The first item ends up selected.
Instance* new_combo_editor(GridRecord* g, int32_t id, const char16_t* options) {
  Instance* combo = new_editor(g, u"combox", id);
  if (!combo) return nullptr;
  const std::u16string all(options, size_t(bounded_length(options, kGridOptionUnits)));
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(u'|', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string piece = all.substr(start, end - start);
    const size_t slash = piece.find(u'\\');
    if (slash != std::u16string::npos) {
      const std::u16string tip = piece.substr(slash + 1);
      piece.resize(slash);
      send_message(g->self, combo, COMBO_SET_TIP, ptr(tip.c_str()), -1);
      send_message(g->self, combo, COMBO_SET_TIP_MODE, 1, 0);
    }
    send_message(g->self, combo, COMBO_ADD_ITEM, ptr(piece.c_str()), static_cast<intptr_t>(piece.size()));
    start = end + 1;
  }
  send_message(g->self, combo, COMBO_SELECT_INDEX, 0, 0);
  add_listener(combo, g->self, NT_SELECTED, &combo_listener);
  add_listener(combo, g->self, NT_SELECTING, &combo_listener);
  return combo;
}

// Text, digits and number editors report their outcomes to the grid.
void listen_to_editor(GridRecord* g, Instance* editor, bool escape) {
  add_listener(editor, g->self, NT_SELECTED, &commit_listener);
  send_message(g->self, editor, MSG_ON_ENTER, ptr(reinterpret_cast<void*>(&commit_listener)), 0);
  if (escape) send_message(g->self, editor, MSG_ON_ESCAPE, ptr(reinterpret_cast<void*>(&cancel_listener)), 0);
}

// A sprite without a container is returned as it is, with no record. If the record cannot be
// allocated, the sprite is removed and null returned.
Instance* new_date_editor(GridRecord* g, int32_t id) {
  Instance* sprite = new_editor(g, u"normalSprite", id);
  if (!sprite || !sprite->container) return sprite;
  auto* d = static_cast<DateEditor*>(pool_calloc(stage_pool(), sizeof(DateEditor)));
  if (!d) {
    remove_instance(&sprite);
    return nullptr;
  }
  d->sprite = sprite;
  sprite->container->control_data = d;
  create_instance(kGridDateEditorClass, sprite, 0, 0, kCreateVisible, 0);
  set_event_handler(sprite, kEventPress, &date_event);
  set_event_handler(sprite, kEventDestroy, &date_event);
  struct FieldLayout {
    int32_t x, width, max_length;
  };
  // Each entry is x, width and max length. Fields get ids k + 1, which find_child and
  // date_field_check rely on.
  static constexpr FieldLayout kFields[kDateFields] = {{20, 40, 4}, {70, 30, 2}, {108, 30, 2}, {146, 30, 2}, {184, 30, 2}};
  const int32_t text_edit = find_control_class(u"textEdit");
  for (int32_t k = 0; k < kDateFields; ++k) {
    Instance* field = create_instance(text_edit, sprite, kFields[k].x, 1, kCreateVisible, k + 1);
    if (!field) continue;
    send_message(g->self, field, MSG_SET_SIZE, kFields[k].width, 24);
    // Without its frame the field's text may take its whole width.
    send_message(g->self, text_edit_box(field), MSG_SET_SIZE, kFields[k].width - 6, 0);
    send_message(g->self, field, TEXTEDIT_SET_MAX_LENGTH, kFields[k].max_length, 0);
    send_message(g->self, field, TEXTEDIT_SET_FILTER, ptr(reinterpret_cast<void*>(&digit_filter)), 0);
    send_message(g->self, field, MSG_ON_ENTER, ptr(reinterpret_cast<void*>(&commit_listener)), 0);
    send_message(g->self, field, MSG_ON_ESCAPE, ptr(reinterpret_cast<void*>(&cancel_listener)), 0);
    // The textEdit takes no Escape registration: the date editor listens itself.
    add_listener(text_edit_box(field), g->self, NT_ESCAPE, &cancel_listener);
    // date_field_check receives the field itself as its value after each text change.
    send_message(g->self, field, TEXTEDIT_ON_TEXT_SET, ptr(reinterpret_cast<void*>(&date_field_check)), ptr(field));
    clear_drawing(field);
  }
  show_instance(sprite, 0);
  return sprite;
}

// ---------------------------------------------------------------------------
// Events

// The date editor that a failed check keeps open (a press commits any other).
DateEditor* open_date_editor(GridRecord* g) {
  // Scans every editor slot of every row for a visible date editor.
  for (GridRow* r = g->rows; r; r = r->next)
    for (Instance* editor : r->cell_editor)
      if (DateEditor* d = date_record(editor); d && is_visible(editor)) return d;
  return nullptr;
}

// The keyboard goes back to the first failed field, its text selected, so
// that Escape and Return still reach the open editor.
void refocus_date_editor(DateEditor* d) {
  // Stops at the first failed field, or at field 5 when fields 1 to 4 passed.
  int32_t id = 1;
  while (id < kDateFields && !(d->failing & (1u << (id - 1)))) ++id;
  Instance* field = find_child(d->sprite, id);
  if (!field) return;
  set_focus(field);
  send_message(field, field, TEXTEDIT_SELECT_ALL, 0, 0);
}

// An open date editor takes every press. Otherwise the grid takes the focus, and only a fully
// visible row reacts. The cell is packed as index * 65536 + column and the point as x * 65536 + y.
// A single-image column flips its state byte without touching the selection.
void press(GridRecord* g, int32_t x, int32_t y) {
  if (DateEditor* d = open_date_editor(g)) {
    refocus_date_editor(d);
    return;
  }
  const int32_t index = row_under(g, x, y);
  const int32_t column = column_under(g, x);
  set_focus(g->self);
  if (!fully_visible(g, index)) return;
  Stage* s = stage();
  GridRow* row = row_at(g, index);
  const intptr_t cell = intptr_t{index} * 65536 + column;
  notify(g, s && s->right_button ? NT_CELL_RCLICK : NT_CELL_CLICK, cell, intptr_t{x} * 65536 + y);
  if (column >= 0 && g->columns[column].image_table && g->columns[column].single_image) {
    auto* state = reinterpret_cast<uint8_t*>(row->text[column]);
    if (!state) return;
    *state = *state ? 0 : 1;
    layout(g, Pass::Relayout);
    notify(g, NT_CELL_CHANGED, cell, ptr(row));
    return;
  }
  // In multi-select with Control held, a press adds the row to the selection or, when it is
  // selected already, removes it and ends there.
  if (!g->single_select && is_key_down(kv::host::kKeyControl)) {
    if (row->selected) {
      deselect_row(g, index);
      return;
    }
    add_to_selection(g, index);
  } else {
    select_row(g, index);
  }
  if (!g->bound_rows) return;
  // On a bound row, a press in the check area flips the check, copies it to the caller's keep byte
  // and shows it in the last column by class id. Any other press on an unchecked row opens that
  // cell's editor.
  if (row->has_check && g->column_count > 0 && in_check_area(g, x, y)) {
    row->checked = row->checked ? 0 : 1;
    if (row->keep) *row->keep = static_cast<uint8_t>(row->checked);
    row->data[g->column_count - 1] = row->checked ? kGridChecked : kGridUnchecked;
    layout(g, Pass::Rebuild);
    notify(g, NT_CELL_CHANGED, cell, ptr(row));
  } else if (!row->checked && column >= 0) {
    open_editor(g, row, column);
  }
}

// Page keys scroll by one page without changing the selection; Up and Down move a single
// selection. After any key the tip follows the pointer, given relative to the grid.
void key_down(GridRecord* g, int32_t code) {
  switch (code) {
    case kv::host::kKeyPageUp:
    case kv::host::kKeyPageDown:
      g->top_row += code == kv::host::kKeyPageUp ? -visible_rows(g) : visible_rows(g);
      bring_into_range(g);
      layout(g, Pass::RelayoutTexts);
      break;
    case kv::host::kKeyUp:
      select_previous(g);
      layout(g, Pass::RelayoutTexts);
      break;
    case kv::host::kKeyDown:
      select_next(g);
      layout(g, Pass::RelayoutTexts);
      break;
    default: break;
  }
  if (Stage* s = stage())
    update_tip(g, s->mouse_x - instance_screen_x(g->self), s->mouse_y - instance_screen_y(g->self));
}

// Adds the widths of columns from to to, both included and clamped to the grid; an empty range
// gives 0. Example: widths 50, 80, 60 and 70 give sum_widths(0, 1) = 130.
int32_t sum_widths(const GridRecord* g, int32_t from, int32_t to) {
  int32_t sum = 0;
  for (int32_t c = std::max(from, 0); c <= to && c < g->column_count; ++c) sum += g->columns[c].width;
  return sum;
}

}  // namespace

namespace grid_detail {

int32_t grid_event(int32_t event, Instance* grid, intptr_t x, intptr_t y) {
  GridRecord* g = record_of(grid);
  if (!g) return 0;
  const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
  switch (event) {
    case kEventKeyDown: key_down(g, px); break;
    case kEventTargetPress: press(g, px, py); break;
    case kEventHoverEnd: send_tip(TIP_SHOW, 0); break;
    case kEventHover: update_tip(g, px, py); break;
    case kEventDestroy: destroy_grid(g); break;
    case kEventWheel: {
      // The wheel delta comes as a signed 16-bit value in the high half of x. A negative delta
      // selects the next row and any other delta the previous one.
      const auto delta = static_cast<int16_t>(static_cast<uint32_t>(x) >> 16);
      if (delta < 0)
        select_next(g);
      else
        select_previous(g);
      layout(g, Pass::RelayoutTexts);
      break;
    }
    case kEventDoubleClick: {
      const int32_t index = row_under(g, px, py);
      // A double click on a row reports its pointer and index.
      if (index >= 0 && index < g->row_count) notify(g, NT_PRESSED, ptr(row_at(g, index)), index);
      break;
    }
    default: break;
  }
  return 0;
}

// Divider id kGridDividerId + k sits between columns k and k + 1, so the last column has no
// divider. A left press starts the drag and widens the clip to the grid's full height. Drags and
// the release reach only the dragged divider.
int32_t divider_event(int32_t event, Instance* divider, intptr_t, intptr_t) {
  GridRecord* g = record_of(get_parent(divider));
  Stage* s = stage();
  if (!g || !s) return 0;
  const int32_t k = get_instance_id(divider) - kGridDividerId;
  if (k < 0 || k + 1 >= g->column_count) return 0;
  if (event == kEventTargetPress) {
    if (s->right_button) return 0;
    set_dragged_divider(divider);
    set_container_clip_bounds(divider, -10, 0, 2, g->height);
    mark_dirty(divider);
    return 0;
  }
  if (dragged_divider() != divider) return 0;
  const int32_t x = s->mouse_x - instance_screen_x(g->self);
  const int32_t left = sum_widths(g, 0, k - 1);
  const int32_t rest = sum_widths(g, k + 2, g->column_count - 1);
  GridColumn& col = g->columns[k];
  GridColumn& next = g->columns[k + 1];
  if (event == kEventDragOut) {
    // While dragging, the divider moves only where column k keeps its min_width and column k + 1
    // keeps its min_width beside the columns to its right.
    if (!col.fixed_width && x >= left + col.min_width && x <= g->width - rest - next.min_width) {
      move_instance(divider, x, 0);
      mark_dirty(divider);
    }
  } else if (event == kEventRelease) {
    set_dragged_divider(nullptr);
    set_container_clip_bounds(divider, -10, 0, 20, g->header_height);
    // Example: width 400, widths 100 each, min widths 20, k = 0. Then left = 0 and rest = 200.
    // Releasing at x = 250 passes 400 - 200 - 20 = 180, so column 0 gets 180 and columns 1 to 3
    // fall to 20 each.
    if (!col.fixed_width) {
      if (x < left + col.min_width) {
        col.width = col.min_width;
      } else if (x > g->width - rest - next.min_width) {
        col.width = g->width - rest - left - next.min_width;
        for (int32_t c = k + 1; c < g->column_count; ++c) g->columns[c].width = g->columns[c].min_width;
      } else {
        col.width = x - left;
      }
    }
    // The last pair always fills the grid: the final column takes whatever width is left, even
    // when column k is fixed.
    if (k == g->column_count - 2) next.width = g->width - rest - left - col.width;
    layout(g, Pass::Relayout);
  }
  return 0;
}

intptr_t input_message(GridRecord* g, int32_t message, intptr_t p, intptr_t n, bool* handled) {
  *handled = true;
  const auto index = static_cast<int32_t>(p);
  switch (message) {
    case GRID_MULTI_SELECT:
      g->single_select = 0;
      layout(g, Pass::RelayoutTexts);
      return 0;
    case GRID_SELECT_ROW: select_row(g, index); return 0;
    case GRID_ADD_TO_SELECTION: add_to_selection(g, index); return 0;
    case GRID_SELECT_NEXT:
      select_next(g);
      layout(g, Pass::RelayoutTexts);
      return 0;
    case GRID_SELECT_PREVIOUS:
      select_previous(g);
      layout(g, Pass::RelayoutTexts);
      return 0;
    case GRID_GET_SELECTED_ROW:
      for (GridRow* r = g->rows; r; r = r->next)
        if (r->selected) return ptr(r);
      return 0;
    case GRID_GET_SELECTED_INDEX: {
      int32_t i = 0;
      for (GridRow* r = g->rows; r; r = r->next, ++i)
        if (r->selected) return i;
      return -1;
    }
    // out, when given, needs room for every selected index; a call with null answers the count
    // first.
    case GRID_GET_SELECTION: {
      auto* out = reinterpret_cast<int32_t*>(p);
      int32_t i = 0, count = 0;
      for (GridRow* r = g->rows; r; r = r->next, ++i)
        if (r->selected) {
          if (out) out[count] = i;
          ++count;
        }
      return count;
    }
    // Always notifies (-1, -1), even when nothing was selected.
    case GRID_CLEAR_SELECTION:
      for (GridRow* r = g->rows; r; r = r->next) r->selected = 0;
      notify(g, NT_SELECTED, -1, -1);
      layout(g, Pass::Relayout);
      return 0;
    case GRID_DESELECT_ROW: deselect_row(g, index); return 0;
    case GRID_ROW_OF_EDITOR: return ptr(row_of_editor(g, reinterpret_cast<Instance*>(p), nullptr));
    // Each editor message needs a non-null n; with n zero it answers 0 and creates nothing.
    case GRID_NEW_COMBO_EDITOR:
      return n ? ptr(new_combo_editor(g, index, reinterpret_cast<const char16_t*>(n))) : 0;
    case GRID_NEW_TEXT_EDITOR:
    case GRID_NEW_DIGITS_EDITOR: {
      if (!n) return 0;
      Instance* editor = new_editor(g, u"textEdit", index);
      if (!editor) return 0;
      listen_to_editor(g, editor, false);
      if (message == GRID_NEW_DIGITS_EDITOR)
        send_message(g->self, editor, TEXTEDIT_SET_FILTER, ptr(reinterpret_cast<void*>(&digit_filter)), 0);
      return ptr(editor);
    }
    case GRID_NEW_NUMBER_EDITOR: {
      if (!n) return 0;
      Instance* editor = new_editor(g, u"numEdit", index);
      if (editor) listen_to_editor(g, editor, true);
      return ptr(editor);
    }
    case GRID_GET_INSTANCE_ID: return get_instance_id(reinterpret_cast<Instance*>(p));
    case GRID_NEW_NOTHING: return 0;
    case GRID_NEW_DATE_EDITOR: return n ? ptr(new_date_editor(g, index)) : 0;
    default:
      *handled = false;
      return 0;
  }
}

// Removes only the NT_SELECTED listeners the grid set on the row's editors.
void detach_editors(GridRecord* g, GridRow* row) {
  for (int32_t c = 0; c < kGridMaxColumns; ++c)
    if (row->cell_editor[c]) remove_listener(row->cell_editor[c], g->self, NT_SELECTED);
}

void forget_grid(GridRecord* g) {
  // Clears the program-wide drag only when the dragged divider belongs to this grid.
  if (Instance* d = dragged_divider(); d && get_parent(d) == g->self) set_dragged_divider(nullptr);
}

}  // namespace grid_detail

// The public reader of the divider being dragged; null when none is.
Instance* grid_dragged_divider() { return dragged_divider(); }

}  // namespace kv::ui
