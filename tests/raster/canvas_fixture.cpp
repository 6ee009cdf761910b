/*
 * Surface owns a zero-filled byte buffer, wraps it in a pixel buffer and a canvas, and maps
 * top-down image coordinates onto bottom-up rows stored in blue, green, red order. Reference
 * images come from cairo drawing the same path black on white, kept as one grey channel.
 * compare_with_cairo totals ink, finds the box of non-white pixels and measures differences inside
 * it. Pixels whose 3 x 3 cairo neighbourhood is uniform are tracked apart. expect_close turns this
 * into a gtest verdict and dumps both pictures as PNG.
 */
#include "canvas_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "picture_file.h"
#include "pixel_buffer24.h"
#include "raster/scan.h"

namespace kv::raster::test {

// Rows are rounded up to a multiple of four bytes: for w = 10, 30 + 3 = 33 masks to 32.
Surface::Surface(int w, int h, Rgb background) : width(w), height(h), stride((w * 3 + 3) & ~3) {
  bytes.assign(static_cast<size_t>(stride) * h, 0);
  pb = pixel_buffer24(&owner, w, h, stride, true, bytes.data());
  clear(background);
  // pb and the canvas point into bytes, so bytes must not be resized while the Surface lives.
  canvas = create_canvas(&pb);
}

Surface::~Surface() { destroy_canvas(canvas); }

void Surface::clear(Rgb c) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) set(x, y, c);
}

Rgb Surface::at(int x, int y) const {
  // Image row y is buffer row height - 1 - y: for height 4, y = 0 reads the last stored row.
  const uint8_t* p = bytes.data() + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
  return {p[2], p[1], p[0]};
}

void Surface::set(int x, int y, Rgb c) {
  uint8_t* p = bytes.data() + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
  // Channels are narrowed to bytes, so values outside 0..255 wrap modulo 256.
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
}

void Surface::begin_solid(std::vector<std::array<int, 4>> fills,
                          std::vector<std::pair<int32_t, std::array<int, 4>>> lines) {
  // Thread-local statics keep the style arrays handed to canvas_set_styles alive after this
  // returns, until the next begin_solid on the same thread reassigns them.
  static thread_local std::vector<FillStyleDef> fdefs;
  static thread_local std::vector<LineStyleDef> ldefs;
  fdefs.assign(fills.size(), FillStyleDef{});
  for (size_t i = 0; i < fills.size(); ++i) {
    fdefs[i].type = kFillSolid;
    fdefs[i].solid = {static_cast<uint8_t>(fills[i][0]), static_cast<uint8_t>(fills[i][1]),
                      static_cast<uint8_t>(fills[i][2]), static_cast<uint8_t>(fills[i][3])};
  }
  ldefs.assign(lines.size(), LineStyleDef{});
  for (size_t i = 0; i < lines.size(); ++i) {
    ldefs[i].width = lines[i].first;
    ldefs[i].red = static_cast<uint8_t>(lines[i].second[0]);
    ldefs[i].green = static_cast<uint8_t>(lines[i].second[1]);
    ldefs[i].blue = static_cast<uint8_t>(lines[i].second[2]);
    ldefs[i].alpha = static_cast<uint8_t>(lines[i].second[3]);
  }
  canvas_begin(canvas);
  canvas_set_styles(canvas, fdefs.data(), static_cast<int32_t>(fdefs.size()), ldefs.data(),
                    static_cast<int32_t>(ldefs.size()));
}

int Surface::count_edges() const {
  int n = 0;
  // Walks the canvas's singly linked edge list from its head.
  for (const Edge* e = canvas->edges; e; e = e->next) ++n;
  return n;
}

namespace {

CairoImage cairo_render(int w, int h, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surf);
  // The image starts white and the source is left black for the draw callback.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw(cr);
  cairo_destroy(cr);
  // Flushing makes pending drawing visible before the pixel data is read directly.
  cairo_surface_flush(surf);
  CairoImage img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  const uint8_t* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
      // ARGB32 pixels are native-endian words, so shifting by 16 yields red on any byte order;
      // black on white makes red the grey level.
      img.grey[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v >> 16);
    }
  cairo_surface_destroy(surf);
  return img;
}

}  // namespace

CairoImage cairo_fill(const Path& p, int w, int h, cairo_fill_rule_t rule, double scale) {
  return cairo_render(w, h, [&](cairo_t* cr) {
    trace_path(cr, p, scale);
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
  });
}

CairoImage cairo_stroke_path(const Path& p, int w, int h, double width, bool round, double scale) {
  return cairo_render(w, h, [&](cairo_t* cr) {
    trace_path(cr, p, scale);
    // The width is scaled like the path coordinates, so it stays in the same units.
    cairo_set_line_width(cr, width * scale);
    // round selects round caps and joins together; otherwise butt caps and miter joins.
    cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  });
}

