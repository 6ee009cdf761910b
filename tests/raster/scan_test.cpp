// Scan conversion: exact anti-aliased coverage, rows without anti-aliasing,
// depth order, fill rules against cairo, and 64-bit edge stepping.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "raster/coverage.h"
#include "raster/scan.h"

namespace kv::raster::test {
namespace {


TEST(Scan, AntiAliasingIsExact) {
  // Quarter-pixel x 2 to 40 over 4 pixel rows, black on white: pixel 0 has
  // weight 2 on 4 sub-lines, 2040 >> 4 = 127, then 255 * 129 >> 8 = 128.
  Surface s(16, 6);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(2, 4, 40, 20));
  canvas_end_path(s.canvas);
  canvas_paint(s.canvas);
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(s.at(0, y), (Rgb{128, 128, 128})) << y;
    for (int x = 1; x <= 9; ++x) EXPECT_EQ(s.at(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(s.at(10, y), kWhite) << y;
  }
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(s.at(x, 0), kWhite);
    EXPECT_EQ(s.at(x, 5), kWhite);
  }
}

TEST(Scan, PartialCoverageWeights) {
  // Coverage counts sub-lines times quarter columns: a shape inside one pixel
  // still darkens it, and two runs in a pixel add up.
  struct Case {
    double x0, y0, x1, y1;
    int ink;  // 255 - value of pixel (0, 0)... weights w: 255 * (256 - w * 255 / 16) >> 8
  };
  const Case cases[] = {
      {1, 1, 3, 3, 4},   // 2 columns x 2 sub-lines
      {0, 0, 2, 4, 8},   // half a pixel
      {0, 0, 4, 1, 4},   // one sub-line
      {1, 0, 2, 4, 4},   // one column
  };
  for (const Case& c : cases) {
    Surface s(4, 4);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, rect_path(c.x0, c.y0, c.x1, c.y1));
    canvas_paint(s.canvas);
    const int alpha = c.ink * 255 >> 4;  // accumulated alpha after >> 4
    const int expect = 255 * (256 - alpha) >> 8;
    EXPECT_EQ(s.at(0, 0).r, expect) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    EXPECT_EQ(s.at(1, 0), kWhite);
  }
}

TEST(Scan, RowsWithoutAntiAliasing) {
  // An edge from row 10 to 14 paints rows 10 to 13.
  Surface s(8, 20);
  canvas_antialias_off(s.canvas);
  s.begin_solid({{0, 0, 0, 255}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(2, 10, 6, 14));
  canvas_paint(s.canvas);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = y >= 10 && y < 14 && x >= 2 && x < 6;
      EXPECT_EQ(s.at(x, y), inside ? kBlack : kWhite) << x << "," << y;
    }
  canvas_antialias_on(s.canvas);
  EXPECT_EQ(s.canvas->raster.clip.xmax, 32);
}

// Records what a style's span painter is asked to paint, by pixel row.
struct SpanSpy {
  struct Span {
    int32_t row, x0, x1;
  };
  static inline std::vector<Span> spans[2];
  static inline FillStyle* styles[2];
  static inline SpanPainterFn real[2];
  static void paint(FillStyle* s, int32_t x0, int32_t x1) {
    const int i = s == styles[0] ? 0 : 1;
    spans[i].push_back({s->raster->row_index, x0, x1});
    real[i](s, x0, x1);
  }
};

TEST(Scan, HigherDepthWins) {
  for (int aa = 0; aa < 2; ++aa) {
    Surface s(40, 40);
    if (!aa) canvas_antialias_off(s.canvas);
    const int k = aa ? 4 : 1;
    // Fill 1 (depth 0) red, fill 2 (depth 1) blue; blue is drawn first.
    s.begin_solid({{255, 0, 0, 255}, {0, 0, 255, 255}});
    for (int i = 0; i < 2; ++i) {
      SpanSpy::spans[i].clear();
      SpanSpy::styles[i] = s.canvas->fills[i + 1];
      SpanSpy::real[i] = s.canvas->fills[i + 1]->span;
      s.canvas->fills[i + 1]->span = SpanSpy::paint;
    }
    canvas_select_styles(s.canvas, 2, 0, 0);
    draw_path(s.canvas, rect_path(10 * k, 10 * k, 30 * k, 30 * k));
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, rect_path(0, 0, 20 * k, 20 * k));
    canvas_paint(s.canvas);
    EXPECT_EQ(s.at(15, 15), (Rgb{0, 0, 255}));
    EXPECT_EQ(s.at(5, 5), (Rgb{255, 0, 0}));
    EXPECT_EQ(s.at(25, 25), (Rgb{0, 0, 255}));
    EXPECT_EQ(s.at(15, 5), (Rgb{255, 0, 0}));
    // Red is never painted where blue covers it.
    for (const SpanSpy::Span& sp : SpanSpy::spans[0])
      if (sp.row >= 10) {
        EXPECT_LE(sp.x1, 10) << "row " << sp.row << " aa " << aa;
      }
    EXPECT_EQ(SpanSpy::spans[0].size(), 20u) << aa;  // one span a row
    EXPECT_EQ(SpanSpy::spans[1].size(), 20u) << aa;
  }
}

