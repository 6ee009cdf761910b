// One quadratic Bezier segment of the rasterizer: construction, bounds,
// flatness, splitting, evaluation and offsetting. Coordinates are device
// units; curve parameters t are 16.16 (0x8000 is the middle).
#pragma once
#include <cstdint>

#include "raster/fixed.h"
#include "raster/geometry.h"

namespace kv::raster {

struct QuadCurve {
  RPoint p0;            // start anchor
  RPoint c;             // control point (the chord's midpoint for a line)
  RPoint p2;            // end anchor
  int32_t is_line = 0;  // 1: a straight segment
};

// A point of the path flattener: {command, x, y} with x and y in 16.16.
struct PathVertex {
  int32_t command = 0;
  Fixed x = 0, y = 0;
};

void curve_make(const RPoint& p0, const RPoint& c, const RPoint& p2, QuadCurve* out);
// Control point = point_mid(p0, p2), is_line 1.
void curve_make_line(const RPoint& p0, const RPoint& p2, QuadCurve* out);
// Rectangle of the anchors, widened by the control point of a curve.
void curve_control_bounds(const QuadCurve& q, RRect* out);
// Value at the extremum of the 1-D quadratic through a, b (control), c, or a
// when the extremum is not inside the segment.
int32_t curve_extremum_1d(int32_t a, int32_t b, int32_t c);
void curve_extremum_point(const QuadCurve& q, int32_t* out_x, int32_t* out_y);  // either may be null
// Octagonal bulge of the control point from the chord's midpoint; 0 for a line.
int32_t curve_flatness(const QuadCurve& q);
// de Casteljau splits; both halves keep is_line. Outputs may alias the input.
void curve_split_half(const QuadCurve& q, QuadCurve* first, QuadCurve* second);
void curve_split_at(const QuadCurve& q, Fixed t, QuadCurve* first, QuadCurve* second);
void curve_point_at(const QuadCurve& q, Fixed t, RPoint* out);
void curve_reverse(const QuadCurve& q, QuadCurve* out);  // out may be &q
// 1 when a stroke should split the curve before offsetting it; 0 for a line.
int curve_needs_split_for_stroke(const QuadCurve& q);
// Approximate parallel curve from q0 to q2.
void curve_offset(const QuadCurve& q, const RPoint& q0, const RPoint& q2, QuadCurve* out);
// The command, with x and y as doubles.
int32_t vertex_to_double(const PathVertex& v, double* out_x, double* out_y);

}  // namespace kv::raster