Comparison compare_with_cairo(const Surface& ours, const CairoImage& cairo) {
  Comparison c;
  // The box starts empty (x1 = -1) and stays so if neither image has a non-white pixel; ours must
  // be at least cairo's size.
  int x0 = cairo.width, y0 = cairo.height, x1 = -1, y1 = -1;
  for (int y = 0; y < cairo.height; ++y)
    for (int x = 0; x < cairo.width; ++x) {
      const int a = ours.at(x, y).r, b = cairo.at(x, y);
      // A fully black pixel adds 255 ink.
      c.ink_ours += 255 - a;
      c.ink_cairo += 255 - b;
      if (a != 255 || b != 255) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  c.bbox_x0 = x0;
  c.bbox_y0 = y0;
  c.bbox_x1 = x1;
  c.bbox_y1 = y1;
  // No ink anywhere: the deltas stay zero.
  if (x1 < 0) return c;
  double sum = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const int d = std::abs(ours.at(x, y).r - cairo.at(x, y));
      sum += d;
      c.max_delta = std::max(c.max_delta, d);
      bool all_ink = true, all_bg = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          // Pixels beyond the edge count as background.
          const int v = xx < 0 || yy < 0 || xx >= cairo.width || yy >= cairo.height ? 255 : cairo.at(xx, yy);
          all_ink = all_ink && v == 0;
          all_bg = all_bg && v == 255;
        }
      if (all_ink || all_bg) c.max_interior_delta = std::max(c.max_interior_delta, d);
    }
  // A 10 x 5 box with summed difference 100 gives a mean of 2.0.
  c.mean_delta = sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
  return c;
}

void expect_close(const Surface& ours, const CairoImage& cairo, const std::string& name, double ink_tol,
                  int max_delta, double max_mean) {
  const Comparison c = compare_with_cairo(ours, cairo);
  // With cairo at 1000 and ours at 1020 the error is 0.02; if cairo has no ink, ours' absolute ink
  // is the error.
  const double ink_err = c.ink_cairo > 0 ? std::abs(c.ink_ours - c.ink_cairo) / c.ink_cairo : c.ink_ours;
  // A negative max_delta disables the per-pixel bound.
  const bool ok = ink_err <= ink_tol && c.mean_delta <= max_mean && c.max_interior_delta == 0 &&
                  (max_delta < 0 || c.max_delta <= max_delta);
  // With KV_CANVAS_VERBOSE set, every comparison is printed, passing or not.
  if (std::getenv("KV_CANVAS_VERBOSE"))
    std::printf("%s: ink %.0f/%.0f (%.2f %%) mean %.2f max %d interior %d\n", name.c_str(), c.ink_ours, c.ink_cairo,
                ink_err * 100, c.mean_delta, c.max_delta, c.max_interior_delta);
  // gtest evaluates the streamed message, and so writes the PNG dumps, only when the expectation
  // fails.
  EXPECT_TRUE(ok) << name << ": ink " << c.ink_ours << " vs cairo " << c.ink_cairo << " (" << ink_err * 100
                  << " %), mean |d| " << c.mean_delta << ", max |d| " << c.max_delta << ", interior max |d| "
                  << c.max_interior_delta << "; images " << dump_surface(ours, name + "_ours") << " "
                  << dump_grey(cairo, name + "_cairo");
}

namespace {

// Writes a width x height picture, `pixel(x, y)` giving each 0xRRGGBB, as a
// PNG where picture_path puts it (kept only under KESTRAVON_TEST_PICTURES);
// returns its path.
template <class Pixel>
std::string dump_png(int width, int height, const std::string& name, Pixel pixel) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  uint8_t* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // RGB24 ignores the top byte; pixel must return 0xRRGGBB.
      const uint32_t v = 0xFF000000u | pixel(x, y);
      std::memcpy(data + static_cast<size_t>(y) * stride + 4 * x, &v, 4);
    }
  // Cairo must be told of writes made straight into its data before it encodes the image.
  cairo_surface_mark_dirty(surf);
  const std::string path = kv::test::picture_path("canvas_" + name + ".png");
  cairo_surface_write_to_png(surf, path.c_str());
  cairo_surface_destroy(surf);
  return path;
}

}  // namespace

std::string dump_surface(const Surface& s, const std::string& name) {
  return dump_png(s.width, s.height, name, [&](int x, int y) {
    const Rgb c = s.at(x, y);
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
  });
}

std::string dump_grey(const CairoImage& img, const std::string& name) {
  return dump_png(img.width, img.height, name, [&](int x, int y) {
    const uint32_t g = img.at(x, y);
    // The grey level is copied into all three channels.
    return g << 16 | g << 8 | g;
  });
}

}  // namespace kv::raster::test