TEST(Scan, TranslucentOverOpaqueBlendsOverTheStyle) {
  // A translucent style above an opaque one blends over the opaque colour,
  // not over the destination (which is green here).
  Surface s(20, 10, {0, 255, 0});
  s.begin_solid({{255, 0, 0, 255}, {0, 0, 255, 127}});
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(0, 0, 80, 40));
  canvas_select_styles(s.canvas, 2, 0, 0);
  draw_path(s.canvas, rect_path(40, 0, 80, 40));
  canvas_paint(s.canvas);
  // blue 255 * 128 >> 8 = 127 premultiplied; red 255 * (256 - 127) >> 8 = 128.
  EXPECT_EQ(s.at(15, 5), (Rgb{128, 0, 127}));
  EXPECT_EQ(s.at(5, 5), (Rgb{255, 0, 0}));
}

TEST(Scan, FillRulesMatchCairo) {
  struct Case {
    const char* name;
    Path path;
    bool winding;
    int max_delta;  // -1: curves
  };
  const Path two = append(rect_path(40, 40, 200, 200), rect_path(120, 120, 280, 280));
  const Case cases[] = {
      {"overlap_winding", two, true, 80},
      {"overlap_evenodd", two, false, 80},
      {"circle", circle_path(160, 160, 110), false, -1},
      {"circle_winding", circle_path(160, 160, 110), true, -1},
      {"ring_evenodd", append(circle_path(160, 160, 120), circle_path(160, 160, 70)), false, -1},
      {"ring_winding_reversed", append(circle_path(160, 160, 120), circle_path(160, 160, 70, true)), true, -1},
      {"star_winding", star_path(160, 165, 130), true, 80},
      {"star_evenodd", star_path(160, 165, 130), false, 80},
      {"rounded_rect", rounded_rect_path(30, 50, 290, 250, 48), false, -1},
      {"thin_slanted", Path{{PathOp::kMove, 20, 30}, {PathOp::kLine, 300, 150}, {PathOp::kLine, 290, 300},
                            {PathOp::kLine, 20, 30}}, false, 80},
  };
  for (const Case& c : cases) {
    Surface s(80, 80);
    s.begin_solid({{0, 0, 0, 255}});
    s.canvas->glyph_mode = c.winding ? 1 : 0;
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, c.path);
    canvas_end_path(s.canvas);
    canvas_paint(s.canvas);
    const CairoImage ref =
        cairo_fill(c.path, 80, 80, c.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    expect_close(s, ref, c.name, 0.02, c.max_delta);
  }
  // The overlap itself: filled once under winding, empty under even-odd.
  for (int winding = 0; winding < 2; ++winding) {
    Surface s(80, 80);
    s.begin_solid({{0, 0, 0, 255}});
    s.canvas->glyph_mode = winding;
    canvas_select_styles(s.canvas, 1, 0, 0);
    draw_path(s.canvas, two);
    canvas_paint(s.canvas);
    EXPECT_EQ(s.at(40, 40), winding ? kBlack : kWhite);
    EXPECT_EQ(s.at(20, 20), kBlack);
  }
}

