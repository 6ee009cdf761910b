// The canvas: edge building, style tables, selection, stroke bookkeeping,
// far-out coordinates, clips, the flattener and steady frames without heap
// allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "alloc_counter.h"
#include "canvas_fixture.h"
#include "raster/block_pool.h"

namespace kv::raster::test {
namespace {


// Edges one segment makes (fill active, identity matrix).
int edges_of(const QuadCurve& q) {
  Surface s(8, 8);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  canvas_add_edge(s.canvas, q);
  const int n = s.count_edges();
  canvas_paint(s.canvas);
  return n;
}

QuadCurve curve(int x0, int y0, int cx, int cy, int x2, int y2) { return {{x0, y0}, {cx, cy}, {x2, y2}, 0}; }
QuadCurve line(int x0, int y0, int x2, int y2) {
  QuadCurve q;
  curve_make_line({x0, y0}, {x2, y2}, &q);
  return q;
}

TEST(Canvas, EdgeBuilding) {
  struct Case {
    const char* name;
    QuadCurve q;
    int edges;
  } cases[] = {
      {"horizontal", line(0, 5, 100, 5), 0},
      {"vertical", line(3, 0, 3, 1000), 1},  // lines are never split by height
      {"curve 256 tall", curve(0, 0, 60, 128, 0, 256), 1},
      {"curve 257 tall", curve(0, 0, 60, 128, 0, 257), 2},
      {"upwards 257 tall", curve(0, 257, 60, 128, 0, 0), 2},
      {"control 2 above", curve(0, 10, 20, 8, 40, 100), 1},
      {"control 3 above", curve(0, 10, 20, 7, 40, 100), 2},
      {"control 2 below", curve(0, 10, 20, 102, 40, 100), 1},
      {"flat curve", curve(0, 5, 50, 5, 100, 5), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(edges_of(c.q), c.edges) << c.name;
  {
    // The snapped control lies on the end.
    Surface s(8, 8);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    canvas_add_edge(s.canvas, curve(0, 10, 20, 8, 40, 100));
    ASSERT_EQ(s.count_edges(), 1);
    EXPECT_EQ(s.canvas->edges->cy, 10);
    canvas_paint(s.canvas);
  }

  // A rectangle drawn by its four sides has two edges; both run downwards.
  Surface s(8, 8);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(4, 4, 20, 24));
  ASSERT_EQ(s.count_edges(), 2);
  for (const Edge* e = s.canvas->edges; e; e = e->next) {
    EXPECT_LT(e->y0, e->y2);
    EXPECT_EQ(e->line, 1);
    EXPECT_EQ(e->rule, kRuleOneStyle);
  }
  EXPECT_EQ(s.canvas->edges->direction, -1);       // the left side, drawn upwards (pushed last)
  EXPECT_EQ(s.canvas->edges->next->direction, 1);  // the right side, drawn downwards
  canvas_paint(s.canvas);
}

TEST(Canvas, SnappedAndSplitCurvesStayMonotonic) {
  // Every edge a curve makes has its control within its y range.
  for (int cy = -40; cy <= 140; cy += 7) {
    Surface s(8, 8);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    canvas_add_edge(s.canvas, curve(0, 10, 30, cy, 60, 100));
    for (const Edge* e = s.canvas->edges; e; e = e->next) {
      EXPECT_LE(e->y0, e->cy) << cy;
      EXPECT_LE(e->cy, e->y2) << cy;
      EXPECT_LE(e->y2 - e->y0, 256);
    }
    canvas_paint(s.canvas);
  }
}

TEST(Canvas, SolidStyles) {
  Surface s(8, 8);
  s.begin_solid({{255, 0, 0, 254}, {255, 0, 0, 255}, {10, 20, 30, 0}});
  const FillStyle* t = s.canvas->fills[1];
  EXPECT_EQ(t->colour.red, 254);
  EXPECT_EQ(t->colour.alpha, 254);
  EXPECT_EQ(t->transparent, 1);
  const FillStyle* o = s.canvas->fills[2];
  EXPECT_EQ(o->colour.red, 255);
  EXPECT_EQ(o->transparent, 0);
  EXPECT_EQ(s.canvas->fills[3]->colour.red, 0);  // alpha 0 premultiplies to nothing
  EXPECT_EQ(s.canvas->fills[0], nullptr);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(s.canvas->fills[i]->depth, static_cast<uint32_t>(i - 1));
  canvas_paint(s.canvas);
}

TEST(Canvas, StyleTableLimitsAndTypes) {
  Surface s(8, 8);
  std::vector<FillStyleDef> defs(300);
  for (FillStyleDef& d : defs) d.type = kFillSolid;
  defs[3].type = 6;   // unknown types build no style
  defs[4].type = -1;
  defs[5].type = kFillLinearGradient;  // no stops: no style
  defs[5].gradient.stop_count = 0;
  defs[6].type = kFillRadialGradient;  // more than 8 stops count as 8
  defs[6].gradient.stop_count = 12;
  for (int k = 0; k < 8; ++k) {
    defs[6].gradient.ratios[k] = static_cast<uint8_t>(k * 30);
    defs[6].gradient.colours[k][3] = 255;
  }
  std::vector<LineStyleDef> lines(2);
  lines[0].width = 8;
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, defs.data(), 300, lines.data(), 2);
  EXPECT_EQ(s.canvas->fill_count, 255);
  EXPECT_NE(s.canvas->fills[255], nullptr);
  EXPECT_EQ(s.canvas->fills[4], nullptr);
  EXPECT_EQ(s.canvas->fills[5], nullptr);
  EXPECT_EQ(s.canvas->fills[6], nullptr);
  ASSERT_NE(s.canvas->fills[7], nullptr);
  EXPECT_EQ(s.canvas->fills[7]->gradient.stop_count, 8);
  EXPECT_EQ(s.canvas->fills[7]->depth, 6u);
  // Lines paint above every fill: depth fill count + index.
  ASSERT_NE(s.canvas->lines[1].style, nullptr);
  EXPECT_EQ(s.canvas->lines[1].style->depth, 255u);
  EXPECT_EQ(s.canvas->lines[2].style->depth, 256u);
  EXPECT_EQ(s.canvas->lines[1].width, rmatrix_scale_width(s.canvas->matrix, 8));
  // Selecting an index without a style selects none.
  canvas_select_styles(s.canvas, 4, 0, 3);
  EXPECT_EQ(s.canvas->fill_active, 0);
  EXPECT_EQ(s.canvas->stroke_active, 0);
  EXPECT_EQ(s.canvas->line_index, 0);
  canvas_select_styles(s.canvas, 1, 0, 1);
  EXPECT_EQ(s.canvas->fill_active, 1);
  EXPECT_EQ(s.canvas->stroke_active, 1);
  // -1 keeps what is selected.
  canvas_select_styles(s.canvas, -1, -1, -1);
  EXPECT_EQ(s.canvas->fill0, s.canvas->fills[1]);
  EXPECT_EQ(s.canvas->stroke_active, 1);
  canvas_select_styles(s.canvas, 0, -1, 0);
  EXPECT_EQ(s.canvas->fill_active, 0);
  EXPECT_EQ(s.canvas->stroke_active, 0);
  // Glyph mode gives single fills the winding rule.
  s.canvas->glyph_mode = 1;
  canvas_select_styles(s.canvas, 2, 0, 0);
  EXPECT_EQ(s.canvas->edge_rule, kRuleWinding);
  canvas_paint(s.canvas);
  // After the paint the tables read none.
  EXPECT_EQ(s.canvas->fills[1], nullptr);
  EXPECT_EQ(s.canvas->built, nullptr);
}

TEST(Canvas, GradientTransparencyAndMissingBitmap) {
  Surface s(40, 10, {0, 0, 255});
  FillStyleDef defs[3];
  defs[0].type = kFillLinearGradient;
  defs[0].gradient.stop_count = 2;
  defs[0].gradient.ratios[1] = 255;
  defs[0].gradient.colours[0][3] = 128;  // translucent first stop
  defs[0].gradient.colours[1][3] = 255;
  rmatrix_identity(&defs[0].gradient.matrix);
  defs[1] = defs[0];
  defs[1].gradient.colours[0][3] = 255;  // opaque
  defs[2].type = kFillBitmapClipped;     // no bitmap: opaque red
  rmatrix_identity(&defs[2].bitmap.matrix);
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, defs, 3, nullptr, 0);
  EXPECT_EQ(s.canvas->fills[1]->transparent, 1);
  EXPECT_EQ(s.canvas->fills[2]->transparent, 0);
  EXPECT_EQ(s.canvas->fills[3]->transparent, 0);
  canvas_select_styles(s.canvas, 3, 0, 0);
  draw_path(s.canvas, rect_path(0, 0, 160, 40));
  canvas_paint(s.canvas);
  EXPECT_EQ(s.at(20, 5), (Rgb{255, 0, 0}));
}

TEST(Canvas, GradientWithoutRampPaintsItsFirstStop) {
  Surface s(10, 10);
  FillStyleDef d;
  d.type = kFillLinearGradient;
  d.gradient.stop_count = 2;
  d.gradient.ratios[1] = 255;
  const uint8_t first[4] = {200, 100, 50, 128}, last[4] = {0, 0, 0, 255};
  std::memcpy(d.gradient.colours[0], first, 4);
  std::memcpy(d.gradient.colours[1], last, 4);
  rmatrix_identity(&d.gradient.matrix);
  BlockPool* ramps = s.canvas->raster.ramp_pool;
  s.canvas->raster.ramp_pool = nullptr;  // no ramp to be had
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  s.canvas->raster.ramp_pool = ramps;
  const FillStyle* g = s.canvas->fills[1];
  EXPECT_EQ(g->gradient.ramp, nullptr);
  EXPECT_EQ(g->colour.red, 200 * 129 >> 8);
  EXPECT_EQ(g->colour.green, 100 * 129 >> 8);
  EXPECT_EQ(g->colour.blue, 50 * 129 >> 8);
  EXPECT_EQ(g->colour.alpha, 128);
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(0, 0, 40, 40));
  canvas_paint(s.canvas);
  // 100 over white: 255 * 128 >> 8 + 100 = 227.
  EXPECT_EQ(s.at(5, 5), (Rgb{127 + 100, 127 + 50, 127 + 25}));
}

