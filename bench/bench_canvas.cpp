// Repaints of the 822 x 610 back buffer through the canvas, and the same
// scenes through cairo into an RGB24 image surface in the same run. Every
// scene gets a ratio to cairo:
//   - the full window in one opaque colour, anti-aliased (whole pixels) and
//     aliased, and the same rectangle moved a quarter pixel;
//   - six rotated and fractional polygons (one concave), six rectangles on
//     quarter pixels, 200 small rotated squares and a page of text-sized
//     outlines (rings, stems, dotted stems and arches: 40 lines of 108 at
//     12 px, one path a line);
//   - a translucent shade, 200 rounded rectangles and circles filled and
//     stroked, linear and radial gradients, and an opaque 256 x 256 bitmap
//     scaled 1.5 times with bilinear filtering (cairo gets an RGB24 picture,
//     as our bitmap is opaque).
// Cairo draws shape by shape as its users do, with the even-odd rule the
// canvas uses for single fills. Each scene first draws twice on both sides,
// then both are timed in alternating rounds (the shortest round counts), so
// a loaded machine shifts both alike. Both drew the same scene when our
// pixels lie within 8 levels of cairo's on average (0 to 255) and our ink
// (how far the pixels lie from the grey both start from) within 5% of
// cairo's: the mean alone would pass a sparse scene drawn with nothing in
// it. Each scene is also drawn once with the rasterizer's fast paths off:
// the bytes must be those of the fast paths.
//
// Figures: ms a frame, heap allocations a frame, Mpixel/s. Targets: every
// repaint under 16 ms, no allocation in a steady frame; anti-aliased fills
// at most 1.0x cairo, the bilinear bitmap at most 1.2x, the others at most
// 2x (RESULT lines).
//
//   bench_canvas [frames] [--png folder] [--short]
//   (--png writes each scene as drawn; --short: every scene once, untimed)
#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_report.h"
#include "pixel_buffer24.h"
#include "raster/canvas.h"
#include "raster/fast_paths.h"
#include "scene_paths.h"

using namespace kv::raster;
using namespace kv::raster::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 822, kH = 610;
constexpr int kShapes = 200;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

RMatrix affine(double a, double b, double c, double d, double tx, double ty) {
  auto f = [](double v) { return static_cast<Fixed>(std::lround(v * 65536)); };
  return {f(a), f(b), f(c), f(d), static_cast<int32_t>(std::lround(tx)), static_cast<int32_t>(std::lround(ty))};
}

struct Shape {
  Path path;
  uint8_t r, g, b;
};

struct Scene {
  std::string name;
  double goal;  // largest ratio to cairo that meets the figure
  std::function<void(Canvas*)> ours;
  std::function<void(cairo_t*)> cairo;
};

void set_rgb(cairo_t* cr, int r, int g, int b, int a = 255) {
  cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

void solid_def(FillStyleDef* d, int r, int g, int b, int a) {
  d->type = kFillSolid;
  d->solid = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// A closed polygon through points given in pixels, in device units.
Path polygon(const std::vector<std::pair<double, double>>& pts) {
  Path p;
  for (size_t i = 0; i <= pts.size(); ++i) {
    const auto& q = pts[i % pts.size()];
    p.push_back({i == 0 ? PathOp::kMove : PathOp::kLine, q.first * 4, q.second * 4});
  }
  return p;
}

// n corners around (cx, cy) in pixels, radii alternating r and r2 (a star
// when they differ), the first at angle a.
Path star_polygon(double cx, double cy, int n, double r, double r2, double a) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double rr = i % 2 ? r2 : r, t = a + 2 * M_PI * i / n;
    pts.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
  }
  return polygon(pts);
}

