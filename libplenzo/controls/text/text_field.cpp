// The text field record: creation and freeing, drawing, styles and geometry.
#include <algorithm>

#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

namespace {

// Used as the default frame colour in create_text_field and as the text colour of a run whose
// style index finds no style.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kDefaultFill{255, 255, 0, 255};

// Copies the four bytes of entry `index` of the edit skin's colour table into an Rgba, in order;
// entry 2 colours the caret and entries 3 and 4 the selection.
Rgba skin_colour(int index) {
  const uint8_t* c = edit_skin().colors[index];
  return Rgba{c[0], c[1], c[2], c[3]};
}

// Asks for a redraw of the field's container; a field without a container is left as it is.
void touch(TextField* f) {
  if (f->container) mark_container_dirty(f->container);
}

// The caret's destroy handler: its blink timer goes with it, and nothing
// can arm another for the field (the caret is freed before the field).
int32_t caret_destroyed(int32_t, Instance* caret, intptr_t, intptr_t) {
  Container* owner = caret ? caret->parent : nullptr;
  TextField* f = owner ? owner->text_field : nullptr;
  // A destroy for an instance that is not this field's current caret leaves the field untouched.
  if (!f || f->caret != caret) return 0;
  cancel_caret_blink(f);
  f->caret = nullptr;
  return 0;
}

// The caret is a sprite child of the text instance holding a one-unit vertical segment; sy is the
// unit 0x10000 times the line height, so a 14 px line gives 917504 and a 14 px tall caret. Returns
// without a caret when there is no owner or no "normalSprite" class.
void create_caret(TextField* f) {
  Instance* owner = text_owner(f);
  const int32_t sprite = find_control_class(u"normalSprite");
  if (!owner || sprite == 0) return;
  Instance* caret = create_instance(sprite, owner, 0, 0, kCreateVisible, 1);
  if (!caret) return;
  f->caret = caret;
  caret->matrix.kind = kMatrixScale;
  caret->matrix.sx = 0x10000;
  caret->matrix.sy = get_line_height(f) * 0x10000;
  const Rgba colour = skin_colour(2);
  draw_path(caret, kPathLineStyle, &colour, 1);
  draw_path(caret, kPathMoveTo, 0, 0);
  draw_path(caret, kPathLineTo, 0, 1);
  // The caret starts hidden.
  caret->container->flags |= kContainerHidden;
  set_event_handler(caret, kEventDestroy, &caret_destroyed);
}

}  // namespace

// Lays out every line, lets the box follow the layout size, re-places the caret only for editable
// fields, then asks for a redraw.
void relayout_text(TextField* f) {
  layout_lines(f, nullptr);
  take_layout_size(f);
  if (f->layout.editable) update_caret(f);
  touch(f);
}

Instance* text_owner(TextField* f) { return f && f->container ? f->container->owner : nullptr; }

// Null for a null instance, a non-text instance or one without a container.
TextField* text_field_of(Instance* instance) {
  if (!instance || instance->kind != kClassText || !instance->container) return nullptr;
  return instance->container->text_field;
}

// Silently dropped when the field has no owner instance.
void notify_text(TextField* f, int32_t notification, intptr_t p, intptr_t n) {
  if (Instance* owner = text_owner(f)) notify_listeners(owner, notification, p, n);
}

