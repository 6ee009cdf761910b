// The rasterizer's fast paths (rows whose sub-scan-lines repeat, opaque
// solid paints resolved from per-pixel sums, the bilinear row kernels and
// solid spans) against the general paths: the same bytes on random scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "canvas_fixture.h"
#include "pixel_buffer24.h"
#include "raster/fast_paths.h"
#include "raster/fill_style.h"
#include "raster/pixel_formats.h"
#include "raster/raster_target.h"
#include "raster/scan.h"

namespace kv::raster {
namespace {

using test::Surface;

RMatrix scaled(double s, double tx, double ty) {
  const auto f = static_cast<Fixed>(std::lround(s * 65536));
  return {f, 0, 0, f, static_cast<int32_t>(std::lround(tx)), static_cast<int32_t>(std::lround(ty))};
}

// A w x h 32-bit bitmap of random opaque texels, held in *texels.
Bitmap random_tile(std::mt19937& rng, int w, int h, std::vector<uint32_t>* texels) {
  texels->resize(static_cast<size_t>(w) * h);
  for (uint32_t& t : *texels) t = 0xFF000000u | (rng() & 0xFFFFFFu);
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(texels->data());
  bm.format = kBitmap32;
  bm.width = w;
  bm.height = h;
  bm.stride = w * 4;
  return bm;
}

// One random scene: rectangles (on whole pixels, on quarter pixels, and
// thin), circles, opaque and translucent colours and a tiled bilinear bitmap
// at a random scale, drawn into a fresh surface; its bytes.
std::vector<uint8_t> draw_scene(unsigned seed, bool fast, bool antialias) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int w = pick(40, 150), h = pick(30, 90);
  std::vector<uint32_t> texels;
  Bitmap bm = random_tile(rng, 37, 29, &texels);
  const int shapes = pick(1, 12);
  std::vector<FillStyleDef> fills(static_cast<size_t>(shapes));
  for (FillStyleDef& d : fills) {
    if (pick(0, 3) == 0) {
      d.type = kFillBitmapRepeat;
      d.bitmap.bitmap = &bm;
      d.bitmap.matrix = scaled(pick(2, 40) / 4.0, pick(-400, 400), pick(-400, 400));
    } else {
      d.type = kFillSolid;
      d.solid = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                 static_cast<uint8_t>(pick(0, 2) ? 255 : pick(0, 255))};
    }
  }
  Surface s(w, h, {200, 100, 50});
  canvas_set_fast_paths(s.canvas, fast);
  if (!antialias) canvas_antialias_off(s.canvas);
  const int unit = antialias ? 4 : 1;
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, fills.data(), shapes, nullptr, 0);
  for (int i = 0; i < shapes; ++i) {
    canvas_select_styles(s.canvas, i + 1, 0, 0);
    // Whole pixels, any device unit, thin (1 to 3 units) or a circle.
    const int kind = pick(0, 3);
    const int grid = kind == 0 ? unit : 1;
    const double x0 = pick(-5 * unit, (w + 2) * unit) / grid * grid, y0 = pick(-5 * unit, (h + 2) * unit) / grid * grid;
    const double x1 = x0 + (kind == 2 ? pick(1, 3) : pick(1, w * unit) / grid * grid + grid);
    const double y1 = y0 + pick(1, h * unit) / grid * grid + grid;
    draw_path(s.canvas, kind == 3 ? test::circle_path(x0, y0, pick(2, 30) * unit) : test::rect_path(x0, y0, x1, y1));
  }
  canvas_end_path(s.canvas);
  canvas_paint(s.canvas);
  return s.bytes;
}

TEST(FastPaths, RandomScenesMatchTheGeneralPaths) {
  for (bool antialias : {true, false})
    for (unsigned seed = 1; seed <= 300; ++seed)
      ASSERT_EQ(draw_scene(seed, true, antialias), draw_scene(seed, false, antialias))
          << "seed " << seed << (antialias ? " anti-aliased" : " aliased");
}

// A closed polygon through (x, y) pairs in device units.
test::Path polygon(const std::vector<std::pair<double, double>>& pts) {
  test::Path p;
  for (size_t i = 0; i <= pts.size(); ++i)
    p.push_back({i == 0 ? test::PathOp::kMove : test::PathOp::kLine, pts[i % pts.size()].first,
                 pts[i % pts.size()].second});
  return p;
}

