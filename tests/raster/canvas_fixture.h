// Test scaffolding for the canvas: a 24-bit bottom-up surface with a canvas
// on it, paths described once and drawn both by the canvas and by cairo, and
// the comparisons with cairo's and pixman's images (dumped as PNG when they
// fail).
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "raster/canvas.h"
#include "scene_paths.h"

namespace kv::raster::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
inline constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A pixel buffer of the system's format (24 bits, bottom-up) with a canvas.
struct Surface {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  PixelBuffer pb;
  Canvas* canvas = nullptr;
  int owner = 0;

  Surface(int w, int h, Rgb background = {255, 255, 255});
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  void clear(Rgb c);
  // Image coordinates, row 0 at the top.
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
  // A solid fill table of one colour each; canvas_begin and set_styles.
  void begin_solid(std::vector<std::array<int, 4>> fills, std::vector<std::pair<int32_t, std::array<int, 4>>> lines = {});
  int count_edges() const;
};

// cairo's picture of the path, black on white, in a w x h image (device
// units / 4 with anti-aliasing).
struct CairoImage {
  int width, height;
  std::vector<uint8_t> grey;  // red channel of the ARGB32 image
  int at(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
};
CairoImage cairo_fill(const Path& p, int w, int h, cairo_fill_rule_t rule, double scale = 0.25);
// Stroke of the given width (device units) with round or butt caps and joins.
CairoImage cairo_stroke_path(const Path& p, int w, int h, double width, bool round, double scale = 0.25);

struct Comparison {
  double ink_ours = 0, ink_cairo = 0, mean_delta = 0;
  int max_delta = 0, max_interior_delta = 0;  // interior: cairo's 3 x 3 all ink or all background
  int bbox_x0 = 0, bbox_y0 = 0, bbox_x1 = 0, bbox_y1 = 0;
};
// Ours is read from the red channel (black on white).
Comparison compare_with_cairo(const Surface& ours, const CairoImage& cairo);
// Expects ink within ink_tol (relative), mean |delta| over the bounding box
// <= max_mean, interior equal and, when max_delta >= 0, every pixel within
// it. Dumps both pictures as PNG on failure.
void expect_close(const Surface& ours, const CairoImage& cairo, const std::string& name, double ink_tol,
                  int max_delta, double max_mean = 3.0);

// PNG dumps of failed comparisons (under the test temporary folder).
std::string dump_surface(const Surface& s, const std::string& name);
std::string dump_grey(const CairoImage& img, const std::string& name);

}  // namespace kv::raster::test
