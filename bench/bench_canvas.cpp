// Full-window repaints of the 822 x 610 back buffer through the canvas, and
// the same scenes through cairo into an image surface in the same run
// (printed, not asserted): opaque fill with and without anti-aliasing, a
// translucent shade, 200 anti-aliased rounded rectangles and circles filled
// and stroked, linear and radial gradients, and a 256 x 256 bitmap scaled
// 1.5 times with bilinear filtering.
//
// Figures: ms a frame, heap allocations a frame (after two warm-up frames),
// Mpixel/s. Targets: every repaint under 16 ms, within 2x of cairo, no
// allocation in a steady frame; the anti-aliased opaque fill at most 1.0x
// cairo and the bilinear bitmap at most 1.5x (RESULT lines).
//
//   bench_canvas [frames] [--png folder] [--short]
//   (--png writes each scene as drawn; --short: the first scene, two frames)
#include <cairo.h>

#include <chrono>
#include <algorithm>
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
  double goal;  // largest ratio to cairo that meets the figure; 0: no RESULT line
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
  int frames = quick ? 2 : 40;
  std::string png_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--short") != 0) {
      frames = std::max(1, std::atoi(argv[i]));
    }
  }

  // The back buffer: 24 bits, bottom-up, rows padded to 4 bytes.
  const int stride = (kW * 3 + 3) & ~3;
  std::vector<uint8_t> bytes(static_cast<size_t>(stride) * kH, 0x80);
  int owner = 0;
  PixelBuffer pb = pixel_buffer24(&owner, kW, kH, stride, true, bytes.data());
  Canvas* canvas = create_canvas(&pb);
  if (!canvas) return 1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return 1;

  // Scene data, made once.
  std::mt19937 rng(2024);
  auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::vector<Shape> shapes;
  for (int i = 0; i < kShapes; ++i) {
    const double x = uni(0, kW - 60) * 4, y = uni(0, kH - 60) * 4, s = uni(12, 60) * 4;
    Shape sh;
    sh.path = i % 2 ? circle_path(x + s / 2, y + s / 2, s / 2) : rounded_rect_path(x, y, x + s * 1.4, y + s, s / 5);
    sh.r = static_cast<uint8_t>(rng());
    sh.g = static_cast<uint8_t>(rng());
    sh.b = static_cast<uint8_t>(rng());
    shapes.push_back(std::move(sh));
  }
  const Path window = rect_path(0, 0, kW * 4, kH * 4);
  const Path window_px = rect_path(0, 0, kW, kH);
  std::vector<FillStyleDef> shape_fills(kShapes + 1);
  std::vector<LineStyleDef> shape_lines(kShapes);
  solid_def(&shape_fills[0], 240, 240, 235, 255);
  for (int i = 0; i < kShapes; ++i) {
    solid_def(&shape_fills[i + 1], shapes[i].r, shapes[i].g, shapes[i].b, 255);
    shape_lines[i] = {9, shapes[i].r, shapes[i].g, shapes[i].b, 255};  // 8 device units: 2 px
  }
  FillStyleDef opaque, shade, linear, radial, bitmap_fill;
  solid_def(&opaque, 40, 90, 160, 255);
  solid_def(&shade, 0, 0, 0, 110);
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
  cairo_surface_t* texture =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(texels.data()), CAIRO_FORMAT_ARGB32, 256, 256, 1024);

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

  std::vector<Scene> scenes = {
      {"opaque fill, anti-aliased", 1.0, [&](Canvas* c) { one_fill(c, opaque, window); },
       [&](cairo_t* cr) {
         set_rgb(cr, 40, 90, 160);
         cairo_rectangle(cr, 0, 0, kW, kH);
         cairo_fill(cr);
       }},
      {"opaque fill, aliased", 0,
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
      {"translucent shade", 0, [&](Canvas* c) { one_fill(c, shade, window); },
       [&](cairo_t* cr) {
         set_rgb(cr, 0, 0, 0, 110);
         cairo_paint(cr);
       }},
      {"200 shapes, filled", 0, [&](Canvas* c) { shape_scene(c, false); },
       [&](cairo_t* cr) { shape_scene_cairo(cr, false); }},
      {"200 shapes, stroked", 0, [&](Canvas* c) { shape_scene(c, true); },
       [&](cairo_t* cr) { shape_scene_cairo(cr, true); }},
      {"linear gradient", 0, [&](Canvas* c) { one_fill(c, linear, window); },
       [&](cairo_t* cr) { cairo_gradient(cr, linear); }},
      {"radial gradient", 0, [&](Canvas* c) { one_fill(c, radial, window); },
       [&](cairo_t* cr) { cairo_gradient(cr, radial); }},
      {"bitmap 1.5x bilinear", 1.5, [&](Canvas* c) { one_fill(c, bitmap_fill, window); },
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

  std::printf("Full repaints of %d x %d, %d frames each after 2 warm-up frames%s.\n", kW, kH, frames,
              heap_counting_available() ? "" : " (allocations not counted under the sanitizer)");
  std::printf("%-28s %9s %9s %7s %9s %12s\n", "scene", "ours ms", "cairo ms", "ratio", "Mpixel/s", "allocs/frame");
  double worst_ms = 0, worst_ratio = 0;
  int64_t total_allocs = 0;
  if (quick) scenes.resize(1);
  bool measured = true;
  for (size_t si = 0; si < scenes.size(); ++si) {
    Scene& sc = scenes[si];
    sc.ours(canvas);
    sc.ours(canvas);
    const int64_t a0 = heap_allocations();
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) sc.ours(canvas);
    const double ours = ms_since(t0) / frames;
    const int64_t allocs = heap_allocations() - a0;
    if (!png_dir.empty()) write_png(png_dir + "/canvas_" + std::to_string(si) + ".png", bytes, stride);

    auto cairo_frame = [&] {
      cairo_t* cr = cairo_create(surface);
      sc.cairo(cr);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    };
    cairo_frame();
    cairo_frame();
    t0 = Clock::now();
    for (int f = 0; f < frames; ++f) cairo_frame();
    const double theirs = ms_since(t0) / frames;
    if (!png_dir.empty())
      cairo_surface_write_to_png(surface, (png_dir + "/cairo_" + std::to_string(si) + ".png").c_str());

    const double ratio = ours / theirs;
    if (!(ours > 0) || !(theirs > 0)) measured = false;
    worst_ms = std::max(worst_ms, ours);
    worst_ratio = std::max(worst_ratio, ratio);
    total_allocs += allocs;
    std::printf("%-28s %9.3f %9.3f %7.2f %9.1f %12.1f\n", sc.name.c_str(), ours, theirs, ratio,
                kW * kH / ours / 1000.0, static_cast<double>(allocs) / frames);
  }
  std::printf("slowest repaint %.3f ms (target under 16 ms: %s); worst ratio to cairo %.2f (target 2: %s); "
              "allocations in steady frames: %lld (target 0: %s)\n",
              worst_ms, worst_ms < 16 ? "met" : "missed", worst_ratio, worst_ratio <= 2 ? "met" : "missed",
              static_cast<long long>(total_allocs), total_allocs == 0 ? "met" : "missed");
  for (const Scene& sc : scenes) {
    if (sc.goal <= 0) continue;
    // The two figures again, measured back to back over more frames so that
    // a loaded machine shifts both alike.
    double ours = 1e30, theirs = 1e30;
    for (int round = 0; round < (quick ? 1 : 5); ++round) {
      auto t0 = Clock::now();
      for (int f = 0; f < frames; ++f) sc.ours(canvas);
      ours = std::min(ours, ms_since(t0) / frames);
      t0 = Clock::now();
      for (int f = 0; f < frames; ++f) {
        cairo_t* cr = cairo_create(surface);
        sc.cairo(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
      }
      theirs = std::min(theirs, ms_since(t0) / frames);
    }
    if (!(ours > 0) || !(theirs > 0)) measured = false;
    kv::bench::report_ratio(("canvas: " + sc.name + " vs cairo").c_str(), ours, theirs, "ms", sc.goal);
  }
  cairo_surface_destroy(texture);
  cairo_surface_destroy(surface);
  destroy_canvas(canvas);
  return measured ? 0 : 1;
}