// n corners around (cx, cy), radii alternating r and r2, turned by a.
test::Path star(double cx, double cy, int n, double r, double r2, double a) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double rr = i % 2 ? r2 : r, t = a + 2 * M_PI * i / n;
    pts.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
  }
  return polygon(pts);
}

// One random anti-aliased scene of shapes as the window draws them, on
// random bytes: rotated and concave polygons, rectangles on quarter pixels,
// small rotated squares, rings and dotted stems at text size, circles and
// rounded rectangles, overlapping at several depths; some shapes with two
// fills, some outlines filled by the winding rule (text), some stroked,
// some paints clipped (on pixels or off them), several paints on one
// canvas, either row order, some rows addressed from an x offset. Most
// scenes are opaque solid colours only; some bring a translucent colour or a
// bitmap. The bytes of every paint in turn.
std::vector<uint8_t> draw_polygon_scene(unsigned seed, bool fast) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const int w = pick(8, 160), h = pick(6, 90), x_offset = pick(0, 3) == 0 ? pick(1, 5) : 0;
  const int stride = (w + x_offset) * 3 + pick(0, 5);
  const bool bottom_up = pick(0, 1) != 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(stride) * h);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  std::vector<uint32_t> texels;
  Bitmap bm = random_tile(rng, 7, 5, &texels);
  int owner = 0;
  PixelBuffer pb = test::pixel_buffer24(&owner, w, h, stride, bottom_up, bytes.data());
  pb.x_offset = x_offset;
  Canvas* c = create_canvas(&pb);
  canvas_set_fast_paths(c, fast);
  std::vector<uint8_t> out;
  const bool mixed = pick(0, 4) == 0;
  for (int paint = pick(1, 3); paint > 0; --paint) {
    const bool text = pick(0, 3) == 0;
    if (pick(0, 3) == 0) canvas_set_clip(c, pick(-2, w / 2), pick(w / 2, w + 2), pick(-2, h / 2), pick(h / 2, h + 2));
    if (pick(0, 7) == 0)  // a clip off the pixel grid (device units)
      raster_intersect_clip(&c->raster, {pick(0, 2 * w), pick(2 * w, 4 * w), pick(0, 2 * h), pick(2 * h, 4 * h)});
    canvas_begin(c);
    const int shapes = pick(1, 40);
    std::vector<FillStyleDef> fills(static_cast<size_t>(shapes));
    std::vector<LineStyleDef> lines(3);
    for (FillStyleDef& d : fills) {
      d.type = kFillSolid;
      d.solid = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
      if (mixed && pick(0, 5) == 0) {
        if (pick(0, 1)) {
          d.solid.alpha = static_cast<uint8_t>(pick(0, 254));
        } else {
          d.type = kFillBitmapRepeat;
          d.bitmap.bitmap = &bm;
          d.bitmap.matrix = scaled(pick(2, 20) / 4.0, pick(-40, 40), pick(-40, 40));
        }
      }
    }
    for (LineStyleDef& l : lines)
      l = {pick(1, 12), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
           static_cast<uint8_t>(mixed && pick(0, 1) ? pick(0, 255) : 255)};
    if (text) {
      canvas_set_text_color(c, pick(0, 255), pick(0, 255), pick(0, 255), mixed && pick(0, 1) ? pick(0, 255) : 255);
      canvas_begin_text(c);
      canvas_select_styles(c, 1, 0, 0);
    } else {
      canvas_set_styles(c, fills.data(), shapes, lines.data(), pick(0, 1) ? 3 : 0);
    }
    const double W = w * 4, H = h * 4;
    for (int i = 0; i < shapes; ++i) {
      if (!text) {
        const int line = pick(0, 5) == 0 ? pick(1, 3) : 0;
        canvas_select_styles(c, line && pick(0, 1) ? 0 : i + 1, pick(0, 4) == 0 ? pick(1, shapes) : 0, line);
      }
      const double x = real(-0.2 * W, 1.2 * W), y = real(-0.2 * H, 1.2 * H);
      test::Path p;
      switch (pick(0, 7)) {
        case 0: {  // a polygon of 3 to 8 corners, convex or not
          std::vector<std::pair<double, double>> pts;
          for (int k = pick(3, 8); k > 0; --k) pts.push_back({x + real(-0.6, 0.6) * W, y + real(-0.6, 0.6) * H});
          p = polygon(pts);
          break;
        }
        case 1: p = star(x, y, 2 * pick(3, 6), real(4, 0.7 * W), real(2, 0.3 * W), real(0, 6.3)); break;
        case 2: p = test::rect_path(x, y, x + real(1, W), y + real(1, H)); break;
        case 3: p = star(x, y, 4, real(10, 50), real(10, 50), real(0, 6.3)); break;  // a small turned square
        case 4:  // a ring
          p = test::append(test::circle_path(x, y, real(8, 20)), test::circle_path(x, y, real(3, 7), true));
          break;
        case 5:  // a dotted stem
          p = test::append(test::rect_path(x, y, x + real(3, 8), y + real(12, 40)), test::circle_path(x + 3, y - 6, 3));
          break;
        case 6: p = test::circle_path(x, y, real(1, 0.5 * W)); break;
        default: p = test::rounded_rect_path(x, y, x + real(8, W), y + real(8, H), real(1, 8)); break;
      }
      test::draw_path(c, p);
    }
    canvas_end_path(c);
    canvas_paint(c);
    canvas_reset_clip(c);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  destroy_canvas(c);
  return out;
}

