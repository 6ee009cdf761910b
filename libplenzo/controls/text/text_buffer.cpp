/*
 * Keeps an editable UTF-16 text: a growable character array, a table of styles, and a sorted,
 * non-overlapping list of inclusive runs, each giving a stretch a style and a mark (plain,
 * selected, aligned). Inserting and deleting shift the characters and runs together, and
 * mark_range repaints a stretch with the current style. A font with an alias gets a companion
 * style that mark_range uses for units at or above 256. In password mode `chars` holds '*' and the
 * shadow array holds the real text. The caret is the index of the character before the insertion
 * point (-1 at the start), and a selection of -1..-2 means none. text_buffer_init must run before
 * any other call.
 */
#include "libplenzo/controls/text/text_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

namespace {

// The characters array always has one spare unit beyond capacity.
constexpr int32_t kInitialCapacity = 64;
// The largest int32_t, so no length ever reaches it.
constexpr int32_t kNoLimit = 2147483647;
constexpr Rgba kBlack{0, 0, 0, 255};

// ---------------------------------------------------------------------------
// Styles

// Copies the face (cut at 31 units), sets what is given and measures the font.
void fill_style(TextStyle* s, const char16_t* face, int32_t size, int32_t italic, int32_t bold, const Rgba* colour) {
  if (face) {
    int32_t n = 0;
    while (n < kFaceUnits - 1 && face[n]) {
      s->face[n] = face[n];
      ++n;
    }
    s->face[n] = 0;
  }
  if (bold >= 0) s->bold = bold;
  if (italic >= 0) s->italic = italic;
  if (size >= 0) s->size = size;
  s->colour = colour ? *colour : kBlack;
  render_set_font(s->face, s->italic, s->bold);
  render_set_font_size(s->size);
  render_get_font_metrics(&s->ascent, &s->descent);
}

// The appended style is zeroed with no companion. Appending may move the table, so pointers from
// style_at taken before must be fetched again.
int32_t append_style(TextBuffer* b) {
  TextStyle s{};
  s.companion = -1;
  array_append(&b->styles, &s, sizeof s);
  return array_count(&b->styles) - 1;
}

// ---------------------------------------------------------------------------
// The run list

TextRun* new_run(int32_t mark, int32_t first, int32_t last, int32_t style, TextRun* next) {
  // Runs are inclusive: first .. last.
  return new TextRun{mark, first, last, style, next};
}

void free_runs(TextBuffer* b) {
  for (TextRun* r = b->runs; r;) {
    TextRun* next = r->next;
    delete r;
    r = next;
  }
  b->runs = nullptr;
}

bool same_look(const TextRun* a, const TextRun* c) { return a->style == c->style && a->mark == c->mark; }

// Makes a run start at `pos` when `pos` lies inside a run.
void split_at(TextBuffer* b, int32_t pos) {
  for (TextRun* r = b->runs; r; r = r->next) {
    if (r->first >= pos) return;
    if (r->last >= pos) {
      r->next = new_run(r->mark, pos, r->last, r->style, r->next);
      r->last = pos - 1;
      return;
    }
  }
}

// The slot that points at the first run starting at or after `pos`.
TextRun** slot_from(TextBuffer* b, int32_t pos) {
  TextRun** slot = &b->runs;
  while (*slot && (*slot)->first < pos) slot = &(*slot)->next;
  return slot;
}

// Frees the runs of a .. c (cut at both ends first); answers the slot where they were.
TextRun** cut_out(TextBuffer* b, int32_t a, int32_t c) {
  split_at(b, a);
  split_at(b, c + 1);
  TextRun** slot = slot_from(b, a);
  while (*slot && (*slot)->last <= c) {
    TextRun* gone = *slot;
    *slot = gone->next;
    delete gone;
  }
  return slot;
}

// Merges equal neighbours among the runs that touch from .. to.
void merge_between(TextBuffer* b, int32_t from, int32_t to) {
  TextRun* r = b->runs;
  while (r && r->next && r->next->last < from) r = r->next;
  while (r && r->next && r->next->first <= to + 1) {
    TextRun* n = r->next;
    if (same_look(r, n) && n->first == r->last + 1) {
      r->last = n->last;
      r->next = n->next;
      delete n;
    } else {
      r = n;
    }
  }
}

// Exactly a .. c carries (style, mark).
void paint_stretch(TextBuffer* b, int32_t a, int32_t c, int32_t style, int32_t mark) {
  if (a > c) return;
  TextRun** slot = cut_out(b, a, c);
  *slot = new_run(mark, a, c, style, *slot);
  merge_between(b, a, c);
}

// a .. c get the mark, each character keeping its style.
void mark_only(TextBuffer* b, int32_t a, int32_t c, int32_t mark) {
  // Characters without a run get no run here; only existing runs are marked.
  a = std::max(a, 0);
  c = std::min(c, b->length - 1);
  if (a > c) return;
  split_at(b, a);
  split_at(b, c + 1);
  for (TextRun* r = *slot_from(b, a); r && r->last <= c; r = r->next) r->mark = mark;
  merge_between(b, a, c);
}

// Room for `needed` characters (and the spare unit), in steps of 16.
void grow(TextBuffer* b, int32_t needed) {
  if (needed <= b->capacity) return;
  // Rounds up to a multiple of 16: 70 needed gives 80 (and room for 81 units).
  const int32_t capacity = (needed + 15) & ~15;
  auto* chars = static_cast<char16_t*>(std::realloc(b->chars, sizeof(char16_t) * (size_t(capacity) + 1)));
  if (!chars) std::abort();  // the buffer cannot live without its characters
  b->chars = chars;
  b->capacity = capacity;
}

char16_t* shadow_chars(const TextBuffer* b) { return static_cast<char16_t*>(b->shadow.data); }

// The shadow as long as the text.
void fit_shadow(TextBuffer* b) {
  if (b->length > b->shadow.count) {
    array_grow(&b->shadow, b->length - b->shadow.count, sizeof(char16_t));
  } else if (b->length < b->shadow.count) {
    b->shadow.count = b->length;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void text_buffer_init(TextBuffer* b) {
  *b = TextBuffer{};
  // Start -1 and end -2 fail has_selection either way.
  b->sel_start = -1;
  b->sel_end = -2;
  b->caret = -1;
  b->max_length = kNoLimit;
  b->capacity = kInitialCapacity;
  b->chars = static_cast<char16_t*>(std::calloc(size_t(kInitialCapacity) + 1, sizeof(char16_t)));
  if (!b->chars) std::abort();
  array_init(&b->styles, sizeof(TextStyle));
  // Style 0 is the default font; reset_styles keeps only style 0.
  add_style(b, u"Scans", 12, 0, 0, nullptr);
  array_init(&b->shadow, sizeof(char16_t));
}

void text_buffer_free(TextBuffer* b) {
  free_runs(b);
  std::free(b->chars);
  b->chars = nullptr;
  array_free(&b->styles);
  array_free(&b->shadow);
}

int32_t add_style(TextBuffer* b, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                  const Rgba* colour) {
  int32_t index = append_style(b);
  int32_t companion = -1;
  const char16_t* alias = nullptr;
  // With an alias the first new slot becomes the companion filled with the alias font, and the
  // next becomes the main style, which points at it.
  if (find_font_alias(face, &alias)) {
    companion = index;
    fill_style(style_at(b, companion), alias, size, italic, bold, colour);
    index = append_style(b);
    style_at(b, index)->has_companion = 1;
    style_at(b, index)->companion = companion;
  }
  TextStyle* main = style_at(b, index);
  fill_style(main, face ? face : u"", size, italic, bold, colour);
  b->current_style = index;
  if (companion >= 0) {
    TextStyle* other = style_at(b, companion);
    // Both styles share the larger ascent and descent, so a line mixing them keeps one height.
    main->ascent = other->ascent = std::max(main->ascent, other->ascent);
    main->descent = other->descent = std::max(main->descent, other->descent);
  }
  return index;
}

void change_style(TextBuffer* b, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                  const Rgba* colour) {
  TextStyle* s = current_text_style(b);
  if (!s) return;
  const Rgba keep = s->colour;
  // Unlike fill_style, a null colour keeps the style's colour.
  fill_style(s, face, size, italic, bold, colour ? colour : &keep);
  const char16_t* alias = nullptr;
  if (!find_font_alias(s->face, &alias)) {
    // A face without an alias drops the link; the old companion stays in the table unused.
    s->has_companion = 0;
    s->companion = -1;
    return;
  }
  int32_t companion = s->has_companion ? s->companion : -1;
  if (companion < 0) {
    const int32_t self = b->current_style;
    companion = append_style(b);  // may move the table
    s = style_at(b, self);
    s->has_companion = 1;
    s->companion = companion;
  }
  TextStyle* c = style_at(b, companion);
  *c = *s;
  c->has_companion = 0;
  c->companion = -1;
  fill_style(c, alias, -1, -1, -1, &s->colour);
}

void select_style(TextBuffer* b, int32_t index) {
  if (index >= 0 && index < style_count(b)) b->current_style = index;
}

int32_t style_count(const TextBuffer* b) { return array_count(&b->styles); }

TextStyle* style_at(const TextBuffer* b, int32_t index) {
  return static_cast<TextStyle*>(array_at(&b->styles, index, sizeof(TextStyle)));
}

TextStyle* current_text_style(const TextBuffer* b) { return style_at(b, b->current_style); }

// A negative max cuts nothing; the text_buffer_insert room computed from it is then negative and
// nothing is inserted.
void set_max_length(TextBuffer* b, int32_t max) {
  b->max_length = max;
  if (max < 0 || b->length <= max) return;
  // The text is cut: nothing may point past its new end.
  b->length = max;
  if (b->shadow.count > max) b->shadow.count = max;
  TextRun** slot = &b->runs;
  // Runs that start before the new end are clipped to it and all later runs freed: length 10, max
  // 6 turns run 4..9 into 4..5.
  while (*slot && (*slot)->first < max) {
    if ((*slot)->last >= max) (*slot)->last = max - 1;
    slot = &(*slot)->next;
  }
  while (*slot) {
    TextRun* gone = *slot;
    *slot = gone->next;
    delete gone;
  }
  b->caret = std::min(b->caret, max - 1);
  if (b->sel_start >= max) {
    b->sel_start = -1;
    b->sel_end = -2;
  } else if (b->sel_end >= max) {
    b->sel_end = max - 1;
  }
}

int32_t text_buffer_insert(TextBuffer* b, const char16_t* text, int32_t n, int32_t mode) {
  if (mode < kInsertAtStart || mode > kInsertReplace) return 0;
  // Replace empties the text first, so the room is measured against an empty text, and a
  // zero-length replace still clears it.
  if (mode == kInsertReplace) b->length = 0;
  n = std::min(n, b->max_length - b->length);
  if (n < 0 || (n == 0 && mode != kInsertReplace)) return 0;
  if (!text && n > 0) return 0;
  grow(b, b->length + n);
  if (b->password) fit_shadow(b);

  int32_t first = 0;
  // Moves the tail right by n in the characters and the shadow. A run holding `at` grows by n and
  // later runs shift; the inserted stretch is repainted below anyway.
  auto open_gap = [b, n](int32_t at) {
    const size_t tail = size_t(b->length - at);
    std::memmove(b->chars + at + n, b->chars + at, tail * sizeof(char16_t));
    if (b->password) {
      array_grow(&b->shadow, n, sizeof(char16_t));
      std::memmove(shadow_chars(b) + at + n, shadow_chars(b) + at, tail * sizeof(char16_t));
    }
    for (TextRun* r = b->runs; r; r = r->next) {
      if (r->last < at) continue;
      if (r->first > at) r->first += n;
      r->last += n;
    }
  };
  switch (mode) {
    case kInsertAtStart:
      open_gap(0);
      b->caret = n - 1;
      first = 0;
      break;
    case kInsertAtCaret:
      // Inserting after the caret: "abcd" with caret 1 and "XY" gives first 2, "abXYcd" and caret
      // 3.
      first = std::clamp(b->caret + 1, 0, b->length);
      open_gap(first);
      b->caret = first + n - 1;
      break;
    case kInsertAppend:
      first = b->length;
      // Appending needs no gap; only the shadow must be made longer.
      if (b->password) array_grow(&b->shadow, n, sizeof(char16_t));
      b->caret = b->length + n - 1;
      break;
    default:  // replace
      b->caret = n - 1;
      free_runs(b);
      if (b->password) b->shadow.count = 0;
      if (n == 0) return 0;
      if (b->password) array_grow(&b->shadow, n, sizeof(char16_t));
      first = 0;
      break;
  }
  if (b->password) {
    // The real text goes to the shadow and the visible characters are masked.
    std::memcpy(shadow_chars(b) + first, text, size_t(n) * sizeof(char16_t));
    for (int32_t i = 0; i < n; ++i) b->chars[first + i] = u'*';
  } else {
    std::memcpy(b->chars + first, text, size_t(n) * sizeof(char16_t));
  }
  b->length += n;
  // The inserted stretch always takes the current style with a plain mark.
  mark_range(b, first, first + n - 1, kMarkPlain);
  return n;
}

void text_buffer_delete(TextBuffer* b, int32_t a, int32_t c) {
  if (c < a) std::swap(a, c);
  a = std::max(a, 0);
  c = std::min(c, b->length - 1);
  if (a > c) return;
  const int32_t k = c - a + 1;
  // Units after c; deleting 2..4 of 10 removes k = 3 and moves 5.
  const size_t tail = size_t(b->length - c - 1);
  std::memmove(b->chars + a, b->chars + c + 1, tail * sizeof(char16_t));
  // The shadow is moved only when it covers the whole text.
  if (b->password && b->shadow.count >= b->length)
    std::memmove(shadow_chars(b) + a, shadow_chars(b) + c + 1, tail * sizeof(char16_t));
  TextRun** slot = cut_out(b, a, c);
  // Runs after the cut start beyond c, so each shifts left by k.
  for (TextRun* r = *slot; r; r = r->next) {
    r->first -= k;
    r->last -= k;
  }
  b->length -= k;
  if (b->password) fit_shadow(b);
  // Joins the runs on both sides of the seam when they now touch and look alike.
  merge_between(b, a - 1, a);
}

void text_buffer_clear(TextBuffer* b) {
  b->length = 0;
  b->caret = -1;
  b->shadow.count = 0;
  b->sel_start = -1;
  b->sel_end = -2;
  reset_styles(b);
}

void reset_styles(TextBuffer* b) {
  // Drops every style but style 0 and every run.
  if (style_count(b) > 1) b->styles.count = 1;
  b->current_style = 0;
  free_runs(b);
}

int32_t move_caret_index(TextBuffer* b, int32_t n, int32_t mode) {
  // Computed in 64 bits so n cannot overflow; mode 0 sets, 1 moves by n, 2 counts from the last
  // character, and any other mode only clamps. Length 5, mode 2, n = -2 gives 2; the result is
  // kept within -1 .. length - 1.
  int64_t c = b->caret;
  if (mode == 0) c = n;
  else if (mode == 1) c += n;
  else if (mode == 2) c = int64_t{b->length} - 1 + n;
  if (c < 0) c = -1;
  if (c >= b->length) c = b->length - 1;
  b->caret = static_cast<int32_t>(c);
  return b->caret;
}

bool has_selection(const TextBuffer* b) { return b->sel_start >= 0 && b->sel_start <= b->sel_end; }

void set_selection(TextBuffer* b, int32_t a, int32_t c) {
  // The old selection's marks are cleared before the new one is set.
  if (has_selection(b)) mark_only(b, b->sel_start, b->sel_end, kMarkPlain);
  b->sel_start = a;
  b->sel_end = c;
  if (a < 0 && c < 0) return;
  // A reversed pair is swapped, and the end is clipped to the text: length 5 and (7, 2) select
  // 2..4.
  if (c < a) std::swap(b->sel_start, b->sel_end);
  // Never past the text: a start there is no selection, an end there stops at the last character.
  if (b->sel_start >= b->length) {
    b->sel_start = -1;
    b->sel_end = -2;
    return;
  }
  if (b->sel_start < 0) b->sel_start = 0;
  if (b->sel_end >= b->length) b->sel_end = b->length - 1;
  if (b->sel_end >= b->sel_start) mark_only(b, b->sel_start, b->sel_end, kMarkSelected);
}

void clear_selection(TextBuffer* b) {
  if (has_selection(b)) mark_only(b, b->sel_start, b->sel_end, kMarkPlain);
  b->sel_start = -1;
  b->sel_end = -2;
}

void mark_selection(TextBuffer* b) {
  // Unlike set_selection, this also repaints the stretch with the current style.
  if (has_selection(b)) mark_range(b, b->sel_start, std::min(b->sel_end, b->length - 1), kMarkSelected);
}

void mark_aligned(TextBuffer* b, int32_t a, int32_t c) { mark_only(b, a, c, kMarkAligned); }

void restyle_all(TextBuffer* b) {
  // Every character gets the current style and a plain mark; the selection bounds themselves stay.
  if (b->length > 0) mark_range(b, 0, b->length - 1, kMarkPlain);
}

void mark_range(TextBuffer* b, int32_t a, int32_t c, int32_t mark) {
  a = std::max(a, 0);
  c = std::min(c, b->length - 1);
  if (a > c) return;
  const TextStyle* s = current_text_style(b);
  const int32_t style = b->current_style;
  if (!s || !s->has_companion) {
    paint_stretch(b, a, c, style, mark);
    return;
  }
  const int32_t companion = s->companion;
  int32_t start = a;
  while (start <= c) {
    // Splits the stretch into pieces of units below 256 and pieces at or above it, the latter
    // drawn in the companion style. In password mode the masked characters are all below 256.
    const bool wide = b->chars[start] >= 256;
    int32_t end = start;
    while (end + 1 <= c && (b->chars[end + 1] >= 256) == wide) ++end;
    paint_stretch(b, start, end, wide ? companion : style, mark);
    start = end + 1;
  }
}

int32_t copy_selected_chars(const TextBuffer* b, char16_t* out, int32_t max) {
  if (!has_selection(b) || !out || max <= 0) return 0;
  // At most max units, without a terminator.
  const int32_t n = std::min(b->sel_end - b->sel_start + 1, max);
  const char16_t* src = b->password ? shadow_chars(b) : b->chars;
  if (!src) return 0;
  std::memcpy(out, src + b->sel_start, size_t(n) * sizeof(char16_t));
  return n;
}

void get_buffer_text(const TextBuffer* b, const char16_t** out, int32_t* length) {
  if (length) *length = b->length;
  // The text comes without a terminator; `length` gives its size.
  if (out) *out = b->password ? shadow_chars(b) : b->chars;
}

void text_buffer_password_on(TextBuffer* b) {
  if (b->password) return;
  b->shadow.count = 0;
  // The shadow is refilled from the visible text before that is masked.
  array_grow(&b->shadow, b->length, sizeof(char16_t));
  if (b->length > 0) std::memcpy(shadow_chars(b), b->chars, size_t(b->length) * sizeof(char16_t));
  for (int32_t i = 0; i < b->length; ++i) b->chars[i] = u'*';
  b->password = 1;
}

void text_buffer_password_off(TextBuffer* b) {
  if (!b->password) return;
  if (b->length > 0 && shadow_chars(b)) std::memcpy(b->chars, shadow_chars(b), size_t(b->length) * sizeof(char16_t));
  b->shadow.count = 0;
  b->password = 0;
}

TextRun* run_at(const TextBuffer* b, int32_t index) {
  for (TextRun* r = b->runs; r; r = r->next) {
    // Null when the first run reaching index starts after it (a gap) or when no run reaches it.
    if (r->last >= index) return r->first <= index ? r : nullptr;
  }
  return nullptr;
}

}  // namespace kv::ui