TEST(Canvas, StrokeEndsOnceAcrossEndPathAndMove) {
  // The front end ends a path and then moves: the caps come once.
  auto count = [](bool extra_move, bool extra_end) {
    Surface s(40, 40);
    s.begin_solid({}, {{40, {0, 0, 0, 255}}});
    canvas_select_styles(s.canvas, 0, 0, 1);
    canvas_move_to(s.canvas, 20, 20);
    canvas_line_to(s.canvas, 80, 30);
    canvas_end_path(s.canvas);
    if (extra_end) canvas_end_path(s.canvas);
    if (extra_move) canvas_move_to(s.canvas, 100, 100);
    const int pieces = s.canvas->stroker.pieces;
    canvas_paint(s.canvas);
    return pieces;
  };
  const int base = count(false, false);
  EXPECT_GT(base, 2);
  EXPECT_EQ(count(true, false), base);
  EXPECT_EQ(count(true, true), base);
  // Selecting styles ends the stroke too, once.
  Surface s(40, 40);
  s.begin_solid({}, {{2, {0, 0, 0, 255}}});
  canvas_select_styles(s.canvas, 0, 0, 1);
  canvas_move_to(s.canvas, 20, 20);
  canvas_line_to(s.canvas, 60, 0);
  canvas_end_path(s.canvas);
  const int after_end = s.canvas->stroker.pieces;
  canvas_select_styles(s.canvas, 0, 0, 1);
  canvas_end_path(s.canvas);
  EXPECT_EQ(s.canvas->stroker.pieces, after_end);
  // A line after the end of a path starts a new subpath with its own ends.
  canvas_end_path(s.canvas);
  canvas_line_to(s.canvas, 0, 60);
  canvas_end_path(s.canvas);
  EXPECT_EQ(s.canvas->stroker.pieces, after_end + 4);  // two sides, two square ends
  canvas_paint(s.canvas);
}