TEST(FastPaths, PolygonScenesMatchTheGeneralPaths) {
  for (unsigned seed = 1; seed <= 1500; ++seed)
    ASSERT_EQ(draw_polygon_scene(seed, true), draw_polygon_scene(seed, false)) << "seed " << seed;
}

// The SSE2 bilinear sampler over long runs at scales around 1.5, near the
// tile's right edge (its last column takes the first as neighbour).
TEST(FastPaths, BilinearRowsMatchTheScalarSampler) {
  std::mt19937 rng(7);
  std::vector<uint32_t> texels;
  Bitmap bm = random_tile(rng, 256, 256, &texels);
  for (double scale : {1.5, 0.75, 1.0, 3.25, 1.0 / 3}) {
    for (int tx : {0, 1, 3, 37}) {
      std::vector<uint8_t> bytes[2];
      for (int fast = 0; fast < 2; ++fast) {
        Surface s(700, 20, {1, 2, 3});
        FillStyleDef d;
        d.type = kFillBitmapRepeat;
        d.bitmap.bitmap = &bm;
        d.bitmap.matrix = scaled(4 * scale, tx, 5);
        canvas_set_fast_paths(s.canvas, fast != 0);
        canvas_begin(s.canvas);
        canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
        canvas_select_styles(s.canvas, 1, 0, 0);
        draw_path(s.canvas, test::rect_path(0, 0, 700 * 4, 20 * 4));
        canvas_end_path(s.canvas);
        canvas_paint(s.canvas);
        bytes[fast] = s.bytes;
      }
      ASSERT_EQ(bytes[0], bytes[1]) << "scale " << scale << " tx " << tx;
    }
  }
}

// Every bilinear row kernel this processor runs against the scalar
// sampler, called directly: random opaque tiles (as narrow as two texels,
// rows without padding), steps around and away from 1.5, runs up to the
// tile's last column (whose right neighbour is the first), on random bytes
// so that a byte written outside the run shows.
TEST(FastPaths, BilinearRowKernelsMatchTheScalarSampler) {
  int tried = 0;
  for (const BilinearRowKernel& kernel : bilinear_row_kernels()) {
    if (!kernel.runs()) continue;
    ++tried;
    std::mt19937 rng(21);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 3000; ++trial) {
      const int w = pick(2, trial % 3 == 0 ? 9 : 300), h = pick(2, 6);
      std::vector<uint32_t> texels;
      const Bitmap bm = random_tile(rng, w, h, &texels);
      BitmapSampling p;
      p.pixels = bm.pixels;
      p.stride = bm.stride;
      p.width = w;
      p.height = h;
      p.format = kBitmap32;
      p.x_step = trial % 2 ? pick(0xA000, 0xB000) : pick(0x800, 0x40000);
      const Fixed u = pick(0, (w << 16) - 1), v = pick(0, (h << 16) - 1);
      const int64_t fit = ((int64_t{w} << 16) - 1 - u) / p.x_step + 1;  // pixels left in the tile
      const int32_t n = pick(1, static_cast<int>(std::min<int64_t>(fit, 700)));
      std::vector<uint8_t> want(3 * static_cast<size_t>(n) + 64);
      for (uint8_t& b : want) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> got = want;
      const bool took = kernel.row(p, u, v, n, got.data() + 32);
      if (took) {
        std::vector<Rgbi> ref(static_cast<size_t>(n));
        Fixed uu = u, vv = v;
        kBilinearOpaqueSampler[kBitmap32](p, &uu, &vv, n, ref.data());
        for (int32_t i = 0; i < n; ++i) {
          want[32 + 3 * i] = static_cast<uint8_t>(ref[i].blue);
          want[32 + 3 * i + 1] = static_cast<uint8_t>(ref[i].green);
          want[32 + 3 * i + 2] = static_cast<uint8_t>(ref[i].red);
        }
      }
      ASSERT_EQ(got, want) << kernel.name << " trial " << trial << " width " << w << " u " << u << " step "
                           << p.x_step << " n " << n << (took ? "" : " (not taken)");
    }
  }
