// Editing a text field: storing text by mode with its notifications, the
// caret (position, sprite, blink), focus, caret movement with and without
// Shift, mouse placement and drag selection, deletion and the password
// display.
#include <algorithm>
#include <climits>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/timer/timer.h"

namespace kv::ui {

namespace {

constexpr char16_t kLineFeed = 10;
constexpr int32_t kFirstBlinkMs = 600;
constexpr int32_t kBlinkMs = 500;

// Marks the field's container for redraw after a visible change; a field without a container is
// left alone.
void touch(TextField* f) {
  if (f->container) mark_container_dirty(f->container);
}

// x of the caret standing before glyph k of the line.
int32_t caret_x_before(const TextLine* line, int32_t k) {
  // Before the first glyph the caret sits at x 0, and at or past the end at the line width;
  // otherwise it sits one pixel left of glyph k, never below 0, so a glyph at x 40 gives 39.
  const int32_t n = glyph_count(line);
  if (k <= 0) return 0;
  if (k >= n) return line->width;
  return std::max(glyph_at(line, k)->x - 1, 0);
}

// The first line whose last character is at or after `index` (null when none).
TextLine* line_for_index(TextLayout* L, int32_t index) {
  TextLine* line = L->first_line;
  // Lines are in character order: a line that ends before the index is a safe start.
  if (L->caret_line && L->caret_line->last < index) line = L->caret_line;
  // The kept line replaces the start only when it also ends before the index and lies below the
  // start already chosen, so the scan never moves backwards.
  if (L->kept && L->kept->last < index && (line == L->first_line || L->kept->index > line->index)) line = L->kept;
  while (line && line->last < index) line = line->next;
  return line;
}

bool caret_visible(TextField* f) {
  return f->caret && f->caret->container && !(f->caret->container->flags & kContainerHidden);
}

void set_caret_visible(TextField* f, bool visible) {
  if (!f->caret || !f->caret->container) return;
  Container* c = f->caret->container;
  const bool hidden = c->flags & kContainerHidden;
  // When the caret already has the wanted visibility, nothing changes and no dirty mark is set.
  if (hidden == !visible) return;
  mark_container_dirty(c);
  if (visible)
    c->flags &= ~kContainerHidden;
  else
    c->flags |= kContainerHidden;
}

void blink_tick(void* user_data) {
  auto* f = static_cast<TextField*>(user_data);
  // The timer has fired, so its handle is dropped before a new one may be set.
  f->blink = nullptr;
  // A field that has lost focus hides its caret and adds no new timer, which ends the blinking.
  if (!f->layout.focused) {
    set_caret_visible(f, false);
    return;
  }
  if (caret_visible(f)) {
    set_caret_visible(f, false);
  } else {
    // The sprite is moved before it reappears, so it shows at the current caret place.
    move_caret_sprite(f);
    set_caret_visible(f, true);
  }
  // Each tick adds the next timer at kBlinkMs while a caret sprite exists, so blinking goes on
  // until focus goes or the blink is cancelled.
  if (f->caret) f->blink = add_timer(f, kBlinkMs, &blink_tick);
}

// Caret moves act only on an editable, focused field that has a caret line.
bool needs_caret(TextField* f) { return is_text_editable(f) && f->layout.caret_line; }

// What every caret move ends with.
void finish_move(TextField* f) {
  // Scrolling to the caret is skipped for a wrapping field.
  if (!f->layout.wrap) scroll_to_caret(f);
  move_caret_sprite(f);
  restart_caret_blink(f);
  touch(f);
}

struct CaretState {
  int32_t index;
  TextLine* line;
  int32_t glyph;
  int32_t x;
  int32_t top;
};

// Captures the index and the layout position together, so a Shift move can undo its steps and
// replay them as a change of selection.
CaretState save_caret(TextField* f) {
  const TextLayout& L = f->layout;
  return {f->buffer.caret, L.caret_line, L.caret_glyph, L.caret_x, L.caret_top};
}

void restore_caret(TextField* f, const CaretState& s) {
  TextLayout& L = f->layout;
  f->buffer.caret = s.index;
  L.caret_line = s.line;
  L.caret_glyph = s.glyph;
  L.caret_x = s.x;
  L.caret_top = s.top;
}

void put_caret(TextField* f, TextLine* line, int32_t glyph) {
  TextLayout& L = f->layout;
  L.caret_line = line;
  L.caret_glyph = glyph;
  L.caret_x = caret_x_before(line, glyph + 1);
  L.caret_top = line_top(line);
}

int32_t clamp_caret(const TextBuffer& b, int32_t index) { return std::clamp(index, -1, std::max(b.length - 1, -1)); }

void drop_selection(TextField* f) { clear_selection_marks(f); }

void extend_selection(TextField* f, int32_t delta);

// After the steps of a move: with Shift the caret goes back and the selection
// grows by the distance moved; without, the selection is dropped.
int32_t end_move(TextField* f, int32_t shift, const CaretState& before) {
  // The index the steps reached is answered even with Shift, where the caret is reset first and
  // then moved again by extend_selection.
  const int32_t result = f->buffer.caret;
  if (shift) {
    restore_caret(f, before);
    extend_selection(f, result - before.index);
  } else {
    drop_selection(f);
  }
  finish_move(f);
  return result;
}

// extend_selection: the selection grows or shrinks by delta from the caret.
void extend_selection(TextField* f, int32_t delta) {
  TextBuffer& b = f->buffer;
  if (b.length == 0 || delta == 0) return;
  const int32_t c = b.caret, t = c + delta;
  int32_t start = b.sel_start, end = b.sel_end;
  int32_t caret = c;
  // With no selection yet, the selection spans from the caret to the target; caret 4 and delta -3
  // give target 1, selection 2 .. 4 and caret 1, while delta +2 gives 5 .. 6 and caret 6.
  if (!kv::ui::has_selection(&b)) {
    if (delta < 0) {
      start = t + 1;
      end = c;
      caret = std::max(t, -1);
    } else {
      start = c + 1;
      end = t;
      caret = t;
    }
  } else if (c == b.sel_end) {
    end = t;
    caret = t;
    if (end < start) start = -1, end = -2;
  } else {
    start += delta;
    caret = std::max(start - 1, -1);
    if (start > end) start = -1, end = -2;
  }
  // The caret is held to length - 1, whatever the selection arithmetic gave.
  b.caret = std::min(caret, b.length - 1);
  set_selection(&b, start, end);
  bind_visible_runs(f);
  update_caret(f);
}

// The character before the first glyph that reaches x (line-relative), or the line's last.
int32_t char_at_x(const TextLine* line, int32_t x) {
  const int32_t n = glyph_count(line);
  // x is moved into the line's frame by subtracting line->x; a point at or before glyph g answers
  // the character before that glyph.
  for (int32_t g = 0; g < n; ++g)
    if (glyph_at(line, g)->x >= x - line->x) return glyph_at(line, g)->char_index - 1;
  return line->last;
}

// Finds the line whose vertical span holds y; with next_below_baseline, a y under the baseline
// picks the following line when there is one; null when no line holds y.
TextLine* line_holding(TextLayout* L, int32_t y, bool next_below_baseline) {
  for (TextLine* line = L->first_line; line; line = line->next) {
    if (y >= line_top(line) && y <= line_bottom(line)) {
      if (next_below_baseline && y > line->baseline && line->next) return line->next;
      return line;
    }
  }
  return nullptr;
}

// delete_selection's step 3: the selection goes, the caret follows, lay out.
void remove_selection(TextField* f) {
  TextBuffer& b = f->buffer;
  const int32_t s = b.sel_start, e = b.sel_end;
  // Whether the caret sat at the selection's end must be read before the delete shifts the
  // indices.
  const bool caret_at_end = b.caret == e;
  b.sel_start = -1;
  b.sel_end = -2;
  text_buffer_delete(&b, s, e);
  // A caret at the end lands just before the removed range, where a caret on the start side
  // already is; deleting 3 .. 7 with caret 7 leaves caret 2.
  if (caret_at_end) b.caret = s - 1;
  // The caret is clamped because it may lie beyond the shorter text.
  b.caret = clamp_caret(b, b.caret);
  // Lines are laid out again from the line that holds the new caret.
  layout_lines(f, find_line_of_char(&f->layout, b.caret));
  take_layout_size(f);
  update_caret(f);
  touch(f);
  notify_text(f, NT_TEXT_CHANGED, reinterpret_cast<intptr_t>(text_owner(f)),
              reinterpret_cast<intptr_t>(get_parent(text_owner(f))));
  notify_text(f, NT_DELETED, reinterpret_cast<intptr_t>(text_owner(f)),
              reinterpret_cast<intptr_t>(get_parent(text_owner(f))));
}

// Sends text changed and then the given second notification, both with the owner and its parent as
// parameters.
void notify_changed(TextField* f, int32_t second) {
  Instance* owner = text_owner(f);
  const auto p = reinterpret_cast<intptr_t>(owner), n = reinterpret_cast<intptr_t>(get_parent(owner));
  notify_text(f, NT_TEXT_CHANGED, p, n);
  notify_text(f, second, p, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Text

int32_t set_text(TextField* f, const char16_t* text, int32_t count, int32_t mode) {
  if (!f) return 0;
  // A non-quiet call with text records its mode and shows listeners the text and a pointer to
  // count; a listener may rewrite count, and expand_breaks sets it to INT32_MIN so that the check
  // below stores nothing.
  if (!(mode & kSetTextQuiet) && count != 0) {
    f->last_mode = mode;
    notify_text(f, NT_TEXT_BEFORE_SET, reinterpret_cast<intptr_t>(text), reinterpret_cast<intptr_t>(&count));
  }
  if (count < 0) return 0;
  // The quiet flag is stripped so that mode compares equal to the insertion modes.
  mode &= ~kSetTextQuiet;
  TextLayout& L = f->layout;
  // Start and replace lay out from the first line and append from the last; at-caret keeps the
  // current caret line.
  if (mode == kInsertAtStart || mode == kInsertReplace)
    L.caret_line = L.first_line;
  else if (mode == kInsertAppend)
    L.caret_line = L.last_line;
  TextLine* from = L.caret_line;
  // A read-only field keeps no caret line: lay out from the line of the insertion point.
  if (mode == kInsertAtCaret && !L.editable) {
    from = line_for_index(&L, f->buffer.caret + 1);
    // Past the last glyph (appending): the last line, not the whole text again.
    if (!from) from = L.last_line;
  }
  clear_selection_marks(f);
  const int32_t stored = text_buffer_insert(&f->buffer, text, count, mode);
  layout_lines(f, from);
  take_layout_size(f);
  // A read-only field points its caret line at the last line, which line_for_index can later use
  // as a starting point.
  if (L.editable)
    update_caret(f);
  else
    L.caret_line = L.last_line;
  touch(f);
  notify_changed(f, NT_TEXT_SET);
  return stored;
}

void get_text(TextField* f, const char16_t** text, int32_t* count) { get_buffer_text(&f->buffer, text, count); }

void set_text_max_length(TextField* f, int32_t max) {
  // Only single-line fields take a maximum length; other fields ignore the call.
  if (!f->layout.single_line) return;
  set_max_length(&f->buffer, max);
}

// Handles the before-set notification by storing the text itself in pieces: each tab and each
// CR-tab pair becomes four spaces, a lone CR is dropped, and the original store is then cancelled.
intptr_t expand_breaks(int32_t, Instance* sender, Instance*, intptr_t p, intptr_t n) {
  TextField* f = text_field_of(sender);
  auto* count_out = reinterpret_cast<int32_t*>(n);
  const auto* text = reinterpret_cast<const char16_t*>(p);
  if (!f || !count_out || !text) return 0;
  const int32_t count = *count_out;
  // Only the first piece uses the recorded mode, such as replace or append; each later piece is
  // inserted at the caret.
  const int32_t first_mode = f->last_mode & ~kSetTextQuiet;
  bool first = true;
  auto store = [&](const char16_t* s, int32_t k) {
    // kSetTextQuiet keeps these inner calls from raising the before-set notification again, which
    // would re-enter this handler.
    set_text(f, s, k, (first ? first_mode : kInsertAtCaret) | kSetTextQuiet);
    first = false;
  };
  static constexpr char16_t kSpaces[] = u"    ";
  int32_t piece = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (text[i] == u'\r') {
      store(text + piece, i - piece);
      if (i + 1 < count && text[i + 1] == u'\t') {
        store(kSpaces, 4);
        ++i;
      }
      piece = i + 1;
    } else if (text[i] == u'\t') {
      store(text + piece, i - piece);
      store(kSpaces, 4);
      piece = i + 1;
    }
  }
  // The tail after the last break is stored even when empty, so a text without breaks goes in one
  // call with the first mode.
  store(text + piece, std::max(count - piece, 0));
  *count_out = INT32_MIN;  // the call that raised this stores nothing more
  return 0;
}

// ---------------------------------------------------------------------------
// Selection

int32_t has_selection(TextField* f) { return f->buffer.sel_start <= f->buffer.sel_end ? 1 : 0; }

int32_t has_valid_selection(TextField* f) {
  const TextBuffer& b = f->buffer;
  // Unlike has_selection, this also requires both ends to be non-negative.
  return b.sel_start >= 0 && b.sel_end >= 0 && b.sel_start <= b.sel_end ? 1 : 0;
}

int32_t selection_length(TextField* f) {
  const TextBuffer& b = f->buffer;
  // The range is inclusive, so 2 .. 5 gives 4.
  return b.sel_start <= b.sel_end ? b.sel_end - b.sel_start + 1 : 0;
}

int32_t copy_selection_text(TextField* f, char16_t* out, int32_t max) {
  return copy_selected_chars(&f->buffer, out, max);
}

void clear_selection_marks(TextField* f) {
  // Without a selection nothing is cleared or redrawn.
  if (!kv::ui::has_selection(&f->buffer)) return;
  clear_selection(&f->buffer);
  bind_visible_runs(f);
  touch(f);
}

void select_between_points(TextField* f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TextBuffer& b = f->buffer;
  TextLayout& L = f->layout;
  if (b.length == 0 || !L.first_line) return;
  // The points are field-relative; adding the scroll puts them in layout coordinates.
  x0 += L.x_scroll;
  x1 += L.x_scroll;
  y0 += L.y_scroll;
  y1 += L.y_scroll;
  // The y span is clamped to the lines, so a drag above or below the text still selects from the
  // first line or up to the last.
  y0 = std::max(y0, line_top(L.first_line));
  y1 = std::min(y1, line_bottom(L.last_line));
  TextLine* start_line = line_holding(&L, y0, true);
  // A start point in no line falls back to the first line; an end point in no line ends at the
  // last character.
  if (!start_line) start_line = L.first_line;
  int32_t start = char_at_x(start_line, x0);
  TextLine* end_line = line_holding(&L, y1, false);
  int32_t end = end_line ? char_at_x(end_line, x1) : b.length - 1;
  // char_at_x may answer -1 before the first glyph; that is raised to 0 here.
  start = std::max(start, 0);
  end = std::max(end, 0);
  // Either end past the text clears the selection instead of selecting part of it.
  if (start >= b.length || end >= b.length) {
    set_selection(&b, -1, -2);
  } else {
    set_selection(&b, start, end);
    // A drag that ends left of its start, or on the same character but further left, puts the
    // caret before the end; otherwise the caret goes after it.
    const bool backwards = end < start || (end == start && x1 < x0);
    b.caret = clamp_caret(b, backwards ? end - 1 : end);
  }
  bind_visible_runs(f);
  if (L.editable) update_caret(f);
  touch(f);
}

void select_all_text(TextField* f) {
  TextBuffer& b = f->buffer;
  // An empty text keeps its state; otherwise the caret goes after the last character.
  if (b.length == 0) return;
  set_selection(&b, 0, b.length - 1);
  b.caret = b.length - 1;
  bind_visible_runs(f);
  if (f->layout.editable) update_caret(f);
  touch(f);
}

// ---------------------------------------------------------------------------
// Caret and focus

int32_t is_text_editable(TextField* f) { return f && f->layout.editable && f->layout.focused ? 1 : 0; }

void update_caret(TextField* f) {
  TextLayout& L = f->layout;
  if (!L.editable) return;
  TextBuffer& b = f->buffer;
  // An empty layout gets an empty line, so the caret has somewhere to stand before the first
  // character.
  if (!L.first_line) {
    TextLine* line = add_empty_line(f);
    L.caret_line = line;
    L.caret_glyph = -1;
    L.caret_x = 0;
    L.caret_top = line_top(line);
    move_caret_sprite(f);
    restart_caret_blink(f);
    return;
  }
  TextLine* line = line_for_index(&L, b.caret);
  if (line) {
    // A caret index below the line's first character puts the caret before the first glyph.
    if (b.caret < line->first) {
      put_caret(f, line, -1);
    } else {
      // The glyph index comes from the character offset and is capped by the glyph count; with
      // line first 10 and caret 12, g is 3 and the caret stands after glyph 2.
      const int32_t g = std::min(b.caret - line->first + 1, glyph_count(line));
      put_caret(f, line, g - 1);
    }
  } else {
    // When no line ends at or after the caret, the caret goes to the start of the last line.
    put_caret(f, L.last_line, -1);
  }
  if (!L.wrap) scroll_to_caret(f);
  move_caret_sprite(f);
  restart_caret_blink(f);
}

void move_caret_sprite(TextField* f) {
  Instance* caret = f->caret;
  const TextLayout& L = f->layout;
  if (!caret) return;
  // The sprite's vertical scale is the line height in 16.16 fixed point, so the caret is one line
  // tall.
  caret->matrix.sy = get_line_height(f) * 0x10000;
  const int32_t line_x = L.caret_line ? L.caret_line->x : 0;
  // The position is the line's x plus the caret x, less the scroll offsets.
  move_instance(caret, line_x + L.caret_x - L.x_scroll, L.caret_top - L.y_scroll);
  mark_dirty(caret);
}

void restart_caret_blink(TextField* f) {
  if (!f->layout.focused || !f->caret) return;
  // The caret shows at once only while the field's container is visible; the first toggle comes
  // after kFirstBlinkMs.
  if (f->container && !(f->container->flags & kContainerHidden)) set_caret_visible(f, true);
  // Any earlier timer is cancelled, so only one blink chain runs.
  cancel_caret_blink(f);
  f->blink = add_timer(f, kFirstBlinkMs, &blink_tick);
}

void cancel_caret_blink(TextField* f) {
  if (f->blink) cancel_timer(f->blink);
  f->blink = nullptr;
}

void text_focus_gained(TextField* f) {
  // A read-only field never takes focus, so it shows no caret and sends no focus notification.
  if (!f->layout.editable) return;
  f->layout.focused = 1;
  set_caret_visible(f, true);
  focus_container(f->container);
  restart_caret_blink(f);
  notify_text(f, NT_FOCUS, 1, 0);
}

void text_focus_lost(TextField* f) {
  if (!f->layout.editable) return;
  f->layout.focused = 0;
  cancel_caret_blink(f);
  set_caret_visible(f, false);
  notify_text(f, NT_FOCUS, 0, 0);
}

void hide_caret(TextField* f) {
  // Drops focus without notifying, unlike text_focus_lost, and also acts on read-only fields.
  cancel_caret_blink(f);
  f->layout.focused = 0;
  set_caret_visible(f, false);
}

void place_caret_at(TextField* f, int32_t x, int32_t y) {
  // The selection goes even when the field is not editable and no caret is placed.
  clear_selection_marks(f);
  if (!is_text_editable(f)) return;
  TextLayout& L = f->layout;
  TextBuffer& b = f->buffer;
  y += L.y_scroll;
  TextLine* line = nullptr;
  if (!L.first_line) {
    line = add_empty_line(f);
  } else if (L.first_visible) {
    for (TextLine* l = L.first_visible;; l = l->next) {
      if (y >= line_top(l) && y <= line_bottom(l)) {
        line = l;
        break;
      }
      if (l == L.last_visible || !l->next) break;
    }
    if (!line) line = L.last_visible;
  }
  // With no visible lines, the last line is used.
  if (!line) line = L.last_line;
  const int32_t n = glyph_count(line);
  if (n == 0) {
    b.caret = clamp_caret(b, line->first - 1);
    put_caret(f, line, -1);
  } else {
    int32_t k = 0;
    while (k < n && glyph_at(line, k)->x <= x + L.x_scroll - line->x) ++k;
    // When the point is past every glyph, the caret goes after the last one.
    if (k == n) {
      b.caret = glyph_at(line, n - 1)->char_index;
      put_caret(f, line, n - 1);
    } else {
      b.caret = glyph_at(line, k)->char_index - 1;
      put_caret(f, line, k - 1);
    }
    b.caret = clamp_caret(b, b.caret);
  }
  move_caret_sprite(f);
  restart_caret_blink(f);
  touch(f);
}

int32_t caret_left(TextField* f, int32_t n, int32_t shift) {
  if (!needs_caret(f)) return -1;
  TextBuffer& b = f->buffer;
  TextLayout& L = f->layout;
  // Without Shift a selection collapses: a caret already before it stays put and only the
  // selection goes, while a caret at its end jumps over its whole length, so selection 3 .. 6 with
  // caret 6 takes 4 steps to caret 2.
  if (!shift && has_valid_selection(f)) {
    if (b.caret == b.sel_start - 1) {
      drop_selection(f);
      finish_move(f);
      return b.caret;
    }
    if (b.caret == b.sel_end) n = b.sel_end - b.sel_start + 1;
  }
  const CaretState before = save_caret(f);
  for (int32_t k = 0; k < n; ++k) {
    // The move fails at the very start; with Shift, the saved position is restored first.
    if (b.caret < 0) {
      if (shift) restore_caret(f, before);
      return -1;
    }
    // Before a line's first glyph the caret steps into the previous line: after its last glyph
    // when the character stepped over is a line feed, otherwise after the glyph before that (at
    // least -1).
    if (L.caret_glyph < 0) {
      TextLine* prev = L.caret_line->prev;
      if (!prev) return -1;
      const int32_t count = glyph_count(prev);
      put_caret(f, prev, b.chars[b.caret] == kLineFeed ? count - 1 : std::max(count - 2, -1));
    } else {
      put_caret(f, L.caret_line, L.caret_glyph - 1);
    }
    --b.caret;
  }
  return end_move(f, shift, before);
}

int32_t caret_right(TextField* f, int32_t n, int32_t shift) {
  if (!needs_caret(f)) return -1;
  TextBuffer& b = f->buffer;
  TextLayout& L = f->layout;
  if (!shift && has_valid_selection(f)) {
    // Without Shift, a caret at the selection's end stays and only the selection goes, while a
    // caret before its start jumps over the whole selection.
    if (b.caret == b.sel_end) {
      drop_selection(f);
      finish_move(f);
      return b.caret;
    }
    if (b.caret == b.sel_start - 1) n = b.sel_end - b.sel_start + 1;
  }
  const CaretState before = save_caret(f);
  for (int32_t k = 0; k < n; ++k) {
    // The caret cannot pass the last character.
    if (b.caret >= b.length - 1) {
      if (shift) restore_caret(f, before);
      return -1;
    }
    ++b.caret;
    if (L.caret_glyph + 1 < glyph_count(L.caret_line)) {
      put_caret(f, L.caret_line, L.caret_glyph + 1);
    } else if (TextLine* next = L.caret_line->next) {
      // When crossing into the next line, a line feed puts the caret before that line's first
      // glyph; any other character puts it after that glyph.
      put_caret(f, next, b.chars[b.caret] == kLineFeed ? -1 : 0);
    } else {
      // On the last line, past its glyphs, the caret stays after the last glyph.
      put_caret(f, L.caret_line, glyph_count(L.caret_line) - 1);
    }
  }
  return end_move(f, shift, before);
}

namespace {

void move_caret_to_line(TextField* f, TextLine* target) {
  TextLayout& L = f->layout;
  TextBuffer& b = f->buffer;
  const int32_t n = glyph_count(target);
  // If either line is empty, the caret goes to the start of the target line.
  if (glyph_count(L.caret_line) == 0 || n == 0) {
    b.caret = target->first - 1;
    put_caret(f, target, -1);
  } else if (L.caret_x < target->width) {
    int32_t k = 0;
    while (k < n && glyph_at(target, k)->x <= L.caret_x) ++k;
    if (k == n) {
      b.caret = target->last;
      put_caret(f, target, n - 1);
    } else {
      b.caret = glyph_at(target, k)->char_index - 1;
      put_caret(f, target, k - 1);
    }
  } else {
    b.caret = target->last;
    put_caret(f, target, n - 1);
  }
  b.caret = clamp_caret(b, b.caret);
}

void caret_vertical(TextField* f, bool down, int32_t shift) {
  // Up and down need a multi-line field and a neighbouring line; otherwise nothing changes.
  if (!needs_caret(f) || f->layout.single_line) return;
  TextLine* target = down ? f->layout.caret_line->next : f->layout.caret_line->prev;
  if (!target) return;
  const CaretState before = save_caret(f);
  move_caret_to_line(f, target);
  if (shift) {
    // This is the same Shift handling as end_move; the delta is taken before the caret is
    // restored.
    const int32_t delta = f->buffer.caret - before.index;
    restore_caret(f, before);
    extend_selection(f, delta);
  } else {
    drop_selection(f);
  }
  finish_move(f);
}

}  // namespace

void caret_up(TextField* f, int32_t shift) { caret_vertical(f, false, shift); }
void caret_down(TextField* f, int32_t shift) { caret_vertical(f, true, shift); }

void caret_to_end(TextField* f, int32_t shift) {
  if (!needs_caret(f)) return;
  TextLayout& L = f->layout;
  TextBuffer& b = f->buffer;
  TextLine* line = L.caret_line;
  if (glyph_count(line) == 0) return;
  const int32_t d = line->last - b.caret;
  if (!shift) {
    drop_selection(f);
    b.caret += d;
    put_caret(f, line, glyph_count(line) - 1);
  } else if (!kv::ui::has_selection(&b)) {
    extend_selection(f, d);
  } else if (b.sel_end <= line->last) {
    set_selection(&b, b.sel_start, line->last);
    b.caret = line->last;
    bind_visible_runs(f);
    update_caret(f);
  } else {
    set_selection(&b, line->last + 1, b.sel_end);
    b.caret = line->last;
    bind_visible_runs(f);
    update_caret(f);
  }
  finish_move(f);
}

void caret_to_start(TextField* f, int32_t shift) {
  if (!needs_caret(f)) return;
  TextLayout& L = f->layout;
  TextBuffer& b = f->buffer;
  TextLine* line = L.caret_line;
  if (glyph_count(line) == 0) return;
  const int32_t first = line->first;
  const int32_t d = first - b.caret - 1;
  if (!shift) {
    drop_selection(f);
    b.caret += d;
    put_caret(f, line, -1);
  } else if (!kv::ui::has_selection(&b)) {
    extend_selection(f, d);
  } else {
    // A selection that starts after the line start is re-anchored at its other end and stretched
    // back to first; one that already starts at or before first is cut to end at first - 1.
    if (b.sel_start > first) {
      const int32_t anchor = b.caret == b.sel_end ? b.sel_start - 1 : b.sel_end;
      set_selection(&b, first, anchor);
    } else {
      set_selection(&b, b.sel_start, first - 1);
    }
    b.caret = clamp_caret(b, first - 1);
    bind_visible_runs(f);
    update_caret(f);
  }
  finish_move(f);
}

void move_caret(TextField* f, int32_t n, int32_t mode) {
  move_caret_index(&f->buffer, n, mode);
  // A read-only field only has its index moved; its layout caret is not updated.
  if (f->layout.editable) update_caret(f);
}

// ---------------------------------------------------------------------------
// Deletion and password

int32_t delete_selection(TextField* f) {
  TextBuffer& b = f->buffer;
  // Answers 1 when the field is read-only or there is nothing to delete; a listener that sets
  // value to -1 vetoes the delete and 0 is answered; otherwise the answer is value + 1.
  if (!f->layout.editable || b.length == 0 || (b.sel_start < 0 && b.sel_end < 0)) return 1;
  int32_t value = 0;
  notify_text(f, NT_BEFORE_DELETE, reinterpret_cast<intptr_t>(text_owner(f)), reinterpret_cast<intptr_t>(&value));
  if (value == -1) return 0;
  // Only a selection with a non-negative start is removed.
  if (b.sel_start >= 0 && b.sel_start <= b.sel_end) remove_selection(f);
  return value + 1;
}

void delete_backward(TextField* f) {
  TextBuffer& b = f->buffer;
  if (!f->layout.editable || b.length == 0) return;
  int32_t value = 0;
  notify_text(f, NT_BEFORE_DELETE, reinterpret_cast<intptr_t>(text_owner(f)), reinterpret_cast<intptr_t>(&value));
  if (value == -1) return;
  // A selection is removed as a whole instead of one character.
  if (has_valid_selection(f)) {
    remove_selection(f);
    return;
  }
  // A caret before the first character has nothing behind it to delete.
  if (b.caret < 0) return;
  // The character before the caret has the caret's own index, so it is removed and the caret moves
  // back by one.
  text_buffer_delete(&b, b.caret, b.caret);
  --b.caret;
  layout_lines(f, nullptr);
  take_layout_size(f);
  update_caret(f);
  touch(f);
  notify_changed(f, NT_DELETED);
}

void set_password_on(TextField* f) {
  // A buffer already in password mode is left as it is.
  if (f->buffer.password) return;
  text_buffer_password_on(&f->buffer);
  // The autosize state is read before set_autosize, so the relayout runs when autosize was on
  // before or is off now.
  const bool was_autosize = f->layout.autosize;
  set_autosize(f);
  if (was_autosize || f->layout.autosize == 0) relayout_text(f);  // the stars are measured again
  mark_selection(&f->buffer);
}

}  // namespace kv::ui