Path rotated_rect(double cx, double cy, double w, double h, double a) {
  const double c = std::cos(a), s = std::sin(a);
  std::vector<std::pair<double, double>> pts;
  for (auto [dx, dy] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
    pts.push_back({cx + dx * c - dy * s, cy + dx * s + dy * c});
  return polygon(pts);
}

// Both sides start from this grey.
constexpr uint8_t kGrey = 0x80;

// The canvas's bytes (bottom-up, 24 bits) against the surface's pixels.
// diff: the mean distance of the pixels over every channel (0 to 255).
// ink: the part by which the two sides' ink differs, where a side's ink is,
// channel by channel, the summed distance of its pixels from the grey they
// started from. Edges anti-aliased another way move pixels, not ink, so
// the same scene keeps its ink while a scene left out or drawn in part
// loses it, however little of the window it covers.
struct Comparison {
  double diff, ink;
};
Comparison compare(const std::vector<uint8_t>& bytes, int stride, cairo_surface_t* s) {
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int ds = cairo_image_surface_get_stride(s);
  double sum = 0, ours[3] = {}, theirs[3] = {};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = bytes.data() + static_cast<size_t>(kH - 1 - y) * stride + 3 * x;
      uint32_t v;
      std::memcpy(&v, data + static_cast<size_t>(y) * ds + 4 * x, 4);
      for (int c = 0; c < 3; ++c) {
        const int q = int(v >> (8 * c) & 0xFF);
        sum += std::abs(p[c] - q);
        ours[c] += std::abs(p[c] - kGrey);
        theirs[c] += std::abs(q - kGrey);
      }
    }
  double apart = 0, total = 0;
  for (int c = 0; c < 3; ++c) {
    apart += std::abs(ours[c] - theirs[c]);
    total += theirs[c];
  }
  return {sum / (3.0 * kW * kH), total > 0 ? apart / total : 1};
}