// With a null class the field gets a 0 by 0 box, no wrap, no style and is editable.
TextField* create_text_field(TextClass* tc, Container* container) {
  auto* f = new TextField{};
  f->container = container;
  f->text_class = tc;
  text_buffer_init(&f->buffer);
  int32_t w = 0, h = 0;
  const uint32_t flags = tc ? tc->flags : 0;
  const bool autosize = flags & kTextSizeFromText;
  if (tc) {
    f->bounds = tc->bounds;
    if (!autosize) {
      // Class bounds are twips, so dividing by 20 gives pixels: 2000 twips wide becomes 100 px.
      // Autosize fields keep 0 by 0 and take their size from the layout.
      w = (tc->bounds.x1 - tc->bounds.x0) / 20;
      h = (tc->bounds.y1 - tc->bounds.y0) / 20;
    }
  }
  // Frame width 1, black frame, frame off, yellow fill, origin 0,0, the computed size, background
  // shown.
  f->box = TextBox{1, kBlack, 0, kDefaultFill, 0, 0, w, h, 0};
  // Replaces the class bounds copied above with the box's rectangle at the origin, and the
  // container clips to it.
  f->bounds = {0, 0, to_twips(w), to_twips(h)};
  if (container) {
    container->clip_enabled = 1;
    container->clip = f->bounds;
  }
  if (flags & kTextFrame) {
    f->box.frame_on = 1;
    f->box.frame_width = 0;
  }
  if (tc && (flags & kTextFont)) {
    const Rgba colour{tc->color[0], tc->color[1], tc->color[2], tc->color[3]};
    // Font size is divided by 20 like the bounds; style bit 0x2 sets italic and bit 0x1 bold; the
    // class colour is used only with kTextColour, otherwise null is passed.
    add_text_style(f, tc->face, tc->font_size / 20, tc->font_style & 0x2 ? 1 : 0, tc->font_style & 0x1 ? 1 : 0,
                   (flags & kTextColour) ? &colour : nullptr);
  }
  TextLayout& L = f->layout;
  // Autosize overrides a class wrap flag.
  L.wrap = (flags & kTextWrap) && !autosize ? 1 : 0;
  L.editable = (flags & kTextReadOnly) ? 0 : 1;
  L.autosize = autosize ? 1 : 0;
  L.width = w;
  L.height = h;
  L.owner = f;
  if (tc && (flags & kTextMaxLength)) set_max_length(&f->buffer, tc->max_length);
  f->selection_background = skin_colour(3);
  f->selection_text = skin_colour(4);
  if (flags & kTextPassword) text_buffer_password_on(&f->buffer);
  // Only editable fields with a container get a caret; the container link must exist before
  // create_caret, and text_focus_lost leaves the new field unfocused.
  if (L.editable && container) {
    container->text_field = f;  // the caret's updates reach the field through its container
    create_caret(f);
    update_caret(f);
    text_focus_lost(f);
  }
  return f;
}

// The blink is cancelled before anything is freed so no timer calls back into a deleted field; the
// container's link is cleared only if it still points here.
void free_text_field(TextField* f) {
  if (!f) return;
  cancel_caret_blink(f);
  free_all_lines(&f->layout);
  text_buffer_free(&f->buffer);
  if (f->container && f->container->text_field == f) f->container->text_field = nullptr;
  delete f;
}

// ---------------------------------------------------------------------------
// Drawing

