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

// Breaks the text into lines from one character on: the state its steps
// share while it walks the runs.
class LineBreaker {
 public:
  // Opens the first new line at `start`, its top at `top`.
  LineBreaker(TextField* f, int32_t start, int32_t top)
      : f_(f), L_(&f->layout), b_(&f->buffer), chars_(b_->chars), length_(b_->length), i_(start), y_(top) {
    run_ = start < length_ ? run_at(b_, start) : nullptr;
    if (!run_) run_ = last_run(b_);
    m_ = enter_font(f_, run_);
    open_line(start);
    saved_ = {line_->ascent, line_->descent};
  }

  // Lays out every character from the start to the end of the text.
  void run() {
    for (;;) {
      if (i_ > run_->last) {
        if (!run_->next) break;
        run_ = run_->next;
        i_ = run_->first;
        m_ = enter_font(f_, run_);
        join_run();
      }
      if (i_ >= length_ || !step()) break;
    }
  }

  // Drops an empty line past the end (an editable field keeps it for the
  // caret) and finishes the last line.
  void end() {
    if (glyph_count(line_) == 0 && line_->first >= length_) {
      if (!L_->editable && line_->prev) {
        TextLine* gone = line_;
        line_ = line_->prev;
        cut_lines(L_, gone);
      } else {
        line_->width = 0;
      }
    }
    finish_line();
  }

 private:
  void open_line(int32_t at) {
    line_ = new_line(L_, at);
    line_->ascent = m_.ascent;
    line_->descent = m_.descent;
    line_->baseline = y_ + line_->ascent;
    pen_ = 0;
    break_glyphs_ = break_index_ = -1;  // a break point never carries into another line
  }

  void finish_line() {
    L_->max_line_width = std::max(L_->max_line_width, line_->width);
    line_->widest_so_far = std::max(line_->prev ? line_->prev->widest_so_far : -1, line_->width);
  }

  // Ends the current line and starts the next one at `at` with the run's metrics.
  void next_line(int32_t at) {
    y_ += line_->ascent + line_->descent;
    finish_line();
    open_line(at);
  }

  // A new run joins the line: the line grows to the run's metrics, which an
  // empty line takes as they are.
  void join_run() {
    saved_ = {line_->ascent, line_->descent};
    if (glyph_count(line_) == 0) {
      line_->ascent = m_.ascent;
      line_->descent = m_.descent;
    } else {
      line_->ascent = std::max(line_->ascent, m_.ascent);
      line_->descent = std::max(line_->descent, m_.descent);
    }
    line_->baseline = y_ + line_->ascent;
  }

  // The line's metrics from before the current run joined it.
  void roll_back() {
    line_->ascent = saved_.ascent;
    line_->descent = saved_.descent;
    line_->baseline = y_ + line_->ascent;
  }

  // Lays out the character at i_; false when the text ends on the way back
  // to a break point.
  bool step() {
    const char16_t ch = chars_[i_];
    const bool began_earlier = line_->first < run_->first && glyph_count(line_) > 0;
    if (ch == kLineFeed) {
      if (i_ == run_->first && began_earlier) roll_back();  // the run gave this line only its line feed
      next_line(i_ + 1);
      ++i_;
      return true;
    }
    int32_t extent = 0;
    const int32_t advance = render_char_advance(ch, &extent);
    const bool breaks_after = ch == u' ' || (L_->word_break && ch == u'\\');
    const bool fits = !L_->wrap || (pen_ + advance <= L_->width && pen_ + extent <= L_->width);
    // Wrapping breaks between words: a blank past the margin ends its line
    // unseen (the width leaves it out) rather than starting the next one.
    const bool hangs = !fits && ch == u' ' && glyph_count(line_) > 0;
    if (fits || hangs || glyph_count(line_) == 0) {  // a line always takes its first character
      place(advance, hangs, breaks_after);
      return true;
    }
    if (i_ == run_->first && began_earlier) {
      // The run moves to a new line whole; the earlier line keeps its own metrics.
      roll_back();
      next_line(i_);
      return true;
    }
    // Inside a word only when the word alone is wider than the line.
    if (break_index_ < 0 || breaks_after) {
      next_line(i_);
      return true;
    }
    return back_to_break();
  }

