// Paths of test and benchmark scenes, described once and drawn both by the
// canvas and by cairo. Coordinates are device units (quarter pixels with
// anti-aliasing); the canvas gets them rounded, and cairo gets the same
// rounded points times a scale (1/4 for quarter pixels).
#pragma once
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "raster/canvas.h"

namespace kv::raster::test {

// One path command in device units (quarter pixels with anti-aliasing).
struct PathOp {
  enum Kind { kMove, kLine, kQuad } kind;
  double x = 0, y = 0, cx = 0, cy = 0;
};
using Path = std::vector<PathOp>;

Path rect_path(double x0, double y0, double x1, double y1);
// Eight quadratic arcs, counter-clockwise when reverse is set.
Path circle_path(double cx, double cy, double r, bool reverse = false);
Path rounded_rect_path(double x0, double y0, double x1, double y1, double r);
Path star_path(double cx, double cy, double r);
Path append(Path a, const Path& b);

// Draws the path on the canvas (identity matrix: device = shape units,
// coordinates rounded), as move / line / curve commands.
void draw_path(Canvas* c, const Path& p);
// The same path for cairo, quadratics as the equal cubics.
void trace_path(cairo_t* cr, const Path& p, double scale);

}  // namespace kv::raster::test
