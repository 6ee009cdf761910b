// Line layout of a text field: breaking the runs into lines (line feeds,
// wrapping at the field width, word breaks), the visible lines with their
// alignment and visible glyphs, run bindings, character alignment, and
// scrolling.
#include <algorithm>

#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

namespace {

constexpr char16_t kLineFeed = 10;

TextLine* new_line(TextLayout* L, int32_t first) {
  auto* line = new TextLine{};
  array_init(&line->glyphs, sizeof(TextGlyph));
  line->first = first;
  line->last = first - 1;
  line->vis_first = -1;
  line->vis_last = -2;
  line->prev = L->last_line;
  if (L->last_line)
    L->last_line->next = line;
  else
    L->first_line = line;
  L->last_line = line;
  line->index = L->line_count++;
  line->widest_so_far = line->prev ? line->prev->widest_so_far : -1;
  return line;
}

void free_line(TextLine* line) {
  array_free(&line->glyphs);
  delete line;
}

// Frees `from` and every line after it; links into them are dropped.
void cut_lines(TextLayout* L, TextLine* from) {
  if (!from) return;
  const int32_t index = from->index;
  auto gone = [index](TextLine* p) { return p && p->index >= index; };
  if (gone(L->first_visible)) L->first_visible = nullptr;
  if (gone(L->last_visible)) L->last_visible = nullptr;
  if (gone(L->caret_line)) L->caret_line = nullptr;
  if (gone(L->kept)) L->kept = nullptr;
  TextLine* prev = from->prev;
  for (TextLine* line = from; line;) {
    TextLine* next = line->next;
    free_line(line);
    line = next;
  }
  if (prev)
    prev->next = nullptr;
  else
    L->first_line = nullptr;
  L->last_line = prev;
  L->line_count = prev ? prev->index + 1 : 0;
  if (!L->first_visible) L->last_visible = nullptr;
}

TextRun* last_run(const TextBuffer* b) {
  TextRun* r = b->runs;
  while (r && r->next) r = r->next;
  return r;
}

struct RunMetrics {
  int32_t ascent, descent;
};

// Selects the run's font and answers its metrics (the descent with the spacing).
RunMetrics enter_font(const TextField* f, const TextRun* run) {
  const TextStyle* s = style_at(&f->buffer, run->style);
  if (!s) return {0, f->layout.line_spacing};
  select_style_font(s);
  return {s->ascent, s->descent + f->layout.line_spacing};
}

void truncate_glyphs(TextLine* line, int32_t count) {
  if (count < line->glyphs.count) line->glyphs.count = count;
}

int32_t reference_width(const TextLayout* L) { return L->wrap ? L->width : L->max_line_width; }

int32_t line_x_offset(const TextLayout* L, const TextLine* line) {
  const int32_t ref = reference_width(L);
  switch (L->align) {
    case kAlignRight: return L->x_margin + ref - line->width;
    case kAlignCentre: return L->x_margin + (ref - line->width) / 2;
    default: return L->x_margin;
  }
}

void visible_glyphs(const TextLayout* L, TextLine* line) {
  const int32_t n = glyph_count(line);
  int32_t k = 0;
  while (k < n && glyph_at(line, k)->x + line->x < L->x_scroll) ++k;
  if (k == n) {
    line->vis_first = -1;
    line->vis_last = -2;
    return;
  }
  line->vis_first = k > 1 ? k - 1 : 0;
  int32_t e = line->vis_first;
  while (e < n && glyph_at(line, e)->x + line->x < L->x_scroll + L->width) ++e;
  line->vis_last = e - 1;
}

bool has_visible_glyphs(const TextLine* line) { return line->vis_first >= 0 && line->vis_last >= line->vis_first; }

void bind_line(const TextBuffer* b, TextLine* line) {
  if (has_visible_glyphs(line)) {
    line->run_first = run_at(b, glyph_at(line, line->vis_first)->char_index);
    line->run_last = run_at(b, glyph_at(line, line->vis_last)->char_index);
  } else {
    line->run_first = line->run_last = run_at(b, line->first);
  }
}

void apply_char_alignment(TextField* f) {
  TextLayout* L = &f->layout;
  int32_t widest = -1;
  for (TextLine* line = L->first_line; line; line = line->next) {
    line->width -= line->shift;  // lines laid out before keep their old shift
    line->shift = 0;
    const int32_t n = glyph_count(line);
    for (int32_t g = 0; g < n; ++g) {
      const TextGlyph* glyph = glyph_at(line, g);
      if (f->buffer.chars[glyph->char_index] != L->column_char) continue;
      mark_aligned(&f->buffer, glyph->char_index, line->last);
      line->shift = L->column_x - glyph->x;
      line->width += line->shift;
      break;
    }
    widest = std::max(widest, line->width);
    line->widest_so_far = widest;
  }
  L->max_line_width = widest;
  L->text_width = widest;
}

void scroll_one_line(TextField* f, int32_t dir) {
  TextLayout* L = &f->layout;
  if (!L->first_visible || !L->last_visible) return;
  const int32_t bottom_limit_base = L->height;
  if (dir == 0) {
    if (!L->first_visible->prev) return;
    L->first_visible = L->first_visible->prev;
    L->y_scroll = line_top(L->first_visible);
    while (L->last_visible != L->first_visible && line_bottom(L->last_visible) > L->y_scroll + bottom_limit_base)
      L->last_visible = L->last_visible->prev;
  } else {
    if (!L->last_visible->next) return;
    L->first_visible = L->first_visible->next;
    L->y_scroll = line_top(L->first_visible);
    if (L->last_visible->index < L->first_visible->index) L->last_visible = L->first_visible;
    while (L->last_visible->next && line_bottom(L->last_visible->next) <= L->y_scroll + bottom_limit_base) {
      L->last_visible = L->last_visible->next;
      L->last_visible->x = line_x_offset(L, L->last_visible);
      visible_glyphs(L, L->last_visible);
      if (!has_visible_glyphs(L->last_visible)) break;
    }
  }
  place_visible_lines(f);
  bind_visible_runs(f);
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t line_top(const TextLine* line) { return line->baseline - line->ascent; }
int32_t line_bottom(const TextLine* line) { return line->baseline + line->descent; }

TextGlyph* glyph_at(const TextLine* line, int32_t index) {
  return static_cast<TextGlyph*>(array_at(&line->glyphs, index, sizeof(TextGlyph)));
}

int32_t glyph_count(const TextLine* line) { return line->glyphs.count; }

void select_style_font(const TextStyle* s) {
  render_set_font(s->face, s->italic, s->bold);
  render_set_font_size(s->size);
}

void free_all_lines(TextLayout* L) {
  cut_lines(L, L->first_line);
  L->first_visible = L->last_visible = nullptr;
  L->caret_line = nullptr;
}

void layout_lines(TextField* f, TextLine* from) {
  TextLayout* L = &f->layout;
  TextBuffer* b = &f->buffer;
  if (!b->runs || b->length <= 0) {
    free_all_lines(L);
    return;
  }
  int32_t start = 0;
  int32_t y = L->line_spacing + L->y_margin;
  TextLine* anchor = nullptr;  // the last line kept
  if (from && from != L->first_line && from->prev) {
    anchor = from->prev;
    start = std::clamp(from->first, 0, b->length);
    y = line_top(from);
  } else {
    from = L->first_line;
  }
  cut_lines(L, from);
  L->kept = anchor;
  L->max_line_width = anchor ? anchor->widest_so_far : -1;

  const char16_t* chars = b->chars;
  const int32_t length = b->length;
  TextRun* run = start < length ? run_at(b, start) : nullptr;
  if (!run) run = last_run(b);
  RunMetrics m = enter_font(f, run);
  int32_t i = start;
  TextLine* line = new_line(L, start);
  line->ascent = m.ascent;
  line->descent = m.descent;
  line->baseline = y + line->ascent;
  int32_t pen = 0;
  int32_t break_glyphs = -1, break_index = -1;
  RunMetrics saved{line->ascent, line->descent};

  auto finish_line = [&] {
    L->max_line_width = std::max(L->max_line_width, line->width);
    line->widest_so_far = std::max(line->prev ? line->prev->widest_so_far : -1, line->width);
  };
  // Ends the current line and starts the next one at `at` with the run's metrics.
  auto next_line = [&](int32_t at) {
    y += line->ascent + line->descent;
    finish_line();
    line = new_line(L, at);
    line->ascent = m.ascent;
    line->descent = m.descent;
    line->baseline = y + line->ascent;
    pen = 0;
    break_glyphs = break_index = -1;  // a break point never carries into another line
  };
  auto roll_back = [&] {
    line->ascent = saved.ascent;
    line->descent = saved.descent;
    line->baseline = y + line->ascent;
  };

  bool entering = start < length && i == run->first && line->first < run->first;
  for (;;) {
    if (i > run->last) {
      if (!run->next) break;
      run = run->next;
      i = run->first;
      m = enter_font(f, run);
      entering = true;
    }
    if (entering) {
      entering = false;
      saved = {line->ascent, line->descent};
      if (glyph_count(line) == 0) {
        line->ascent = m.ascent;
        line->descent = m.descent;
      } else {
        line->ascent = std::max(line->ascent, m.ascent);
        line->descent = std::max(line->descent, m.descent);
      }
      line->baseline = y + line->ascent;
    }
    if (i >= length) break;
    const char16_t ch = chars[i];
    const bool began_earlier = line->first < run->first && glyph_count(line) > 0;
    if (ch == kLineFeed) {
      if (i == run->first && began_earlier) roll_back();  // the run gave this line only its line feed
      next_line(i + 1);
      ++i;
      continue;
    }
    int32_t extent = 0;
    const int32_t advance = render_char_advance(ch, &extent);
    const bool breaks_after = ch == u' ' || (L->word_break && ch == u'\\');
    const bool fits = !L->wrap || (pen + advance <= L->width && pen + extent <= L->width);
    // Wrapping breaks between words: a blank past the margin ends its line
    // unseen (the width leaves it out) rather than starting the next one.
    const bool hangs = !fits && ch == u' ' && glyph_count(line) > 0;
    if (fits || hangs || glyph_count(line) == 0) {  // a line always takes its first character
      const TextGlyph g{pen, i};
      array_append(&line->glyphs, &g, sizeof g);
      line->last = i;
      pen += advance;
      if (!hangs) line->width = pen;
      if (L->wrap && breaks_after) {
        break_glyphs = glyph_count(line);
        break_index = i;
      }
      if (i + 1 <= run->last && chars[i + 1] == kLineFeed) {
        next_line(i + 2);
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (i == run->first && began_earlier) {
      // The run moves to a new line whole; the earlier line keeps its own metrics.
      roll_back();
      next_line(i);
      continue;
    }
    // Inside a word only when the word alone is wider than the line.
    if (break_index < 0 || breaks_after) {
      next_line(i);
      continue;
    }
    // Back to the break point: the line ends after it, the rest starts again.
    if (break_glyphs < glyph_count(line)) line->width = glyph_at(line, break_glyphs)->x;
    truncate_glyphs(line, break_glyphs);
    line->last = break_index;
    i = break_index + 1;
    if (i < run->first || i > run->last) {
      run = run_at(b, i);
      if (!run) break;
      m = enter_font(f, run);
    }
    next_line(i);
  }
  if (glyph_count(line) == 0 && line->first >= length) {
    if (!L->editable && line->prev) {
      TextLine* gone = line;
      line = line->prev;
      cut_lines(L, gone);
    } else {
      line->width = 0;
    }
  }
  finish_line();

  L->text_width = std::max(L->max_line_width, 0);
  L->text_height = line_bottom(L->last_line) - line_top(L->first_line);
  if (L->autosize) {
    L->width = L->text_width + 2 * L->x_margin;
    L->height = L->text_height + 2 * L->y_margin;
  } else if (L->single_line) {
    L->height = L->text_height + 2 * L->y_margin;
  }
  find_visible_lines(f);
  place_visible_lines(f);
  if (L->column_on) apply_char_alignment(f);
  bind_visible_runs(f);
}

void find_visible_lines(TextField* f) {
  TextLayout* L = &f->layout;
  TextLine* first = L->first_visible;
  // A first visible line that survived the layout is still the right one.
  const bool keep = first && line_top(first) >= L->y_scroll && (!first->prev || line_top(first->prev) < L->y_scroll);
  if (!keep) {
    first = L->first_line;
    while (first && line_top(first) < L->y_scroll) first = first->next;
  }
  if (!first || line_bottom(first) > L->y_scroll + L->height) {
    L->first_visible = L->last_visible = nullptr;
    return;
  }
  TextLine* last = first;
  while (last->next && line_bottom(last->next) <= L->y_scroll + L->height) last = last->next;
  L->first_visible = first;
  L->last_visible = last;
}

void place_visible_lines(TextField* f) {
  TextLayout* L = &f->layout;
  if (!L->first_visible) return;
  for (TextLine* line = L->first_visible;; line = line->next) {
    line->x = line_x_offset(L, line);
    visible_glyphs(L, line);
    if (line == L->last_visible || !line->next) break;
  }
}

void bind_visible_runs(TextField* f) {
  TextLayout* L = &f->layout;
  if (!L->first_visible) return;
  for (TextLine* line = L->first_visible;; line = line->next) {
    bind_line(&f->buffer, line);
    if (line == L->last_visible || !line->next) break;
  }
}

TextLine* add_empty_line(TextField* f) {
  TextLayout* L = &f->layout;
  free_all_lines(L);
  TextLine* line = new_line(L, 0);
  const TextStyle* s = style_at(&f->buffer, 0);
  line->ascent = s ? s->ascent : 0;
  line->descent = (s ? s->descent : 0) + L->line_spacing;
  line->baseline = L->line_spacing + line->ascent + L->y_margin;
  line->width = 0;
  line->widest_so_far = 0;
  L->first_visible = L->last_visible = line;
  line->x = line_x_offset(L, line);
  return line;
}

TextLine* find_line_of_char(TextLayout* L, int32_t index) {
  if (index < 0 || !L->first_line) return L->first_line;
  for (TextLine* line = L->first_line; line; line = line->next)
    if (line->last > index) return line;
  return L->last_line;
}

const char16_t* get_line_text(TextField* f, int32_t index, int32_t* count, int32_t* top) {
  if (count) *count = 0;
  TextLine* line = f->layout.first_line;
  while (line && line->index != index) line = line->next;
  if (!line) return nullptr;
  if (top) *top = line_top(line) - f->layout.y_scroll;
  if (glyph_count(line) == 0) return nullptr;
  if (count) *count = line->last - line->first + 1;
  return f->buffer.chars + line->first;
}

int32_t get_line_count(TextField* f) { return f->layout.line_count; }

int32_t visible_line_count(TextField* f) {
  const TextLayout* L = &f->layout;
  return L->first_visible && L->last_visible ? L->last_visible->index - L->first_visible->index + 1 : 0;
}

void set_alignment(TextField* f, int32_t align) {
  TextLayout* L = &f->layout;
  if (L->align == align) return;
  L->align = align;
  if (!L->first_visible) return;
  for (TextLine* line = L->first_visible;; line = line->next) {
    line->x = line_x_offset(L, line);
    if (!(L->wrap && L->autosize)) visible_glyphs(L, line);
    if (line == L->last_visible || !line->next) break;
  }
  bind_visible_runs(f);
}

void set_char_alignment(TextField* f, int32_t x, int32_t ch) {
  TextLayout* L = &f->layout;
  if (L->editable || L->wrap || L->autosize) return;
  if (L->column_on && L->column_x == x && L->column_char == ch) return;
  L->column_x = x;
  L->column_char = ch;
  L->column_on = 1;
  apply_char_alignment(f);
  place_visible_lines(f);
  bind_visible_runs(f);
}

// ---------------------------------------------------------------------------
// Scrolling

void scroll_lines(TextField* f, int32_t n, int32_t dir) {
  const auto count = static_cast<uint16_t>(n);
  for (uint32_t k = 0; k < count && f->layout.first_visible; ++k) scroll_one_line(f, dir);
}

void scroll_horizontally(TextField* f, int32_t n, int32_t dir) {
  TextLayout* L = &f->layout;
  if (L->wrap) return;
  const int32_t count = static_cast<uint16_t>(n);
  if (dir == 2) {
    L->x_scroll = std::max(L->x_scroll - count, 0);
  } else if (dir == 3) {
    L->x_scroll = std::max(std::min(L->x_scroll + count, L->max_line_width - L->width), 0);
  } else {
    return;
  }
  place_visible_lines(f);
  bind_visible_runs(f);
}

int32_t scroll_to_top(TextField* f) {
  TextLayout* L = &f->layout;
  if (L->wrap || !L->first_visible) return 0;
  const int32_t n = L->first_visible->index;
  scroll_lines(f, n, 0);
  return n;
}

int32_t scroll_to_bottom(TextField* f) {
  TextLayout* L = &f->layout;
  if (L->wrap || !L->last_visible || !L->last_line) return 0;
  const int32_t n = L->last_line->index - L->last_visible->index;
  scroll_lines(f, n, 1);
  return n;
}

int32_t scroll_to_left(TextField* f) {
  TextLayout* L = &f->layout;
  if (L->wrap) return 0;
  const int32_t n = L->x_scroll;
  scroll_horizontally(f, n, 2);
  return n;
}

int32_t scroll_to_right(TextField* f) {
  TextLayout* L = &f->layout;
  if (L->wrap) return 0;
  const int32_t n = std::max(L->max_line_width - L->width - L->x_scroll, 0);
  scroll_horizontally(f, n, 3);
  return n;
}

void scroll_to_caret(TextField* f) {
  TextLayout* L = &f->layout;
  TextLine* caret = L->caret_line;
  if (!caret) return;
  if (L->last_visible && caret->index > L->last_visible->index)
    scroll_one_line(f, 1);
  else if (L->first_visible && caret->index <= L->first_visible->index)
    scroll_one_line(f, 0);  // also on the first visible line: the line above comes into view
  const int32_t p = L->caret_x + caret->x;
  if (p < L->x_scroll)
    scroll_horizontally(f, L->x_scroll - p, 2);
  else if (p > L->x_scroll + L->width)
    scroll_horizontally(f, p - (L->x_scroll + L->width) + 1, 3);
  else if (caret->width < L->x_scroll + L->width && L->x_scroll > 0)
    scroll_horizontally(f, L->x_scroll + L->width - caret->width - 1, 2);
}

}  // namespace kv::ui