  // Puts the character at i_ on the line at the pen; a line feed right
  // after it in the same run ends the line.
  void place(int32_t advance, bool hangs, bool breaks_after) {
    const TextGlyph g{pen_, i_};
    array_append(&line_->glyphs, &g, sizeof g);
    line_->last = i_;
    pen_ += advance;
    if (!hangs) line_->width = pen_;
    if (L_->wrap && breaks_after) {
      break_glyphs_ = glyph_count(line_);
      break_index_ = i_;
    }
    if (i_ + 1 <= run_->last && chars_[i_ + 1] == kLineFeed) {
      next_line(i_ + 2);
      i_ += 2;
    } else {
      ++i_;
    }
  }

  // The line ends after its last break point and the rest starts again on
  // the next line. False when no run holds the character after it.
  bool back_to_break() {
    if (break_glyphs_ < glyph_count(line_)) line_->width = glyph_at(line_, break_glyphs_)->x;
    truncate_glyphs(line_, break_glyphs_);
    line_->last = break_index_;
    i_ = break_index_ + 1;
    if (i_ < run_->first || i_ > run_->last) {
      run_ = run_at(b_, i_);
      if (!run_) return false;
      m_ = enter_font(f_, run_);
    }
    next_line(i_);
    return true;
  }

  TextField* f_;
  TextLayout* L_;
  TextBuffer* b_;
  const char16_t* chars_;
  const int32_t length_;
  TextRun* run_ = nullptr;
  RunMetrics m_{};
  TextLine* line_ = nullptr;
  int32_t i_;    // the next character
  int32_t y_;    // the current line's top
  int32_t pen_ = 0;  // x of the next glyph on the line
  int32_t break_glyphs_ = -1, break_index_ = -1;  // the line's last break point
  RunMetrics saved_{};
};

// The text's extent, and the field's own when it follows its text.
void measure_text(TextLayout* L) {
  L->text_width = std::max(L->max_line_width, 0);
  L->text_height = line_bottom(L->last_line) - line_top(L->first_line);
  if (L->autosize) {
    L->width = L->text_width + 2 * L->x_margin;
    L->height = L->text_height + 2 * L->y_margin;
  } else if (L->single_line) {
    L->height = L->text_height + 2 * L->y_margin;
  }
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

  LineBreaker breaker(f, start, y);
  breaker.run();
  breaker.end();

  measure_text(L);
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

std::u16string break_to_width(TextField* f, std::u16string_view text, int32_t width, int32_t pen) {
  select_style_font(current_text_style(&f->buffer));
  std::u16string out(text);
  int32_t unused = 0;
  const int32_t tab_advance = 4 * render_char_advance(u' ', &unused);
  bool empty_line = pen <= 0;  // a line always takes its first character
  bool began_before = pen > 0;  // the first line holds text from before
  size_t breaks = std::u16string::npos;  // the line's last blank, Tab or backslash
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t ch = out[i];
    if (ch == u'\r') continue;
    if (ch == kLineFeed) {
      empty_line = true;
      began_before = false;
      breaks = std::u16string::npos;
      pen = 0;
      continue;
    }
    int32_t extent = tab_advance;
    const int32_t advance = ch == u'\t' ? tab_advance : render_char_advance(ch, &extent);
    if (empty_line || (pen + advance <= width && pen + extent <= width)) {
      pen += advance;
      empty_line = false;
      if (ch == u' ' || ch == u'\t' || ch == u'\\') breaks = i;
      continue;
    }
    if (ch == u' ') {  // a blank past the margin ends its line
      out[i] = kLineFeed;
    } else if (breaks == std::u16string::npos && began_before) {  // the text starts a line of its own
      out.insert(0, 1, kLineFeed);
      i = 0;
    } else if (breaks == std::u16string::npos) {  // one word wider than the line
      out.insert(i, 1, kLineFeed);
    } else if (out[breaks] == u'\\') {
      out.insert(breaks + 1, 1, kLineFeed);
      i = breaks + 1;
    } else {
      out[breaks] = kLineFeed;
      i = breaks;
    }
    // The next line starts after the line feed; its characters are measured anew.
    empty_line = true;
    began_before = false;
    breaks = std::u16string::npos;
    pen = 0;
  }
  return out;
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