TEST(Canvas, FarOutCoordinates) {
  // Device coordinates beyond the edges' 16 bits neither wrap into stray
  // spans nor recurse without bound.
  {
    Surface s(20, 20);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, rect_path(-1000000, -1000000, 1000000, 1000000));
    canvas_paint(s.canvas);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(s.at(x, y), kBlack) << x << "," << y;
  }
  {
    // Wholly outside (left, right, above, below): nothing painted.
    Surface s(20, 20);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, rect_path(-900000, 10, -40000, 60));
    draw_path(s.canvas, rect_path(40000, 10, 900000, 60));
    draw_path(s.canvas, rect_path(10, -900000, 60, -40000));
    draw_path(s.canvas, rect_path(10, 40000, 60, 900000));
    canvas_paint(s.canvas);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(s.at(x, y), kWhite) << x << "," << y;
  }
  {
    // A triangle with one vertex near 2^31 covers the picture; its far
    // edges' midpoints do not wrap around.
    Surface s(20, 20);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    canvas_move_to(s.canvas, 0, -40);
    canvas_line_to(s.canvas, 2000000000, 80);
    canvas_line_to(s.canvas, -2000000000, 80);
    canvas_line_to(s.canvas, 0, -160);
    canvas_paint(s.canvas);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(s.at(x, y), kBlack) << x << "," << y;
  }
  {
    // Curves with far controls, strokes through far points.
    Surface s(20, 20);
    s.begin_solid({{0, 0, 0, 255}}, {{12, {0, 0, 255, 255}}, {2, {0, 255, 0, 255}}});
    canvas_select_styles(s.canvas, 1, 0, 1);
    canvas_move_to(s.canvas, 0, 0);
    canvas_curve_to(s.canvas, 2000000000, 2000000000, -2000000000, -1999999000);
    canvas_curve_to(s.canvas, -2000000000, 5, 2000000000, 1000);
    canvas_line_to(s.canvas, 0, -2000);
    canvas_select_styles(s.canvas, -1, -1, 2);
    canvas_move_to(s.canvas, -100000, 40);
    canvas_curve_to(s.canvas, 200000, -300000, 100000, 300000);
    canvas_end_path(s.canvas);
    for (const Edge* e = s.canvas->edges; e; e = e->next) {
      ASSERT_LT(e->y0, e->y2);
      ASSERT_LE(e->y2 - e->y0, 65535);
    }
    canvas_paint(s.canvas);
  }
}

