// Instances to canvas calls: shape records (anti-aliased, quarter pixels),
// container paths (aliased, whole pixels), and the text fields' boxes and
// runs.
#include <cstring>

#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render_internal.h"
#include "libplenzo/core/skin/skin.h"
#include "text/canvas_text.h"

namespace kv::ui {

namespace render {

namespace {

using raster::Canvas;
using raster::FillStyleDef;
using raster::LineStyleDef;
using raster::RMatrix;

// The instance matrix as a canvas matrix, translations divided by `unit`.
RMatrix canvas_matrix(const Matrix& m, int32_t unit) {
  // A translate-only matrix skips the scale and skew terms. Shapes pass unit 5 and containers pass
  // 20, so a tx of 200 becomes 40 quarter pixels or 10 whole pixels.
  RMatrix r;
  if (m.kind == kMatrixTranslate) {
    raster::rmatrix_translation(m.tx / unit, m.ty / unit, &r);
    return r;
  }
  raster::rmatrix_scaling(m.sx, m.sy, &r);
  // Only a general matrix carries the skew terms r0 and r1, which go into b and c.
  if (m.kind == kMatrixGeneral) {
    r.b = m.r0;
    r.c = m.r1;
  }
  r.tx = m.tx / unit;
  r.ty = m.ty / unit;
  return r;
}

void solid(FillStyleDef* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  *d = FillStyleDef{};
  d->type = raster::kFillSolid;
  d->solid.red = r;
  d->solid.green = g;
  d->solid.blue = b;
  d->solid.alpha = a;
}

void solid(FillStyleDef* d, const Rgba* c) {
  // A null colour paints opaque black.
  if (c)
    solid(d, c->r, c->g, c->b, c->a);
  else
    solid(d, 0, 0, 0, 255);
}

LineStyleDef line_style(int32_t width, const Rgba& c) {
  LineStyleDef d;
  d.width = width;
  d.red = c.r;
  d.green = c.g;
  d.blue = c.b;
  d.alpha = c.a;
  return d;
}

Rgba unpack(int32_t v) {
  Rgba c;
  // The value's four bytes, in memory order, become r, g, b and a.
  std::memcpy(&c, &v, sizeof c);
  return c;
}

// Entry 0 of a shape's fill table as a canvas fill.
void shape_fill(const ShapeFillEntry& e, const Instance* instance, const Matrix& m, FillStyleDef* out) {
  // Any kind other than solid and the two gradients is treated as a repeating bitmap of the fill's
  // image class.
  switch (e.kind) {
    case kShapeFillSolid:
      solid(out, e.red, e.green, e.blue, e.alpha);
      break;
    case kShapeFillLinear:
    case kShapeFillRadial:
      *out = FillStyleDef{};
      out->type = e.kind == kShapeFillLinear ? raster::kFillLinearGradient : raster::kFillRadialGradient;
      break;
    default: {
      *out = FillStyleDef{};
      out->type = raster::kFillBitmapRepeat;
      out->bitmap.bitmap = get_bitmap(e.image_class);
      // The bitmap's matrix is placed from the instance's content matrix, in quarter pixels like
      // the shape.
      const Matrix& content = instance->content_matrix;
      RMatrix& bm = out->bitmap.matrix;
      if (content.kind == kMatrixScale) {
        // The scale is 16.16, where 65536 is 1; multiplying by 4 gives quarter pixels, so a
        // content scale of 65536 becomes 4.0, the same as the 4 << 16 used below.
        raster::rmatrix_scaling(static_cast<int32_t>(int64_t{content.sx} * 4),
                                static_cast<int32_t>(int64_t{content.sy} * 4), &bm);
        // The content offset is scaled by the content scale before it is taken from the instance
        // translation, with 64-bit products. With m.tx 1000, content.tx 200 and sx 65536, this
        // gives (1000 - 200) / 5 = 160.
        bm.tx = static_cast<int32_t>((int64_t{m.tx} - int64_t{content.tx} * content.sx / 65536) / 5);
        bm.ty = static_cast<int32_t>((int64_t{m.ty} - int64_t{content.ty} * content.sy / 65536) / 5);
      } else {
        raster::rmatrix_scaling(4 << 16, 4 << 16, &bm);
        // Without a content scale, the offset is subtracted unscaled.
        bm.tx = static_cast<int32_t>((int64_t{m.tx} - content.tx) / 5);
        bm.ty = static_cast<int32_t>((int64_t{m.ty} - content.ty) / 5);
      }
      break;
    }
  }
}

}  // namespace

void draw_shape(Canvas* canvas, const Instance* instance, const Matrix& m) {
  const ClassRecord* rec = instance->class_record;
  // A null canvas, a missing class record or a class that is not a shape draws nothing.
  if (!canvas || !rec || rec->kind != kClassShape || !rec->definition) return;
  const auto* def = static_cast<const ShapeDefinition*>(rec->definition);
  FillStyleDef fill;
  LineStyleDef line;
  raster::canvas_begin(canvas);
  bool started = false;
  const ShapeCmd* block = def->first;
  int index = 0;
  // Coordinates are in twentieths of a pixel; dividing by 5 gives the canvas quarter pixels, so x
  // = 100 becomes 20, which is 5 pixels.
  while (const ShapeRecord* r = next_shape_record(&block, &index)) {
    switch (r->type) {
      case kShapeMoveTo:
        // Each move after the first closes the path before it.
        if (started) raster::canvas_end_path(canvas);
        started = true;
        raster::canvas_move_to(canvas, r->x / 5, r->y / 5);
        break;
      case kShapeStyles: {
        // Only the first fill entry and the first line entry of a styles record are used.
        const int32_t fills = r->fills ? 1 : 0, lines = r->lines ? 1 : 0;
        if (fills) shape_fill(r->fills[0], instance, m, &fill);
        if (lines) {
          const ShapeLineEntry& e = r->lines[0];
          line = line_style(e.width / 5, Rgba{e.red, e.green, e.blue, e.alpha});
        }
        raster::canvas_set_styles(canvas, fills ? &fill : nullptr, fills, lines ? &line : nullptr, lines);
        // The matrix is set again with every styles record.
        raster::canvas_set_matrix(canvas, canvas_matrix(m, 5));
        break;
      }
      case kShapeVLine:
        raster::canvas_vline_to(canvas, r->y / 5);
        break;
      case kShapeHLine:
        raster::canvas_hline_to(canvas, r->x / 5);
        break;
      case kShapeLine:
        raster::canvas_line_to(canvas, r->x / 5, r->y / 5);
        break;
      case kShapeCurve:
        // A curve record without its control points is skipped.
        if (r->curve)
          raster::canvas_curve_to(canvas, r->curve[0] / 5, r->curve[1] / 5, r->curve[2] / 5, r->curve[3] / 5);
        break;
      case kShapeSelect:
        raster::canvas_select_styles(canvas, r->fill0, r->fill1, r->line);
        break;
      case kShapeEnd:
        raster::canvas_end_path(canvas);
        raster::canvas_paint(canvas);
        return;
      default:
        // A record the renderer does not know: nothing of the shape is painted.
        raster::canvas_discard(canvas);
        return;
    }
  }
  // Records that run out without an end record still close and paint the path.
  raster::canvas_end_path(canvas);
  raster::canvas_paint(canvas);
}

void draw_container_paths(Canvas* canvas, const Container* container, const Matrix& m) {
  RenderContext* ctx = context();
  const PathList* list = container->paths;
  if (!canvas || !ctx || !list) return;
  // The context's arrays are reused across calls and cleared first; style indices are 1-based,
  // with 0 meaning none.
  array_clear(&ctx->fills);
  array_clear(&ctx->lines);
  array_clear(&ctx->commands);
  int32_t fill = 0, line = 0, last_x = 0, last_y = 0;
  auto command = [ctx](int32_t op, int32_t a, int32_t b, int32_t c) {
    const PathCommand cmd{op, a, b, c};
    array_append(&ctx->commands, &cmd, sizeof cmd);
  };
  // The list is a ring with its head as the sentinel; the walk stops when it comes back to the
  // head or reaches a null link.
  for (const PathNode* n = list->next; n && n != list; n = n->next) {
    const auto* r = static_cast<const PathRecord*>(n);
    switch (r->type) {
      case kPathMoveTo:
        // Moves are absolute and in whole pixels: 400 becomes 20.
        command(1, r->v[0] / 20, r->v[1] / 20, 0);
        last_x = r->v[0];
        last_y = r->v[1];
        break;
      case kPathLineTo:
        // Lines are relative to the last point, and the step is taken in twentieths before
        // dividing: from 200 to 300 the step is 5.
        command(2, static_cast<int32_t>((int64_t{r->v[0]} - last_x) / 20),
                static_cast<int32_t>((int64_t{r->v[1]} - last_y) / 20), 0);
        last_x = r->v[0];
        last_y = r->v[1];
        break;
      case kPathFillStyle: {
        FillStyleDef d;
        const Rgba c = unpack(r->v[0]);
        solid(&d, &c);
        array_append(&ctx->fills, &d, sizeof d);
        // The count after the append is the new style's 1-based index.
        fill = array_count(&ctx->fills);
        // Op 50 selects styles as fill, 0, line, keeping whichever style is not changing.
        command(50, fill, 0, line);
        break;
      }
      case kPathLineStyle: {
        const LineStyleDef d = line_style(r->v[1] / 20, unpack(r->v[0]));
        array_append(&ctx->lines, &d, sizeof d);
        line = array_count(&ctx->lines);
        command(50, fill, 0, line);
        break;
      }
      case kPathEndFill:
        // Ending a fill keeps the current line, and ending a line keeps the fill.
        command(50, 0, 0, line);
        fill = 0;
        break;
      case kPathEndLine:
        command(50, fill, 0, 0);
        line = 0;
        break;
      default:
        break;  // curves are not drawn in containers
    }
  }
  // Op 0 ends the path when the commands are replayed.
  command(0, 0, 0, 0);
  // Containers paint without anti-aliasing, and it is turned back on afterwards whatever it was
  // before.
  raster::canvas_antialias_off(canvas);
  raster::canvas_begin(canvas);
  // The style arrays are read only after every append, so their data pointers are current.
  raster::canvas_set_styles(canvas, static_cast<const FillStyleDef*>(array_data(&ctx->fills)),
                            array_count(&ctx->fills), static_cast<const LineStyleDef*>(array_data(&ctx->lines)),
                            array_count(&ctx->lines));
  // Unit 20 puts the translation in whole pixels, matching the commands.
  raster::canvas_set_matrix(canvas, canvas_matrix(m, 20));
  const int32_t count = array_count(&ctx->commands);
  for (int32_t i = 0; i < count; ++i) {
    const auto* c = static_cast<const PathCommand*>(array_at(&ctx->commands, i, sizeof(PathCommand)));
    switch (c->op) {
      case 1:
        raster::canvas_move_to(canvas, c->a, c->b);
        break;
      case 2:
        raster::canvas_line_to(canvas, c->a, c->b);
        break;
      case 50:
        raster::canvas_select_styles(canvas, c->a, c->b, c->c);
        break;
      default:
        raster::canvas_end_path(canvas);
        break;
    }
  }
  raster::canvas_paint(canvas);
  raster::canvas_antialias_on(canvas);
}

namespace {

// A filled rectangle in pixels, optionally framed; anti-aliasing as it is.
void box(Canvas* canvas, int32_t x, int32_t y, int32_t w, int32_t h, const Rgba* background, bool framed,
         const Rgba* frame_colour, int32_t frame_width) {
  RenderContext* ctx = context();
  if (!canvas || !ctx) return;
  // With anti-aliasing on, the canvas works in quarter pixels, so every size is scaled by 4.
  const int32_t k = canvas->raster.antialias ? 4 : 1;
  raster::canvas_begin(canvas);
  solid(&ctx->box_fill, background);
  ctx->fill_count = 1;
  ctx->line_count = framed ? 1 : 0;
  // The frame width is scaled the same way; a null frame colour is opaque black.
  if (framed) ctx->box_line = line_style(k * frame_width, frame_colour ? *frame_colour : Rgba{0, 0, 0, 255});
  raster::canvas_set_styles(canvas, &ctx->box_fill, 1, framed ? &ctx->box_line : nullptr, ctx->line_count);
  // From the top-left corner, the path runs down, right, up and left in relative steps.
  raster::canvas_move_to(canvas, k * x, k * y);
  raster::canvas_select_styles(canvas, 1, 0, framed ? 1 : 0);
  raster::canvas_line_to(canvas, 0, k * h);
  raster::canvas_line_to(canvas, k * w, 0);
  raster::canvas_line_to(canvas, 0, -k * h);
  raster::canvas_line_to(canvas, -k * w, 0);
  raster::canvas_end_path(canvas);
  raster::canvas_paint(canvas);
}

int32_t run(Canvas* canvas, const char16_t* text, int32_t x, int32_t y, int32_t count) {
  // Text is placed in quarter pixels, and its advance comes back in quarter pixels, rounded to
  // whole ones: 10 gives 3 and 9 gives 2.
  const int32_t quarter = raster::canvas_draw_text(canvas, 4 * x, 4 * y, text, count);
  return (quarter + 2) / 4;
}

}  // namespace

}  // namespace render

void render_text_box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t framed, const Rgba* background,
                     const Rgba* frame_colour, int32_t frame_width) {
  render::box(back_buffer_canvas(), x, y, w, h, background, framed != 0, frame_colour, frame_width);
}