TEST(Scan, TwoStyleEdges) {
  // Selecting both fills: one path separates two colours (a shared edge).
  Surface s(20, 10);
  s.begin_solid({{255, 0, 0, 255}, {0, 0, 255, 255}});
  canvas_select_styles(s.canvas, 0, 1, 0);  // only fill 1: used as fill 0
  EXPECT_EQ(s.canvas->edge_rule, kRuleOneStyle);
  EXPECT_EQ(s.canvas->fill0, s.canvas->fills[1]);
  canvas_select_styles(s.canvas, 1, 2, 0);
  EXPECT_EQ(s.canvas->edge_rule, kRuleTwoStyles);
  // The left edge enters red, the middle one leaves red and enters blue,
  // the right one leaves blue.
  const int32_t xs[3] = {0, 40, 80};
  const int32_t sel[3][2] = {{1, 0}, {1, 2}, {2, 0}};
  for (int i = 0; i < 3; ++i) {
    canvas_select_styles(s.canvas, sel[i][0], sel[i][1], -1);
    canvas_move_to(s.canvas, xs[i], 0);
    canvas_line_to(s.canvas, 0, 40);
  }
  canvas_paint(s.canvas);
  EXPECT_EQ(s.at(5, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(s.at(15, 5), (Rgb{0, 0, 255}));
}

TEST(Scan, EdgeSteppingIs64Bit) {
  // Without anti-aliasing (pixel units), a line with |dx| >= 32768 overflows
  // a 32-bit 16.16 step; here it is one clean diagonal.
  {
    Surface s(64, 64);
    canvas_antialias_off(s.canvas);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    // Left edge from (-32000, 0) to (32000, 64): x = -32000 + 1000 y; the
    // right edge is x = 60.
    canvas_move_to(s.canvas, -32000, 0);
    canvas_line_to(s.canvas, 64000, 64);
    canvas_line_to(s.canvas, 60 - 32000, 0);
    canvas_line_to(s.canvas, 0, -64);
    canvas_line_to(s.canvas, -32060, 0);
    canvas_paint(s.canvas);
    EXPECT_EQ(s.at(10, 31), kBlack);  // left edge at -1000
    EXPECT_EQ(s.at(59, 31), kBlack);
    EXPECT_EQ(s.at(60, 31), kWhite);
    EXPECT_EQ(s.at(10, 33), kWhite);  // left edge at 1000, beyond the right one
    EXPECT_EQ(s.at(62, 33), kBlack);
  }
  {
    // The curve (0, 0), (300, 0), (300, 2) (pixels): its first 8.24 x
    // difference is 300 * 2 * 2^24 / 4 = 2.5e9. Its four steps (x 150,
    // 262.5, 337.5, 375 at y 0, 0.25, 0.75, 1.5) pass row 1, and the exact
    // stepping interpolates back from there: x = 375 - 0.5 * 250 = 250.
    Surface s(330, 3);
    canvas_antialias_off(s.canvas);
    s.begin_solid({{0, 0, 0, 255}});
    canvas_select_styles(s.canvas, 1, 0, 0);
    canvas_move_to(s.canvas, 0, 0);
    canvas_curve_to(s.canvas, 300, 0, 0, 2);
    canvas_line_to(s.canvas, 20, 0);
    canvas_line_to(s.canvas, 0, -2);
    canvas_line_to(s.canvas, -320, 0);
    canvas_paint(s.canvas);
    EXPECT_EQ(s.at(1, 0), kBlack);
    EXPECT_EQ(s.at(249, 1), kWhite);
    EXPECT_EQ(s.at(250, 1), kBlack);
  }
}

TEST(Coverage, RunsRecordAtMostTwelveLayers) {
  // Fourteen transparent layers on one sub-scan-line: the twelfth slot holds
  // the deepest one recorded.
  RasterTarget rt;
  raster_init(&rt);
  rt.clip = {0, 64, 0, 4};
  FillStyle styles[14];
  for (int i = 0; i < 14; ++i) {
    fill_style_init(&styles[i], &rt);
    styles[i].transparent = 1;
    styles[i].depth = static_cast<uint32_t>(100 - i);
    styles[i].active_next = i + 1 < 14 ? &styles[i + 1] : nullptr;
  }
  rt.styles = &styles[0];
  CoverageRun* run = init_coverage_run(&rt);
  ASSERT_NE(run, nullptr);
  record_layers(&rt, run);
  EXPECT_EQ(run->count, 1);
  EXPECT_EQ(run->layers[0], 12);
  EXPECT_EQ(run->styles[0][10], &styles[10]);
  EXPECT_EQ(run->styles[0][11], &styles[13]);
  EXPECT_EQ(run->translucent, 1);
  // An opaque layer ends the stack; a different stack clears uniform.
  styles[2].transparent = 0;
  record_layers(&rt, run);
  EXPECT_EQ(run->layers[1], 3);
  EXPECT_EQ(run->uniform, 0);
  // Splitting copies what was recorded.
  CoverageRun* right = split_run(&rt, run, 20);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(run->x1, 20);
  EXPECT_EQ(right->x0, 20);
  EXPECT_EQ(right->x1, 64);
  EXPECT_EQ(right->layers[1], 3);
  EXPECT_EQ(right->styles[0][11], &styles[13]);
  EXPECT_EQ(run->next, right);
  rt.styles = nullptr;
  rt.runs = run;
  raster_destroy(&rt);
}

}  // namespace
}  // namespace kv::raster::test