TEST(Canvas, CoarseClipChangesNothingWithin16000) {
  // The same drawing with the coarse clips on and off.
  auto draw = [](bool clip) {
    auto s = std::make_unique<Surface>(60, 60);
    s->canvas->clip_test = clip;
    s->canvas->stroker.clip_mode = clip;
    s->begin_solid({{0, 0, 0, 255}, {200, 0, 0, 128}}, {{9, {0, 0, 255, 200}}});
    canvas_select_styles(s->canvas, 1, 0, 0);
    draw_path(s->canvas, star_path(100, 100, 15900));
    canvas_select_styles(s->canvas, 2, 0, 1);
    draw_path(s->canvas, circle_path(120, 120, 15000));
    draw_path(s->canvas, Path{{PathOp::kMove, -15990, 30}, {PathOp::kQuad, 15990, 200, 100, -15990}});
    canvas_end_path(s->canvas);
    canvas_paint(s->canvas);
    return s;
  };
  const auto a = draw(true), b = draw(false);
  EXPECT_EQ(a->bytes, b->bytes);
}

TEST(Canvas, ClipShrinksUntilReset) {
  Surface s(20, 20);
  canvas_set_clip(s.canvas, 5, 15, 4, 12);
  canvas_set_clip(s.canvas, 0, 10, 0, 20);  // only shrinks
  EXPECT_EQ(s.canvas->raster.clip.xmin, 20);
  EXPECT_EQ(s.canvas->raster.clip.xmax, 40);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(0, 0, 80, 80));
  canvas_paint(s.canvas);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(s.at(x, y), x >= 5 && x < 10 && y >= 4 && y < 12 ? kBlack : kWhite) << x << "," << y;
  canvas_reset_clip(s.canvas);
  EXPECT_EQ(s.canvas->raster.clip.xmax, 80);
  canvas_antialias_off(s.canvas);
  canvas_set_clip(s.canvas, 0, 5, 0, 5);
  EXPECT_EQ(s.canvas->raster.clip.xmax, 5);
  canvas_antialias_on(s.canvas);
  EXPECT_EQ(s.canvas->raster.clip.xmax, 20);
}