void render_set_font_size(int32_t px) {
  // The size goes to the canvas in quarter pixels.
  if (raster::Canvas* c = back_buffer_canvas()) raster::canvas_set_font_size(c, px * 4);
}

void render_set_text_color(const Rgba* colour) {
  raster::Canvas* c = back_buffer_canvas();
  // A null colour leaves the text colour as it was.
  if (c && colour) raster::canvas_set_text_color(c, colour->r, colour->g, colour->b, colour->a);
}

void render_set_font(const char16_t* face, int32_t italic, int32_t bold) {
  if (raster::Canvas* c = back_buffer_canvas()) raster::canvas_select_font(c, face, italic, bold);
}

void render_get_font_metrics(int32_t* ascent, int32_t* descent) {
  if (raster::Canvas* c = back_buffer_canvas()) {
    raster::canvas_font_metrics(c, ascent, descent);
    return;
  }
  // Without a canvas, both metrics are 0.
  if (ascent) *ascent = 0;
  if (descent) *descent = 0;
}

int32_t render_char_advance(uint16_t code, int32_t* right_extent) {
  if (raster::Canvas* c = back_buffer_canvas()) return raster::canvas_char_advance(c, code, right_extent);
  if (right_extent) *right_extent = 0;
  return 0;
}

// The fifth argument is ignored.
int32_t render_text_run(const char16_t* text, int32_t x, int32_t y, int32_t count, int32_t, int32_t underline_offset,
                        int32_t underline_length, int32_t underlined, const Rgba* underline_colour) {
  raster::Canvas* c = back_buffer_canvas();
  if (!c) return 0;
  const int32_t width = render::run(c, text, x, y, count);
  // The underline is a one-pixel-high box drawn without anti-aliasing at y plus the offset, in the
  // underline colour, or black when that is null.
  if (underlined) {
    raster::canvas_antialias_off(c);
    render::box(c, x, y + underline_offset, underline_length, 1, underline_colour, false, nullptr, 0);
    raster::canvas_antialias_on(c);
  }
  // The result is the text's advance; the underline does not change it.
  return width;
}

int32_t render_selected_text_run(const char16_t* text, int32_t x, int32_t y, int32_t ascent, int32_t descent,
                                 int32_t width, int32_t count, const Rgba* text_colour, const Rgba* highlight) {
  raster::Canvas* c = back_buffer_canvas();
  if (!c) return 0;
  // The highlight covers the ascent above the baseline and the descent below it, and the text is
  // drawn on top afterwards.
  render::box(c, x, y - ascent, width, ascent + descent, highlight, false, nullptr, 0);
  render_set_text_color(text_colour);
  return render::run(c, text, x, y, count);
}

}  // namespace kv::ui