void draw_text_field(TextField* f, const Matrix& position) {
  if (!f) return;
  // The stage position is in twips; dividing by 20 gives the pixel origin, which is also stored in
  // the box.
  const int32_t ox = position.tx / 20, oy = position.ty / 20;
  f->box.x = ox;
  f->box.y = oy;
  // Background and frame are drawn before the text so the text lies on top.
  if (!f->box.no_background)
    render_text_box(ox, oy, f->box.width, f->box.height, f->box.frame_on, &f->box.fill_colour, &f->box.frame_colour,
                    f->box.frame_width);
  const TextLayout& L = f->layout;
  const TextBuffer& b = f->buffer;
  if (!L.first_visible) return;
  for (TextLine* line = L.first_visible;; line = line->next) {
    // Skips lines with no visible glyphs (vis_first -1, vis_last -2) or no bound runs.
    if (line->vis_first >= 0 && line->vis_last >= line->vis_first && line->run_first) {
      // vis_first and vis_last index the line's glyphs; their char_index turns them into buffer
      // positions.
      const int32_t vis_first_char = glyph_at(line, line->vis_first)->char_index;
      const int32_t vis_last_char = glyph_at(line, line->vis_last)->char_index;
      const int32_t y = oy + line->baseline - L.y_scroll;
      for (TextRun* run = line->run_first; run; run = run->next) {
        // A run is the last drawn on the line when it is the last bound run or reaches the last
        // visible character; the loop stops after it.
        const bool last = run == line->run_last || run->last >= vis_last_char;
        // Clamps the run to the visible characters: a run 5..20 with visible 8..15 draws 8..15.
        const int32_t s = std::max(run->first, vis_first_char);
        const int32_t e = last ? vis_last_char : std::min(run->last, vis_last_char);
        if (s <= e) {
          const TextStyle* style = style_at(&b, run->style);
          if (style) select_style_font(style);
          const int32_t gx = glyph_at(line, s - line->first)->x;
          const int32_t shift = run->mark == kMarkAligned ? line->shift : 0;
          const int32_t x = ox + line->x + gx + shift - L.x_scroll;
          // Width ends at the line's width for the last run or past the line's last glyph,
          // otherwise at the next glyph's x.
          const int32_t end_x = last || e + 1 > line->last ? line->width : glyph_at(line, e + 1 - line->first)->x;
          const int32_t width = end_x - gx;
          const int32_t count = e - s + 1;
          if (run->mark == kMarkSelected) {
            render_selected_text_run(b.chars + s, x, y, line->ascent, line->descent, width, count, &f->selection_text,
                                     &f->selection_background);
          } else {
            const Rgba colour = style ? style->colour : kBlack;
            render_set_text_color(&colour);
            // Depth below the baseline is the style's descent minus 1, at least 1: descent 4 gives
            // 3, descent 0 gives 1.
            const int32_t below = std::max(1, (style ? style->descent : 0) - 1);
            render_text_run(b.chars + s, x, y, count, line->ascent, below, width, f->underline, &colour);
          }
        }
        if (last) break;
      }
    }
    // Stops at the last visible line or the end of the list.
    if (line == L.last_visible || !line->next) break;
  }
}

// ---------------------------------------------------------------------------
// Content and style

int32_t add_text_style(TextField* f, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                       const Rgba* colour) {
  return add_style(&f->buffer, face, size, italic, bold, colour);
}

void select_text_style(TextField* f, int32_t index) { select_style(&f->buffer, index); }

void set_text_font(TextField* f, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                   const Rgba* colour) {
  // The style change is followed by a restyle and a full relayout so the line metrics follow the
  // new font.
  change_style(&f->buffer, face, size, italic, bold, colour);
  restyle_text(f);
}

void restyle_text(TextField* f) {
  restyle_all(&f->buffer);
  relayout_text(f);
}

void set_text_color(TextField* f, const Rgba* colour) { set_style_color(f, f->buffer.current_style, colour); }

void set_style_color(TextField* f, int32_t index, const Rgba* colour) {
  TextStyle* s = style_at(&f->buffer, index);
  if (!s || !colour) return;
  s->colour = *colour;
  // A companion style gets the same colour; only a redraw follows, as colour does not move glyphs.
  if (s->has_companion)
    if (TextStyle* c = style_at(&f->buffer, s->companion)) c->colour = *colour;
  touch(f);
}

int32_t current_style(TextField* f) { return f->buffer.current_style; }

// Ascent plus descent of the current style, 0 when there is none; the caret's height comes from
// this.
int32_t get_line_height(TextField* f) {
  const TextStyle* s = current_text_style(&f->buffer);
  return s ? s->ascent + s->descent : 0;
}

// ---------------------------------------------------------------------------
// Geometry

void update_box_size(TextField* f, int32_t width, int32_t height) {
  // Keeps the box, the layout size, the twip bounds and the container clip in step.
  f->box.width = width;
  f->box.height = height;
  f->layout.width = width;
  f->layout.height = height;
  f->bounds = {0, 0, to_twips(width), to_twips(height)};
  if (f->container) {
    f->container->clip_enabled = 1;
    f->container->clip = f->bounds;
  }
  touch(f);
}

