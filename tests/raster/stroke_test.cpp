// The stroke builder: what a stroke emits (sides, joins, caps, dots), thin
// strokes' whole-unit bands, and wide strokes against cairo_stroke.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_fixture.h"

namespace kv::raster::test {
namespace {

// A stroke has two edges for every unit of length, so its bounding box holds
// about twice the edge pixels of a filled shape's.
constexpr double kStrokeMean = 5.0;

// Pieces a stroked path hands to stroke_emit_edge (horizontal ones included).
int stroke_pieces(const Path& p, int32_t width) {
  Surface s(8, 8);
  s.begin_solid({}, {{width, {0, 0, 0, 255}}});
  canvas_select_styles(s.canvas, 0, 0, 1);
  const int before = s.canvas->stroker.pieces;
  draw_path(s.canvas, p);
  canvas_end_path(s.canvas);
  const int n = s.canvas->stroker.pieces - before;
  canvas_paint(s.canvas);
  return n;
}

Path polyline(std::vector<std::pair<double, double>> pts) {
  Path p;
  for (size_t i = 0; i < pts.size(); ++i) p.push_back({i ? PathOp::kLine : PathOp::kMove, pts[i].first, pts[i].second});
  return p;
}

TEST(Stroke, WideOpenPolyline) {
  // One segment: two sides and two round caps of four pieces (180 degrees).
  EXPECT_EQ(stroke_pieces(polyline({{100, 100}, {400, 160}}), 41), 2 + 4 + 4);
  // Two segments: two sides each, an outer join of (turn + 44) / 45 pieces
  // and a straight inner edge.
  struct Case {
    double turn_deg;
    int join;
  } cases[] = {{60, 2}, {90, 2}, {120, 3}, {150, 4}, {170, 4}};
  for (const Case& c : cases) {
    const double a = c.turn_deg * M_PI / 180;
    const Path p = polyline({{100, 300}, {400, 300}, {400 + 300 * std::cos(a), 300 - 300 * std::sin(a)}});
    EXPECT_EQ(stroke_pieces(p, 41), 2 * 2 + c.join + 1 + 4 + 4) << c.turn_deg;
  }
}

TEST(Stroke, ClosedThinSquare) {
  // Width 2: eight displaced sides, two straight edges at each corner, no caps.
  EXPECT_EQ(stroke_pieces(rect_path(40, 40, 200, 200), 2), 8 + 2 * 4);
  // Open, the same square gets two square ends instead of the closing corner.
  EXPECT_EQ(stroke_pieces(polyline({{40, 40}, {200, 40}, {200, 200}, {40, 200}}), 2), 6 + 2 * 2 + 2);
}

TEST(Stroke, EachSubpathCappedOnce) {
  const Path two = append(polyline({{40, 40}, {300, 80}}), polyline({{40, 200}, {300, 260}}));
  EXPECT_EQ(stroke_pieces(two, 41), 2 * (2 + 4 + 4));
  // The picture: two capsules, nothing between them.
  Surface s(90, 80);
  s.begin_solid({}, {{41, {0, 0, 0, 255}}});
  canvas_select_styles(s.canvas, 0, 0, 1);
  draw_path(s.canvas, two);
  canvas_end_path(s.canvas);
  const int32_t w = s.canvas->lines[1].width;
  canvas_paint(s.canvas);
  expect_close(s, cairo_stroke_path(two, 90, 80, w, true), "two_subpaths", 0.02, -1, kStrokeMean);
}

TEST(Stroke, WideStrokesMatchCairo) {
  struct Case {
    const char* name;
    Path path;
    int32_t width;
  } cases[] = {
      {"corner_60", polyline({{60, 260}, {200, 260}, {200 + 140 * std::cos(M_PI / 3), 260 - 140 * std::sin(M_PI / 3)}}), 41},
      {"corner_120", polyline({{40, 100}, {250, 150}, {60, 260}}), 41},
      {"zigzag", polyline({{30, 60}, {120, 280}, {200, 60}, {290, 280}}), 25},
      {"circle", circle_path(160, 160, 100), 33},
      {"rounded", rounded_rect_path(50, 60, 270, 260, 50), 41},
      {"closed_triangle", polyline({{60, 60}, {280, 100}, {120, 280}, {60, 60}}), 29},
  };
  for (const Case& c : cases) {
    Surface s(80, 80);
    s.begin_solid({}, {{c.width, {0, 0, 0, 255}}});
    canvas_select_styles(s.canvas, 0, 0, 1);
    draw_path(s.canvas, c.path);
    canvas_end_path(s.canvas);
    const int32_t w = s.canvas->lines[1].width;
    canvas_paint(s.canvas);
    expect_close(s, cairo_stroke_path(c.path, 80, 80, w, true), c.name, 0.02, -1, kStrokeMean);
  }
}

TEST(Stroke, ThinStrokesAreWholeUnitBands) {
  // Ink of a thin stroke (1 to 3 units) of a line 40 px or longer: cairo's
  // butt-capped stroke of that width times cos(angle from the nearer axis).
  for (int width = 1; width <= 3; ++width)
    for (double deg : {0.0, 8.0, 20.0, 33.0, 45.0, 57.0, 75.0, 90.0, 120.0, 160.0}) {
      const double a = deg * M_PI / 180, len = 260;
      const Path p = polyline({{160 - len / 2 * std::cos(a), 160 - len / 2 * std::sin(a)},
                               {160 + len / 2 * std::cos(a), 160 + len / 2 * std::sin(a)}});
      Surface s(80, 80);
      s.begin_solid({}, {{width + 1, {0, 0, 0, 255}}});  // widths lose a unit through the matrix
      canvas_select_styles(s.canvas, 0, 0, 1);
      ASSERT_EQ(s.canvas->lines[1].width, width);
      draw_path(s.canvas, p);
      canvas_end_path(s.canvas);
      canvas_paint(s.canvas);
      const CairoImage ref = cairo_stroke_path(p, 80, 80, width, false);
      const Comparison cmp = compare_with_cairo(s, ref);
      const double dx = std::abs(std::lround(p[1].x) - std::lround(p[0].x)),
                   dy = std::abs(std::lround(p[1].y) - std::lround(p[0].y));
      const double cosine = std::max(dx, dy) / std::hypot(dx, dy);
      EXPECT_NEAR(cmp.ink_ours / (cmp.ink_cairo * cosine), 1.0, 0.10)
          << "width " << width << " angle " << deg << " " << dump_surface(s, "thin") << " " << dump_grey(ref, "thin_cairo");
    }
}

TEST(Stroke, TranslucentOverlapsPaintOnce) {
  // Winding fills a self-overlapping outline once: the join area of a
  // translucent stroke is no darker than the rest.
  Surface s(80, 80);
  s.begin_solid({}, {{41, {0, 0, 0, 128}}});
  canvas_select_styles(s.canvas, 0, 0, 1);
  draw_path(s.canvas, polyline({{40, 160}, {280, 160}, {60, 180}}));
  canvas_end_path(s.canvas);
  canvas_paint(s.canvas);
  const Rgb inside = s.at(40, 40);
  EXPECT_EQ(inside, (Rgb{127, 127, 127}));
  EXPECT_EQ(s.at(60, 42), inside);  // where the two segments overlap
  EXPECT_EQ(s.at(20, 40), inside);
}

TEST(Stroke, BuilderDetails) {
  Surface s(8, 8);
  s.begin_solid({}, {{41, {0, 0, 0, 255}}});
  StrokeBuilder& b = s.canvas->stroker;
  FillStyle* paint = s.canvas->lines[1].style;
  // Width 0 gives a thin stroke of 1; snapping raises it to 4.
  stroke_begin(&b, 0, paint);
  EXPECT_EQ(b.width, 1);
  EXPECT_EQ(b.thick, 0);
  // A segment onto its own start emits nothing and keeps last.
  QuadCurve q;
  curve_make_line({10, 10}, {10, 10}, &q);
  int before = b.pieces;
  stroke_segment(&b, q);
  EXPECT_EQ(b.pieces, before);
  EXPECT_EQ(b.last.x, kNoPoint);
  // A dot where the last segment ended, when nothing was started.
  stroke_begin(&b, 3, paint);
  b.last = {100, 100};
  before = b.pieces;
  stroke_end(&b);
  EXPECT_EQ(b.pieces, before + 2);  // a square
  stroke_begin(&b, 40, paint);
  b.last = {100, 100};
  before = b.pieces;
  stroke_end(&b);
  EXPECT_EQ(b.pieces, before + 8);  // two half circles
  // Round joins: points close together or turns over 180 degrees give one
  // straight edge; otherwise one arc piece per 45 degrees (rounded up from 1).
  stroke_begin(&b, 40, paint);
  const RPoint centre{0, 0};
  auto join_pieces = [&](double from_deg, double to_deg, int r) {
    const RPoint a{static_cast<int32_t>(std::lround(r * std::cos(from_deg * M_PI / 180))),
                   static_cast<int32_t>(std::lround(r * std::sin(from_deg * M_PI / 180)))};
    const RPoint c{static_cast<int32_t>(std::lround(r * std::cos(to_deg * M_PI / 180))),
                   static_cast<int32_t>(std::lround(r * std::sin(to_deg * M_PI / 180)))};
    const int n = b.pieces;
    stroke_round_join(&b, a, c, centre);
    return b.pieces - n;
  };
  EXPECT_EQ(join_pieces(0, -30, 20), 1);
  EXPECT_EQ(join_pieces(0, -100, 20), 3);
  EXPECT_EQ(join_pieces(90, -90, 20), 4);
  EXPECT_EQ(join_pieces(0, 30, 20), 1);    // turning the other way: over 180, straight
  EXPECT_EQ(join_pieces(0, -90, 4), 1);    // ends 3 apart: straight
  EXPECT_EQ(join_pieces(0, -0.5, 2000), 1);  // under one degree: straight
  // Snapping: a vertical segment of width 4 moves to the middle of its pixel.
  b.snap_mode = 1;
  stroke_begin(&b, 2, paint);
  EXPECT_EQ(b.width, 4);
  Edge* head = s.canvas->edges;
  curve_make_line({5, 0}, {5, 40}, &q);
  stroke_segment(&b, q);
  int xs[2] = {0, 0}, k = 0;
  for (Edge* e = s.canvas->edges; e != head && k < 2; e = e->next) xs[k++] = e->x0;
  EXPECT_EQ(xs[0] + xs[1], 2 * 6);  // centred on (5 & ~3) | 2
  b.snap_mode = 0;
  canvas_paint(s.canvas);
}

}  // namespace
}  // namespace kv::raster::test