TEST(Canvas, TextStyleAndWinding) {
  Surface s(20, 20);
  canvas_begin(s.canvas);
  canvas_set_text_color(s.canvas, 0x110, 0x20, 0x30, 0x1FF);  // low 8 bits
  canvas_begin_text(s.canvas);
  canvas_select_styles(s.canvas, 1, 0, 0);
  EXPECT_EQ(s.canvas->edge_rule, kRuleWinding);
  // Two overlapping contours of a glyph: the overlap filled once.
  draw_path(s.canvas, append(rect_path(0, 0, 48, 48), rect_path(24, 24, 72, 72)));
  canvas_paint(s.canvas);
  EXPECT_EQ(s.at(8, 8), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(s.at(16, 16), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(s.at(9, 9), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(s.at(15, 3), kWhite);
}

TEST(Canvas, Flattener) {
  Flattener* f = create_flattener();
  ASSERT_NE(f, nullptr);
  ui::DynArray in, out;
  ui::array_init(&in, sizeof(PathVertex));
  ui::array_init(&out, sizeof(PathVertex));
  const PathVertex path[] = {{kPathMove, 0, 0},           {kPathLine, 100 << 16, 0},       {kPathLine, 100 << 16, 50 << 16},
                             {kPathMove, 0, 100 << 16},   {kPathQuad, 50 << 16, 0},        {kPathQuad, 100 << 16, 100 << 16},
                             {kPathCubic, 0, 200 << 16},  {kPathCubic, 100 << 16, 200 << 16}, {kPathCubic, 0, 100 << 16}};
  for (const PathVertex& p : path) ui::array_append(&in, &p, sizeof p);
  flatten_path(f, &in, &out);
  const auto* v = static_cast<const PathVertex*>(ui::array_data(&out));
  const int n = ui::array_count(&out);
  ASSERT_GT(n, 10);
  EXPECT_EQ(v[0].command, kPathMove);
  EXPECT_EQ(v[2].x, 100 << 16);
  EXPECT_EQ(v[3].command, kPathClose);  // a move after a polygon of three points closes it
  EXPECT_EQ(v[4].command, kPathMove);
  EXPECT_EQ(v[n - 2].command, kPathClose);
  EXPECT_EQ(v[n - 1].command, kPathEnd);
  // Curve points lie on the curves: the quadratic's apex is at y = 50.
  int min_y = INT32_MAX;
  for (int i = 5; i < n - 2; ++i) {
    EXPECT_EQ(v[i].command, kPathLine);
    min_y = std::min(min_y, v[i].y);
  }
  EXPECT_NEAR(min_y / 65536.0, 50, 0.5);
  // The transform applies to every point.
  const double m[6] = {2, 0, 0, 2, 10, 20};
  set_flattener_transform(f, m);
  ui::array_clear(&out);
  flatten_path(f, &in, &out);
  v = static_cast<const PathVertex*>(ui::array_data(&out));
  EXPECT_EQ(v[1].x, 210 << 16);
  EXPECT_EQ(v[1].y, 20 << 16);
  ui::array_free(&in);
  ui::array_free(&out);
  destroy_flattener(f);

  // The canvas's flat curve: lines to the anchor.
  Surface s(30, 30);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  canvas_move_to(s.canvas, 0, 0);
  canvas_flat_curve_to(s.canvas, 100, 0, 0, 100);
  EXPECT_EQ(s.canvas->pen.x, 100);
  EXPECT_EQ(s.canvas->pen.y, 100);
  EXPECT_GT(s.count_edges(), 3);
  for (const Edge* e = s.canvas->edges; e; e = e->next) EXPECT_EQ(e->line, 1);
  canvas_line_to(s.canvas, -100, 0);
  canvas_line_to(s.canvas, 0, -100);
  canvas_paint(s.canvas);
  EXPECT_EQ(s.at(2, 20), kBlack);
  EXPECT_EQ(s.at(20, 2), kWhite);
}

// Under the address sanitizer allocations are not counted: there the frames
// still run (the sanitizer checks the pools) and must paint alike.
TEST(Canvas, SteadyFramesAllocateNothing) {
  const bool counting = heap_counting_available();
  Surface s(200, 150);
  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(pixels.data());
  bm.format = kBitmap32;
  bm.width = bm.height = 64;
  bm.stride = 256;
  FillStyleDef defs[5];
  defs[0].solid = {30, 60, 90, 255};
  defs[1].solid = {200, 0, 0, 100};
  defs[2].type = kFillRadialGradient;
  defs[2].gradient.stop_count = 2;
  defs[2].gradient.ratios[1] = 255;
  defs[2].gradient.colours[0][0] = 255;
  defs[2].gradient.colours[0][3] = defs[2].gradient.colours[1][3] = 255;
  rmatrix_scaling(0x400, 0x400, &defs[2].gradient.matrix);
  defs[3].type = kFillBitmapRepeat;
  defs[3].bitmap.bitmap = &bm;
  rmatrix_scaling(0x60000, 0x60000, &defs[3].bitmap.matrix);
  defs[4] = defs[3];
  defs[4].type = kFillBitmapClipped;
  LineStyleDef lines[2];
  lines[0] = {24, 0, 0, 0, 255};
  lines[1] = {2, 0, 0, 255, 180};
  std::vector<Path> paths;
  for (int i = 1; i <= 5; ++i) {
    paths.push_back(rounded_rect_path(20 + 90 * (i - 1), 20 + 40 * (i % 3), 300 + 90 * (i - 1), 300 + 40 * (i % 3), 40));
    paths.push_back(circle_path(400, 300, 50 + 30 * i));
  }
  auto frame = [&] {
    s.clear({255, 255, 255});  // translucent fills would build up over the last frame
    canvas_begin(s.canvas);
    canvas_set_styles(s.canvas, defs, 5, lines, 2);
    for (int i = 1; i <= 5; ++i) {
      canvas_select_styles(s.canvas, i, 0, i % 2 + 1);
      draw_path(s.canvas, paths[2 * (i - 1)]);
      draw_path(s.canvas, paths[2 * (i - 1) + 1]);
    }
    canvas_end_path(s.canvas);
    canvas_paint(s.canvas);
  };
  const int64_t start = heap_allocations();
  frame();
  if (counting) {
    EXPECT_GT(heap_allocations() - start, 0);  // the pools grow on the first frame
  }
  frame();
  const std::vector<uint8_t> second = s.bytes;
  const int64_t before = heap_allocations();
  frame();
  frame();
  if (counting) {
    EXPECT_EQ(heap_allocations() - before, 0);
  }
  EXPECT_EQ(s.bytes, second);
  EXPECT_EQ(bm.use_count, 0);
}

}  // namespace
}  // namespace kv::raster::test