void take_layout_size(TextField* f) {
  // Autosize takes both sides from the layout; single line keeps the box width and takes the
  // layout height; any other field keeps its box.
  if (f->layout.autosize)
    update_box_size(f, f->layout.width, f->layout.height);
  else if (f->layout.single_line)
    update_box_size(f, f->box.width, f->layout.height);
}

void set_text_field_size(TextField* f, int32_t width, int32_t height) {
  TextLayout& L = f->layout;
  if (L.autosize) return;
  // A negative side keeps its current value, so (-1, 50) changes only the height; autosize fields
  // ignore the call and an unchanged size does nothing.
  if (width < 0) width = f->box.width;
  if (height < 0) height = f->box.height;
  if (width == f->box.width && height == f->box.height) return;
  update_box_size(f, width, height);
  if (f->buffer.length > 0) {
    // Wrapped lines depend on the width, so they are laid out again; unwrapped text only needs its
    // visible lines recomputed.
    if (L.wrap) {
      layout_lines(f, nullptr);
      take_layout_size(f);
    } else {
      find_visible_lines(f);
      place_visible_lines(f);
      bind_visible_runs(f);
    }
  }
  if (L.editable) update_caret(f);
}

void get_text_field_size(TextField* f, int32_t* width, int32_t* height) {
  // The extra pixel leaves room for the caret.
  if (width) *width = f->box.width + (f->layout.editable ? 1 : 0);
  if (height) *height = f->box.height;
}

void get_text_extent(TextField* f, int32_t* width, int32_t* height) {
  if (width) *width = f->layout.text_width;
  if (height) *height = f->layout.text_height;
}

void get_content_size(TextField* f, int32_t* width, int32_t* height) {
  // An empty buffer reports 0, 0 whatever the layout still holds.
  const bool empty = f->buffer.length == 0;
  if (width) *width = empty ? 0 : f->layout.text_width;
  if (height) *height = empty ? 0 : f->layout.text_height;
}

void set_wrap(TextField* f, int32_t on) {
  if (f->layout.autosize) return;
  f->layout.wrap = on ? 1 : 0;
  relayout_text(f);
}

void wrap_to_width(TextField* f, int32_t width) {
  TextLayout& L = f->layout;
  // Only autosize fields with text; word breaking is on just for this layout and is reset to 0
  // after it, clearing an earlier enable_word_break too.
  if (!L.autosize || f->buffer.length == 0) return;
  L.wrap = 1;
  L.width = width;
  L.word_break = 1;
  layout_lines(f, nullptr);
  L.word_break = 0;
  take_layout_size(f);
  if (L.editable) update_caret(f);
}

void set_autosize(TextField* f) {
  TextLayout& L = f->layout;
  if (L.autosize || f->buffer.length == 0) return;
  L.autosize = 1;
  // Autosize and wrap are kept exclusive, as in create_text_field.
  L.wrap = 0;
  relayout_text(f);
}

void set_single_line(TextField* f) {
  TextLayout& L = f->layout;
  L.single_line = 1;
  // An empty field's height becomes one line plus spacing above and below: ascent 11, descent 3,
  // spacing 2 gives 18.
  if (f->buffer.length == 0) update_box_size(f, f->box.width, get_line_height(f) + 2 * L.line_spacing);
}

// Takes effect at the next layout; nothing is laid out here.
void set_line_spacing(TextField* f, int32_t px) { f->layout.line_spacing = px; }

void enable_word_break(TextField* f) { f->layout.word_break = 1; }

void set_text_background(TextField* f, const Rgba* colour) {
  // Ignored while the background is off, so a colour set then is not kept.
  if (f->box.no_background || !colour) return;
  f->box.fill_colour = *colour;
  touch(f);
}

void set_text_no_background(TextField* f, int32_t flag) {
  f->box.no_background = flag;
  touch(f);
}

}  // namespace kv::ui