void write_png(const std::string& path, const std::vector<uint8_t>& bytes, int stride) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int ds = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = bytes.data() + static_cast<size_t>(kH - 1 - y) * stride + 3 * x;  // bottom-up
      const uint32_t v = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      std::memcpy(data + static_cast<size_t>(y) * ds + 4 * x, &v, 4);
    }
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  int frames = quick ? 1 : 20;
  std::string png_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--short") != 0) {
      frames = std::max(1, std::atoi(argv[i]));
    }
  }
  const int rounds = quick ? 1 : 7;
  // Warm heaps on both sides: glibc would otherwise hand the top of its heap
  // back after a large free and fault it in again in the next frame, which
  // made cairo's line-by-line text ten times slower here than alone.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);

  // The back buffer: 24 bits, bottom-up, rows padded to 4 bytes.
  const int stride = (kW * 3 + 3) & ~3;
  std::vector<uint8_t> bytes(static_cast<size_t>(stride) * kH, kGrey);
  int owner = 0;
  PixelBuffer pb = pixel_buffer24(&owner, kW, kH, stride, true, bytes.data());
  Canvas* canvas = create_canvas(&pb);
  if (!canvas) return 1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return 1;

  // Scene data, made once.
  std::mt19937 rng(2024);
  auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto colour = [&rng] { return static_cast<uint8_t>(rng()); };
  std::vector<Shape> shapes;
  for (int i = 0; i < kShapes; ++i) {
    const double x = uni(0, kW - 60) * 4, y = uni(0, kH - 60) * 4, s = uni(12, 60) * 4;
    Shape sh;
    sh.path = i % 2 ? circle_path(x + s / 2, y + s / 2, s / 2) : rounded_rect_path(x, y, x + s * 1.4, y + s, s / 5);
    sh.r = colour();
    sh.g = colour();
    sh.b = colour();
    shapes.push_back(std::move(sh));
  }
  // Six polygons over most of the window, on fractional coordinates.
  std::vector<Shape> polygons = {
      {rotated_rect(210.3, 170.6, 310, 190, 0.3), 0, 0, 0},
      {polygon({{430.3, 40.7}, {790.6, 120.2}, {560.1, 330.9}}), 0, 0, 0},
      {star_polygon(160.4, 450.2, 5, 140, 140, 0.3), 0, 0, 0},
      {star_polygon(420.6, 420.3, 6, 150, 150, 0.1), 0, 0, 0},
      {star_polygon(660.2, 430.7, 10, 150, 62, -0.2), 0, 0, 0},  // concave
      {polygon({{300.6, 250.2}, {520.4, 210.8}, {610.9, 330.1}, {250.3, 380.7}}), 0, 0, 0},
  };
  std::vector<Shape> rects = {
      {rect_path(10.25 * 4, 20.5 * 4, 300.75 * 4, 200.25 * 4), 0, 0, 0},
      {rect_path(320.5 * 4, 10.75 * 4, 810.25 * 4, 150.5 * 4), 0, 0, 0},
      {rect_path(40.75 * 4, 230.25 * 4, 380.5 * 4, 590.75 * 4), 0, 0, 0},
      {rect_path(200.25 * 4, 120.5 * 4, 520.75 * 4, 420.25 * 4), 0, 0, 0},
      {rect_path(420.5 * 4, 260.75 * 4, 800.25 * 4, 600.5 * 4), 0, 0, 0},
      {rect_path(600.75 * 4, 100.25 * 4, 700.5 * 4, 500.75 * 4), 0, 0, 0},
  };
  std::vector<Shape> squares(kShapes);
  for (Shape& s : squares) {
    const double side = uni(8, 24);
    s.path = rotated_rect(uni(15, kW - 15), uni(15, kH - 15), side, side, uni(0, M_PI / 2));
  }
  for (std::vector<Shape>* set : {&polygons, &rects, &squares})
    for (Shape& s : *set) {
      s.r = colour();
      s.g = colour();
      s.b = colour();
    }
  // A page of 12 px text: 40 lines of outlines 7.5 px apart, rings (an
  // inner circle against the outer one), stems, dotted stems and arches,
  // one path a line.
  std::vector<Path> text_lines(40);
  int glyphs = 0;
  for (int line = 0; line < 40; ++line) {
    Path& text = text_lines[static_cast<size_t>(line)];
    const double base = 13.3 + line * 15;
    for (int i = 0; i < 108; ++i) {
      const double x = 4.6 + i * 7.5;
      switch ((i * 7 + line * 3) % 5) {
        case 0:
        case 1:
          text = append(append(std::move(text), circle_path((x + 3) * 4, (base - 3.2) * 4, 3.2 * 4)),
                        circle_path((x + 3) * 4, (base - 3.2) * 4, 2.0 * 4, true));
          break;
        case 2: text = append(std::move(text), rect_path((x + 1.3) * 4, (base - 9) * 4, (x + 2.7) * 4, base * 4)); break;
        case 3:
          text = append(append(std::move(text), rect_path((x + 1.3) * 4, (base - 6.5) * 4, (x + 2.7) * 4, base * 4)),
                        circle_path((x + 2) * 4, (base - 8.3) * 4, 0.9 * 4));
          break;
        default:
          // An "n": stem, shoulder and right stem as one outline.
          text = append(std::move(text), polygon({{x + 0.6, base},
                                                  {x + 0.6, base - 6.5},
                                                  {x + 4.5, base - 6.7},
                                                  {x + 5.6, base - 5.4},
                                                  {x + 5.6, base},
                                                  {x + 4.3, base},
                                                  {x + 4.3, base - 4.9},
                                                  {x + 3.6, base - 5.5},
                                                  {x + 1.9, base - 5.2},
                                                  {x + 1.9, base}}));
          break;
      }
      ++glyphs;
    }
  }
  const Path window = rect_path(0, 0, kW * 4, kH * 4);
  const Path window_px = rect_path(0, 0, kW, kH);
  const Path window_quarter = rect_path(1, 1, kW * 4 + 1, kH * 4 + 1);
  std::vector<FillStyleDef> shape_fills(kShapes + 1);
  std::vector<LineStyleDef> shape_lines(kShapes);
  solid_def(&shape_fills[0], 240, 240, 235, 255);
  for (int i = 0; i < kShapes; ++i) {
    solid_def(&shape_fills[i + 1], shapes[i].r, shapes[i].g, shapes[i].b, 255);
    shape_lines[i] = {9, shapes[i].r, shapes[i].g, shapes[i].b, 255};  // 8 device units: 2 px
  }
  FillStyleDef opaque, shade, linear, radial, bitmap_fill, ink;
  solid_def(&opaque, 40, 90, 160, 255);
  solid_def(&shade, 0, 0, 0, 110);
  solid_def(&ink, 20, 20, 30, 255);
  auto gradient = [](FillStyleDef* d, int type, const RMatrix& m) {
    d->type = type;
    d->gradient.stop_count = 3;
    const uint8_t ratios[3] = {0, 128, 255};
    const uint8_t colours[3][4] = {{20, 40, 160, 255}, {240, 240, 200, 255}, {160, 30, 20, 255}};
    std::memcpy(d->gradient.ratios, ratios, 3);
    std::memcpy(d->gradient.colours, colours, sizeof colours);
    d->gradient.matrix = m;
  };
  // Gradient space (-16384 to 16384) over the window, in quarter pixels.
  gradient(&linear, kFillLinearGradient, affine(kW * 4 / 32768.0 * 0.8, kH * 4 / 32768.0 * 0.6, -kW * 4 / 32768.0 * 0.6, kH * 4 / 32768.0 * 0.8, kW * 2, kH * 2));
  gradient(&radial, kFillRadialGradient, affine(kW * 4 / 32768.0, 0, 0, kW * 4 / 32768.0, kW * 2, kH * 2));
  std::vector<uint32_t> texels(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      texels[static_cast<size_t>(y) * 256 + x] =
          0xFF000000u | uint32_t((x * 3 + y) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF) << 8 | uint32_t((y * 2) & 0xFF);
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(texels.data());
  bm.format = kBitmap32;
  bm.width = bm.height = 256;
  bm.stride = 1024;
  bitmap_fill.type = kFillBitmapRepeat;
  bitmap_fill.bitmap.bitmap = &bm;
  bitmap_fill.bitmap.matrix = affine(6, 0, 0, 6, 0, 0);  // 1.5 pixels a texel
  // Opaque, as ours: cairo then need not blend.
  cairo_surface_t* texture =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(texels.data()), CAIRO_FORMAT_RGB24, 256, 256, 1024);

  auto one_fill = [](Canvas* c, const FillStyleDef& d, const Path& p) {
    canvas_begin(c);
    canvas_set_styles(c, &d, 1, nullptr, 0);
    canvas_select_styles(c, 1, 0, 0);
    draw_path(c, p);
    canvas_end_path(c);
    canvas_paint(c);
  };
  // The window in the background fill, then every shape in its own fill
  // or, stroked, in its own line.
  auto shape_scene = [&](Canvas* c, bool stroked) {
    canvas_begin(c);
    if (stroked)
      canvas_set_styles(c, shape_fills.data(), 1, shape_lines.data(), kShapes);
    else
      canvas_set_styles(c, shape_fills.data(), kShapes + 1, nullptr, 0);
    canvas_select_styles(c, 1, 0, 0);
    draw_path(c, window);
    for (int i = 0; i < kShapes; ++i) {
      if (stroked)
        canvas_select_styles(c, 0, 0, i + 1);
      else
        canvas_select_styles(c, i + 2, 0, 0);
      draw_path(c, shapes[i].path);
    }
    canvas_end_path(c);
    canvas_paint(c);
  };
  auto shape_scene_cairo = [&](cairo_t* cr, bool stroked) {
    set_rgb(cr, 240, 240, 235);
    cairo_paint(cr);
    if (stroked) {
      cairo_set_line_width(cr, 2);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    }
    for (const Shape& s : shapes) {
      trace_path(cr, s.path, 0.25);
      set_rgb(cr, s.r, s.g, s.b);
      if (stroked)
        cairo_stroke(cr);
      else
        cairo_fill(cr);
    }
  };
  // Each shape of a set in its own opaque colour, in one paint; cairo fills
  // them one by one.
  std::vector<FillStyleDef> set_fills(kShapes);
  auto set_scene = [&](Canvas* c, const std::vector<Shape>& set) {
    for (size_t i = 0; i < set.size(); ++i) solid_def(&set_fills[i], set[i].r, set[i].g, set[i].b, 255);
    canvas_begin(c);
    canvas_set_styles(c, set_fills.data(), static_cast<int32_t>(set.size()), nullptr, 0);
    for (size_t i = 0; i < set.size(); ++i) {
      canvas_select_styles(c, static_cast<int32_t>(i + 1), 0, 0);
      draw_path(c, set[i].path);
    }
    canvas_end_path(c);
    canvas_paint(c);
  };
  auto set_scene_cairo = [](cairo_t* cr, const std::vector<Shape>& set) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Shape& s : set) {
      trace_path(cr, s.path, 0.25);
      set_rgb(cr, s.r, s.g, s.b);
      cairo_fill(cr);
    }
  };
  auto cairo_gradient = [](cairo_t* cr, const FillStyleDef& d) {
    cairo_pattern_t* p = d.type == kFillLinearGradient ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                                        : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
    for (int i = 0; i < d.gradient.stop_count; ++i) {
      const uint8_t* c = d.gradient.colours[i];
      cairo_pattern_add_color_stop_rgb(p, d.gradient.ratios[i] / 256.0, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    }
    const RMatrix& g = d.gradient.matrix;
    cairo_matrix_t m;
    cairo_matrix_init(&m, g.a / 262144.0, g.b / 262144.0, g.c / 262144.0, g.d / 262144.0, g.tx / 4.0, g.ty / 4.0);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  };
  auto cairo_fill_path = [](cairo_t* cr, const Path& p, int r, int g, int b) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    trace_path(cr, p, 0.25);
    set_rgb(cr, r, g, b);
    cairo_fill(cr);
  };

  std::vector<Scene> scenes = {
      {"opaque fill, anti-aliased", 1.0, [&](Canvas* c) { one_fill(c, opaque, window); },
       [&](cairo_t* cr) { cairo_fill_path(cr, window, 40, 90, 160); }},
      {"opaque fill, moved 1/4 px", 1.0, [&](Canvas* c) { one_fill(c, opaque, window_quarter); },
       [&](cairo_t* cr) { cairo_fill_path(cr, window_quarter, 40, 90, 160); }},
      {"opaque fill, aliased", 2.0,
       [&](Canvas* c) {
         canvas_antialias_off(c);
         one_fill(c, opaque, window_px);
         canvas_antialias_on(c);
       },
       [&](cairo_t* cr) {
         cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
         set_rgb(cr, 40, 90, 160);
         cairo_rectangle(cr, 0, 0, kW, kH);
         cairo_fill(cr);
       }},
      {"6 polygons, rotated", 1.0, [&](Canvas* c) { set_scene(c, polygons); },
       [&](cairo_t* cr) { set_scene_cairo(cr, polygons); }},
      {"6 rectangles, 1/4 px", 1.0, [&](Canvas* c) { set_scene(c, rects); },
       [&](cairo_t* cr) { set_scene_cairo(cr, rects); }},
      {"200 small rotated squares", 1.0, [&](Canvas* c) { set_scene(c, squares); },
       [&](cairo_t* cr) { set_scene_cairo(cr, squares); }},
      {"page of 12 px outlines", 1.0,
       [&](Canvas* c) {
         canvas_begin(c);
         canvas_set_styles(c, &ink, 1, nullptr, 0);
         canvas_select_styles(c, 1, 0, 0);
         for (const Path& line : text_lines) draw_path(c, line);
         canvas_end_path(c);
         canvas_paint(c);
       },
       // Line by line: much faster in cairo than the page as one path.
       [&](cairo_t* cr) {
         for (const Path& line : text_lines) cairo_fill_path(cr, line, 20, 20, 30);
       }},
      {"translucent shade", 2.0, [&](Canvas* c) { one_fill(c, shade, window); },
       [&](cairo_t* cr) {
         set_rgb(cr, 0, 0, 0, 110);
         cairo_paint(cr);
       }},
      {"200 shapes, filled", 2.0, [&](Canvas* c) { shape_scene(c, false); },
       [&](cairo_t* cr) { shape_scene_cairo(cr, false); }},
      {"200 shapes, stroked", 2.0, [&](Canvas* c) { shape_scene(c, true); },
       [&](cairo_t* cr) { shape_scene_cairo(cr, true); }},
      {"linear gradient", 2.0, [&](Canvas* c) { one_fill(c, linear, window); },
       [&](cairo_t* cr) { cairo_gradient(cr, linear); }},
      {"radial gradient", 2.0, [&](Canvas* c) { one_fill(c, radial, window); },
       [&](cairo_t* cr) { cairo_gradient(cr, radial); }},
      {"bitmap 1.5x bilinear", 1.2, [&](Canvas* c) { one_fill(c, bitmap_fill, window); },
       [&](cairo_t* cr) {
         cairo_pattern_t* p = cairo_pattern_create_for_surface(texture);
         cairo_matrix_t m;
         cairo_matrix_init_scale(&m, 1 / 1.5, 1 / 1.5);
         cairo_pattern_set_matrix(p, &m);
         cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
         cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
         cairo_set_source(cr, p);
         cairo_paint(cr);
         cairo_pattern_destroy(p);
       }},
  };

  std::printf("Repaints of %d x %d: each scene drawn twice, then %d rounds of %d frames on each side%s.\n", kW, kH,
              rounds, frames, heap_counting_available() ? "" : " (allocations not counted under the sanitizer)");
  std::printf("The text page holds %d outlines.\n", glyphs);
  std::printf("%-28s %9s %9s %7s %9s %12s %6s %6s %s\n", "scene", "ours ms", "cairo ms", "ratio", "Mpixel/s",
              "allocs/frame", "diff", "ink %", "fast = general");
  double worst_ms = 0;
  int64_t total_allocs = 0;
  bool measured = true;
  struct Figure {
    const Scene* scene;
    double ours, theirs;
  };
  std::vector<Figure> figures;
  for (size_t si = 0; si < scenes.size(); ++si) {
    const Scene& sc = scenes[si];
    auto cairo_frame = [&] {
      cairo_t* cr = cairo_create(surface);
      sc.cairo(cr);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    };
    // Both start from the same grey.
    std::fill(bytes.begin(), bytes.end(), kGrey);
    {
      cairo_t* cr = cairo_create(surface);
      set_rgb(cr, kGrey, kGrey, kGrey);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    for (int w = 0; w < 2; ++w) {
      sc.ours(canvas);
      cairo_frame();
    }
    double ours = 1e30, theirs = 1e30;
    int64_t allocs = 0;
    for (int round = 0; round < rounds; ++round) {
      const int64_t a0 = heap_allocations();
      auto t0 = Clock::now();
      for (int f = 0; f < frames; ++f) sc.ours(canvas);
      ours = std::min(ours, ms_since(t0) / frames);
      allocs += heap_allocations() - a0;
      t0 = Clock::now();
      for (int f = 0; f < frames; ++f) cairo_frame();
      theirs = std::min(theirs, ms_since(t0) / frames);
    }
    const Comparison cmp = compare(bytes, stride, surface);
    // One frame from grey with the fast paths, one without.
    std::vector<uint8_t> fast_bytes;
    for (bool fast : {true, false}) {
      std::fill(bytes.begin(), bytes.end(), kGrey);
      canvas_set_fast_paths(canvas, fast);
      sc.ours(canvas);
      canvas_set_fast_paths(canvas, true);
      if (fast) fast_bytes = bytes;
    }
    const bool same = fast_bytes == bytes;
    if (!same) {
      std::fprintf(stderr, "%s: the fast paths paint other bytes than the general ones\n", sc.name.c_str());
      measured = false;
    }
    if (!png_dir.empty()) {
      write_png(png_dir + "/canvas_" + std::to_string(si) + ".png", bytes, stride);
      cairo_surface_write_to_png(surface, (png_dir + "/cairo_" + std::to_string(si) + ".png").c_str());
    }
    if (!(ours > 0) || !(theirs > 0)) measured = false;
    // Scenes that draw the same picture stay within a few levels of cairo's
    // and within a few per cent of its ink.
    if (cmp.diff > 8 || cmp.ink > 0.05) {
      std::fprintf(stderr, "%s: ours and cairo's pictures differ by %.1f levels on average, their ink by %.1f%%\n",
                   sc.name.c_str(), cmp.diff, 100 * cmp.ink);
      measured = false;
    }
    worst_ms = std::max(worst_ms, ours);
    total_allocs += allocs;
    std::printf("%-28s %9.3f %9.3f %7.2f %9.1f %12.1f %6.2f %6.2f %s\n", sc.name.c_str(), ours, theirs, ours / theirs,
                kW * kH / ours / 1000.0, static_cast<double>(allocs) / (frames * rounds), cmp.diff, 100 * cmp.ink,
                same ? "yes" : "NO");
    figures.push_back({&sc, ours, theirs});
  }
  std::printf("slowest repaint %.3f ms (target under 16 ms: %s); allocations in steady frames: %lld (target 0: %s)\n",
              worst_ms, worst_ms < 16 ? "met" : "missed", static_cast<long long>(total_allocs),
              total_allocs == 0 ? "met" : "missed");
  for (const Figure& f : figures)
    kv::bench::report_ratio(("canvas: " + f.scene->name + " vs cairo").c_str(), f.ours, f.theirs, "ms", f.scene->goal);
  cairo_surface_destroy(texture);
  cairo_surface_destroy(surface);
  destroy_canvas(canvas);
  return measured ? 0 : 1;
}
