/*
 * Implements the canvas. create_canvas wires together a RasterTarget, block pools for edges and
 * styles, the stroke builder, the flattener and the text style, and tears all of them down if one
 * is missing. canvas_set_styles builds FillStyles into the fills and lines tables (entry i + 1 for
 * definition i), and chains each one on built. Path commands turn pen moves in shape units into
 * device-unit quadratic segments. These go to the edge list while a fill is active and to the
 * stroker while a line is. canvas_paint hands the edges to the scan converter, then drop_built
 * frees edges and styles and empties both tables.
 */
#include "raster/canvas.h"

#include <new>

#include "raster/block_pool.h"
#include "raster/scan.h"

namespace kv::raster {

namespace {

constexpr int32_t kMaxStyles = 255;
constexpr uint32_t kEdgeTag = 0x22222222u, kStyleTag = 0x44444444u;

// Keeps counts in 0..255 so that entry i + 1 fits the 256-entry tables.
int32_t clamp_count(int32_t n) { return n < 0 ? 0 : (n > kMaxStyles ? kMaxStyles : n); }

// Index 0 and indices out of range read none. Entries at or past fills_set are null, because the
// table clears reset them.
FillStyle* fill_at(const Canvas* c, int32_t i) { return i >= 1 && i <= kMaxStyles ? c->fills[i] : nullptr; }
const LineEntry* line_at(const Canvas* c, int32_t i) {
  // A shared empty entry, so callers can test its style without a null check.
  static const LineEntry none;
  return i >= 1 && i <= kMaxStyles ? &c->lines[i] : &none;
}

void end_stroke(Canvas* c) {
  // The flag makes stroke_end run once for each opened stroke, so repeated calls are harmless.
  if (!c->stroke_open) return;
  stroke_end(&c->stroker);
  c->stroke_open = 0;
}

// Opens a stroke with the current line, or notes that there is none.
void open_stroke(Canvas* c) {
  const LineEntry* e = line_at(c, c->line_index);
  // With no style at the selected line, line_index drops to 0, so later opens also find none.
  if (!e->style) {
    c->line_index = 0;
    c->stroke_active = 0;
    return;
  }
  c->stroke_active = 1;
  stroke_begin(&c->stroker, e->width, e->style);
  c->stroke_open = 1;
}

void add_segment(Canvas* c, const QuadCurve& q) {
  // A segment goes to both sinks when a fill and a line are both active.
  if (c->fill_active) canvas_add_edge(c, q);
  if (c->stroke_active) {
    // A path that goes on after its end starts a new subpath.
    if (!c->stroke_open) open_stroke(c);
    if (c->stroke_open) stroke_segment(&c->stroker, q);
  }
}

FillStyle* new_style(Canvas* c) {
  FillStyle* s = alloc_fill_style(c);
  if (!s) return nullptr;
  fill_style_init(s, &c->raster);
  // The built chain reaches every style of the drawing, while the table clears only forget entries
  // without freeing them.
  s->built_next = c->built;
  c->built = s;
  return s;
}

// A solid colour as the canvas takes it: transformed, then premultiplied.
void set_solid_colour(Canvas* c, FillStyle* s, int r, int g, int b, int a) {
  Rgbi colour;
  colour.red = static_cast<uint16_t>(r);
  colour.green = static_cast<uint16_t>(g);
  colour.blue = static_cast<uint16_t>(b);
  colour.alpha = static_cast<uint16_t>(a);
  // The colour transform acts on straight values, before premultiplication.
  if (ctf_is_active(c->ctf)) ctf_apply_wide(c->ctf, &colour, 1);
  // A non-zero result from premultiply leaves the style opaque; zero marks it transparent.
  s->transparent = premultiply(&colour) ? 0 : 1;
  s->colour = colour;
  s->kind = kKindSolid;
}

// M (shape units to pixels) with both translations scaled by k, the style's
// matrix first; inverted.
void sampling_inverse(const Canvas* c, const RMatrix& style_matrix, int32_t k, RMatrix* out) {
  RMatrix m = c->matrix;
  // With anti-aliasing, device units are quarter pixels, so the quarter scaling is combined with M
  // before the inverse is taken.
  if (c->raster.antialias) {
    RMatrix quarter;
    rmatrix_scaling(0x4000, 0x4000, &quarter);
    rmatrix_concat(m, quarter, &m);
  }
  // k is 65536 for bitmaps and 256 for gradients, as canvas_prepare_style_transform passes it.
  // low32 keeps the low 32 bits of each product.
  m.tx = low32(int64_t{m.tx} * k);
  m.ty = low32(int64_t{m.ty} * k);
  RMatrix s = style_matrix;
  s.tx = low32(int64_t{s.tx} * k);
  s.ty = low32(int64_t{s.ty} * k);
  RMatrix both;
  rmatrix_concat(s, m, &both);
  rmatrix_invert(both, out);
}

// Only the entries that may have been set are cleared: a drawing of one
// style need not clear 255.
void clear_fill_table(Canvas* c) {
  for (int32_t i = 0; i < c->fills_set; ++i) c->fills[i] = nullptr;
  c->fills_set = 0;
}

void clear_line_table(Canvas* c) {
  for (int32_t i = 0; i < c->lines_set; ++i) c->lines[i] = LineEntry{};
  c->lines_set = 0;
}

void release_built(Canvas* c) {
  for (FillStyle* s = c->built; s;) {
    FillStyle* next = s->built_next;
    // The style's own resources go first, then its slot returns to the pool. next is read before
    // the free.
    release_style(s);
    free_fill_style(c, s);
    s = next;
  }
  c->built = nullptr;
}

}  // namespace

FillStyle* alloc_fill_style(Canvas* c) {
  // Null when the style pool could not be made; create_canvas catches that through text_style.
  return c->style_pool ? static_cast<FillStyle*>(block_pool_alloc(c->style_pool)) : nullptr;
}

void free_fill_style(Canvas* c, FillStyle* s) { block_pool_free(c->style_pool, s); }

Edge* alloc_edge(Canvas* c) { return c->edge_pool ? static_cast<Edge*>(block_pool_alloc(c->edge_pool)) : nullptr; }

void free_edge(Canvas* c, Edge* e) { block_pool_free(c->edge_pool, e); }

Canvas* create_canvas(PixelBuffer* pb) {
  auto* c = new (std::nothrow) Canvas();
  if (!c) return nullptr;
  c->buffer = pb;
  raster_init(&c->raster);
  raster_bind(&c->raster, pb, nullptr, 1);
  // keep_empty is 1 for both pools, so chunks emptied at each paint stay for the next drawing.
  c->edge_pool = block_pool_create(sizeof(Edge), 600, 1, kEdgeTag);
  c->style_pool = block_pool_create(sizeof(FillStyle), 64, 1, kStyleTag);
  stroke_init(&c->stroker, c, &c->edges);
  // Coarse clips keep device coordinates within the edges' 16 bits.
  c->stroker.clip_mode = 1;
  c->clip_test = 1;
  c->flattener = create_flattener();
  ui::array_init(&c->path_in, sizeof(PathVertex));
  ui::array_init(&c->path_out, sizeof(PathVertex));
  ctf_identity(&c->ctf);
  rmatrix_identity(&c->matrix);
  c->text_style = alloc_fill_style(c);
  // style_pool is checked through text_style, which cannot be had without it.
  if (!c->raster.edge_pool || !c->raster.run_pool || !c->raster.ramp_pool || !c->raster.lut_pool || !c->edge_pool ||
      !c->flattener || !c->text_style) {
    destroy_canvas(c);
    return nullptr;
  }
  fill_style_init(c->text_style, &c->raster);
  set_solid_colour(c, c->text_style, 255, 0, 0, 255);
  prepare_style(c->text_style);
  return c;
}

void destroy_canvas(Canvas* c) {
  if (!c) return;
  // Unpainted styles are freed while their pool still exists; the pool is destroyed below.
  release_built(c);
  if (c->text_style) {
    release_style(c->text_style);
    free_fill_style(c, c->text_style);
  }
  raster_destroy(&c->raster);
  block_pool_destroy(c->edge_pool);
  block_pool_destroy(c->style_pool);
  destroy_flattener(c->flattener);
  ui::array_free(&c->path_in);
  ui::array_free(&c->path_out);
  delete c;
}

void canvas_begin(Canvas* c) {
  end_stroke(c);
  // A drawing that skips canvas_set_matrix gets the identity.
  rmatrix_identity(&c->matrix);
  // Selections and definitions of the last drawing are forgotten. The tables themselves stay until
  // canvas_set_styles clears them.
  c->line_index = c->fill0_index = c->fill1_index = 0;
  c->fill0 = c->fill1 = nullptr;
  c->fill_defs = nullptr;
  c->line_defs = nullptr;
  c->fill_count = c->line_count = 0;
  c->stroke_active = c->fill_active = c->glyph_mode = 0;
}

void canvas_set_styles(Canvas* c, const FillStyleDef* fills, int32_t fill_count, const LineStyleDef* lines,
                       int32_t line_count) {
  // A null table counts as empty whatever its count. A count of 300 becomes 255, and -4 becomes 0.
  c->fill_count = fills ? clamp_count(fill_count) : 0;
  c->fill_defs = c->fill_count ? fills : nullptr;
  c->line_count = lines ? clamp_count(line_count) : 0;
  c->line_defs = c->line_count ? lines : nullptr;
  // Fills go first because line depths start at fill_count.
  canvas_build_fill_styles(c);
  canvas_build_line_styles(c);
}

void canvas_build_fill_styles(Canvas* c) {
  clear_fill_table(c);
  // Entries 1 to fill_count may be set, so fills_set is one past them. Entries of skipped
  // definitions stay null.
  c->fills_set = c->fill_count + 1;
  for (int32_t i = 0; i < c->fill_count; ++i) {
    const FillStyleDef& d = c->fill_defs[i];
    const bool gradient = d.type == kFillLinearGradient || d.type == kFillRadialGradient;
    // Unknown types and gradients without stops build no style.
    if (d.type < kFillLinearGradient || d.type > kFillSolid || (gradient && d.gradient.stop_count == 0)) continue;
    FillStyle* s = new_style(c);
    // Out of style memory, the remaining entries stay null and read none.
    if (!s) return;
    c->fills[i + 1] = s;
    // Depth orders styles by their position in the table.
    s->depth = static_cast<uint32_t>(i);
    if (gradient) {
      GradientFill& g = s->gradient;
      s->kind = kKindGradient;
      g.type = d.type == kFillLinearGradient ? kGradientLinear : kGradientRadial;
      g.matrix = d.gradient.matrix;
      // Stops beyond 8 are dropped. Any stop with alpha below 255 makes the style transparent.
      g.stop_count = d.gradient.stop_count > 8 ? 8 : d.gradient.stop_count;
      for (int k = 0; k < g.stop_count; ++k) {
        g.ratios[k] = d.gradient.ratios[k];
        for (int j = 0; j < 4; ++j) g.colours[k][j] = d.gradient.colours[k][j];
        if (g.colours[k][3] < 255) s->transparent = 1;
      }
      if (ctf_is_active(c->ctf)) {
        ctf_apply_table(c->ctf, &g.colours[0][0], g.stop_count);
        if (ctf_may_add_transparency(c->ctf)) s->transparent = 1;
      }
    } else if (d.type == kFillSolid) {
      set_solid_colour(c, s, d.solid.red, d.solid.green, d.solid.blue, d.solid.alpha);
    } else {
      BitmapFill& b = s->bitmap;
      s->kind = kKindBitmap;
      b.matrix = d.bitmap.matrix;
      // What the style paints when its bitmap has no pixels.
      s->colour.red = 255;
      s->colour.alpha = 255;
      b.ctf = c->ctf;
      b.bitmap = d.bitmap.bitmap;
      // Type 4 is the only bitmap type left, so it maps to the repeat without smoothing.
      b.type = d.type == kFillBitmapRepeat ? kBitmapRepeat
               : d.type == kFillBitmapClipped ? kBitmapClipped
                                              : kBitmapRepeatNoSmooth;
    }
    // Every built style, of any kind, is prepared here.
    canvas_prepare_style_transform(c, s);
  }
}

void canvas_build_line_styles(Canvas* c) {
  clear_line_table(c);
  // Entries 1 to line_count may be set, so lines_set is one past them.
  c->lines_set = c->line_count + 1;
  for (int32_t i = 0; i < c->line_count; ++i) {
    const LineStyleDef& d = c->line_defs[i];
    FillStyle* s = new_style(c);
    if (!s) return;
    // The width is scaled by the current canvas matrix now, so a later canvas_set_matrix leaves it
    // as it is.
    c->lines[i + 1] = {s, rmatrix_scale_width(c->matrix, d.width)};
    // Lines paint above every fill of the same table.
    s->depth = static_cast<uint32_t>(c->fill_count + i);
    set_solid_colour(c, s, d.red, d.green, d.blue, d.alpha);
    canvas_prepare_style_transform(c, s);
  }
}

void canvas_prepare_style_transform(Canvas* c, FillStyle* s) {
  if (s->kind == kKindBitmap) {
    BitmapFill& b = s->bitmap;
    // The transparency test reads the bitmap before a bitmap without pixels falls back, below, to
    // the opaque red set at build time.
    sampling_inverse(c, b.matrix, 65536, &b.inverse);
    if (ctf_may_add_transparency(c->ctf) || (b.bitmap && b.bitmap->has_alpha)) s->transparent = 1;
    if (!bitmap_has_pixels(b.bitmap)) s->kind = kKindSolid;
  } else if (s->kind == kKindGradient) {
    sampling_inverse(c, s->gradient.matrix, 256, &s->gradient.inverse);
  }
  prepare_style(s);
}

void canvas_set_matrix(Canvas* c, const RMatrix& m) { c->matrix = m; }

void canvas_select_styles(Canvas* c, int32_t fill0, int32_t fill1, int32_t line) {
  if (fill0 != -1) c->fill0_index = fill0;
  if (fill1 != -1) c->fill1_index = fill1;
  c->fill0 = fill_at(c, c->fill0_index);
  c->fill1 = fill_at(c, c->fill1_index);
  // For example, select(0, 3, -1) gives fill0 style 3, fill1 none, and the one-style rule.
  if (!c->fill0 && c->fill1) {
    c->fill0 = c->fill1;
    c->fill1 = nullptr;
  }
  c->fill_active = c->fill0 || c->fill1 ? 1 : 0;
  // Two styles take the two-style rule, one style in glyph mode takes winding, and any other case
  // takes one-style.
  c->edge_rule = c->fill1 ? kRuleTwoStyles : (c->glyph_mode ? kRuleWinding : kRuleOneStyle);
  // The old stroke ends before the line index changes, so its end uses its own style.
  end_stroke(c);
  if (line != -1) c->line_index = line;
  open_stroke(c);
}

void canvas_move_to(Canvas* c, int32_t x, int32_t y) {
  c->pen = {x, y};
  // The pen keeps both shape and device coordinates, so each new point is transformed once and
  // segments start at pen_device.
  rmatrix_apply(c->matrix, c->pen, &c->pen_device);
  // A move ends the current stroke and opens a fresh one at the new point.
  end_stroke(c);
  open_stroke(c);
}

void canvas_line_to(Canvas* c, int32_t dx, int32_t dy) {
  const RPoint from = c->pen_device;
  // dx and dy are deltas from the pen in shape units.
  c->pen = {add32(c->pen.x, dx), add32(c->pen.y, dy)};
  rmatrix_apply(c->matrix, c->pen, &c->pen_device);
  QuadCurve q;
  curve_make_line(from, c->pen_device, &q);
  add_segment(c, q);
}

void canvas_hline_to(Canvas* c, int32_t dx) { canvas_line_to(c, dx, 0); }

void canvas_vline_to(Canvas* c, int32_t dy) { canvas_line_to(c, 0, dy); }

void canvas_curve_to(Canvas* c, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
  const RPoint from = c->pen_device;
  const RPoint control{add32(c->pen.x, cdx), add32(c->pen.y, cdy)};
  c->pen = {add32(control.x, adx), add32(control.y, ady)};
  RPoint control_device;
  rmatrix_apply(c->matrix, control, &control_device);
  rmatrix_apply(c->matrix, c->pen, &c->pen_device);
  QuadCurve q;
  curve_make(from, control_device, c->pen_device, &q);
  add_segment(c, q);
}

void canvas_flat_curve_to(Canvas* c, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
  const RPoint control{add32(c->pen.x, cdx), add32(c->pen.y, cdy)};
  const RPoint anchor{add32(control.x, adx), add32(control.y, ady)};
  // Points go to the flattener shifted left by 16 bits and come back rounded with +0x8000 >> 16,
  // so 0x28000 becomes 3.
  const PathVertex path[3] = {{kPathMove, low32(int64_t{c->pen.x} << 16), low32(int64_t{c->pen.y} << 16)},
                              {kPathQuad, low32(int64_t{control.x} << 16), low32(int64_t{control.y} << 16)},
                              {kPathQuad, low32(int64_t{anchor.x} << 16), low32(int64_t{anchor.y} << 16)}};
  ui::array_clear(&c->path_in);
  for (const PathVertex& p : path) ui::array_append(&c->path_in, &p, sizeof p);
  ui::array_clear(&c->path_out);
  flatten_path(c->flattener, &c->path_in, &c->path_out);
  const int32_t n = ui::array_count(&c->path_out);
  for (int32_t i = 0; i < n; ++i) {
    const auto* p = static_cast<const PathVertex*>(ui::array_at(&c->path_out, i, sizeof(PathVertex)));
    // Only line vertices become segments. The leading move is skipped because the pen is already
    // there.
    if (p->command != kPathLine) continue;
    const int32_t x = static_cast<int32_t>((int64_t{p->x} + 0x8000) >> 16);
    const int32_t y = static_cast<int32_t>((int64_t{p->y} + 0x8000) >> 16);
    // canvas_line_to takes deltas, so each rounded point becomes a delta from the current pen, and
    // the pen ends at the rounded anchor.
    canvas_line_to(c, sub32(x, c->pen.x), sub32(y, c->pen.y));
  }
}

void canvas_end_path(Canvas* c) { end_stroke(c); }

void canvas_add_edge(Canvas* c, const QuadCurve& q) {
  EdgeSink sink;
  sink.canvas = c;
  sink.list = &c->edges;
  sink.fill0 = c->fill0;
  sink.fill1 = c->fill1;
  sink.rule = c->edge_rule;
  // clip_test asks for the coarse clip that keeps device coordinates within the edges' 16 bits.
  sink.clip = c->clip_test;
  int32_t depth = 0;
  emit_monotonic_edges(sink, q, &depth);
}

namespace {

// Frees the edges and styles built since canvas_begin.
void drop_built(Canvas* c) {
  // Edges return to the edge pool one by one; next is read before each free.
  for (Edge* e = c->edges; e;) {
    Edge* next = e->next;
    free_edge(c, e);
    e = next;
  }
  c->edges = nullptr;
  release_built(c);
  // Nothing may reach the freed styles.
  clear_fill_table(c);
  clear_line_table(c);
  // Both pointers would reach freed styles.
  c->fill0 = c->fill1 = nullptr;
  c->fill_active = c->stroke_active = 0;
}

}  // namespace

void canvas_paint(Canvas* c) {
  // A stroke left open still gets its ends before its style goes.
  end_stroke(c);
  RasterTarget* rt = &c->raster;
  // Scanning reads the whole edge list and the styles, so freeing waits until it is done.
  raster_begin(rt);
  raster_bucket_edges(rt, c->edges);
  raster_scan(rt);
  drop_built(c);
}

void canvas_discard(Canvas* c) {
  end_stroke(c);
  drop_built(c);
}

void canvas_set_clip(Canvas* c, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  // Clip values come in pixels and become quarter pixels with anti-aliasing, saturated to int32:
  // 2^30 times 4 clamps to INT32_MAX.
  const int64_t k = c->raster.antialias ? 4 : 1;
  auto f = [k](int32_t v) {
    const int64_t s = int64_t{v} * k;
    return static_cast<int32_t>(s < INT32_MIN ? INT32_MIN : (s > INT32_MAX ? INT32_MAX : s));
  };
  raster_intersect_clip(&c->raster, {f(xmin), f(xmax), f(ymin), f(ymax)});
}

void canvas_reset_clip(Canvas* c) {
  RRect r = c->raster.bounds;
  // The reset clip is the target's bounds, in quarter pixels when anti-aliasing is on.
  if (c->raster.antialias) r = {r.xmin * 4, r.xmax * 4, r.ymin * 4, r.ymax * 4};
  c->raster.clip = r;
}

void canvas_antialias_off(Canvas* c) { raster_antialias_off(&c->raster); }

void canvas_set_fast_paths(Canvas* c, bool on) { c->raster.fast_paths = on ? 1 : 0; }

void canvas_antialias_on(Canvas* c) { raster_antialias_on(&c->raster); }

void canvas_set_text_color(Canvas* c, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  FillStyle* s = c->text_style;
  // The style is released and set up again, so nothing of the old colour survives.
  release_style(s);
  fill_style_init(s, &c->raster);
  // Premultiplied and marked transparent below 255, as solid fills are: the
  // blenders take premultiplied colours.
  set_solid_colour(c, s, red & 0xFF, green & 0xFF, blue & 0xFF, alpha & 0xFF);
  prepare_style(s);
}

void canvas_begin_text(Canvas* c) {
  c->glyph_mode = 1;
  // fills_set grows to cover entry 1, so the next table clear removes it. The text style is not on
  // the built list and outlives the paint.
  c->fills[1] = c->text_style;
  if (c->fills_set < 2) c->fills_set = 2;
  // Text is filled only. The indices take effect when canvas_select_styles reads them, for example
  // with -1 for each argument.
  c->stroke_active = 0;
  c->fill0_index = 1;
  c->fill1_index = 0;
  c->line_index = 0;
}

}  // namespace kv::raster