#if defined(__x86_64__)
  EXPECT_GT(tried, 0);  // SSE2 at least
#endif
}

// Solid 24-bit spans (the vector period fill, upwards or downwards) against
// the scalar copies: random colours,
// starts, lengths, buffer alignments and both row orders, on a buffer of
// random bytes so that a byte written outside the run shows.
TEST(FastPaths, SolidSpans24MatchTheScalarPath) {
  std::mt19937 rng(11);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 3000; ++trial) {
    const int w = pick(1, trial % 4 == 0 ? 1500 : 300), h = 3, align = pick(0, 63);
    int owner = 0;
    const bool bottom_up = pick(0, 1);  // drawn first: the cases follow the draw order
    const int stride = w * 3 + pick(0, 3);
    PixelBuffer pb = test::pixel_buffer24(&owner, w, h, stride, bottom_up, nullptr);
    std::vector<uint8_t> start(static_cast<size_t>(pb.stride) * h + 64);
    for (uint8_t& b : start) b = static_cast<uint8_t>(rng());
    SolidPattern pat;
    build_pattern(static_cast<uint32_t>(rng()) & 0xFFFF, pick(0, 3), rng() & 0xFFFFFF, rng() & 0xFFFFFF, kFormat24,
                  &pat);
    const int x0 = pick(0, w), x1 = pick(x0, w), y = pick(0, h - 1), y_phase = pick(0, 3);
    std::vector<uint8_t> bytes[2];
    for (int fast = 0; fast < 2; ++fast) {
      bytes[fast] = start;
      pb.pixels = bytes[fast].data() + align;
      RasterTarget rt;
      raster_use_pixel_buffer(&rt, &pb);
      rt.y_phase = y_phase;
      raster_select_row(&rt, y);
      rt.fast_paths = fast;
      solid_span_24(&rt, pat, 0, x0, x1);
    }
    ASSERT_EQ(bytes[0], bytes[1]) << "trial " << trial << " width " << w << " run " << x0 << "-" << x1 << " align "
                                  << align << (pb.bottom_up ? " bottom-up" : " top-down");
  }
}

// Every period-fill kernel this processor runs against the byte-by-byte
// fill: random lengths (both sides of every vector width), buffer offsets,
// patterns and directions, on random bytes so that a byte written outside
// the run shows.
TEST(FastPaths, PeriodFillKernelsMatchTheScalarFill) {
  int tried = 0;
  for (const PeriodFillKernel& kernel : period_fill_kernels()) {
    if (!kernel.runs()) continue;
    ++tried;
    std::mt19937 rng(12);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 4000; ++trial) {
      const size_t n = static_cast<size_t>(trial < 300 ? kPeriodFillMin + trial : pick(kPeriodFillMin, 3000));
      const size_t offset = static_cast<size_t>(pick(0, 63));
      const bool descending = pick(0, 1) != 0;
      uint8_t row16[16];
      for (uint8_t& b : row16) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> want(n + 128);
      for (uint8_t& b : want) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> got = want;
      for (size_t b = 0; b < n; ++b) want[offset + b] = row16[b % 12];
      kernel.fill(got.data() + offset, n, row16, descending);
      ASSERT_EQ(got, want) << kernel.name << " trial " << trial << " n " << n << " offset " << offset
                           << (descending ? " descending" : " ascending");
    }
  }
#if defined(__x86_64__)
  EXPECT_GT(tried, 0);  // SSE2 at least
#endif
}

}  // namespace
}  // namespace kv::raster
