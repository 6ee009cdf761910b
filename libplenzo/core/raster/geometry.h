// The rasterizer's points, rectangles and 16.16 affine matrices, with fast
// table-driven lengths. Coordinates are plain integers in the caller's units
// (device units: quarter pixels with anti-aliasing on). Sums and products
// wrap to 32 bits; callers keep coordinates within the canvas's ranges.
#pragma once
#include <cstdint>

#include "raster/fixed.h"

namespace kv::raster {

struct RPoint {
  int32_t x = 0, y = 0;
};

// Inclusive edges. Empty: all four fields 0x80000000 (empty exactly when xmin is).
struct RRect {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

constexpr int32_t kRectEmpty = INT32_MIN;

// x' = a*x + c*y + tx, y' = b*x + d*y + ty; a..d in 16.16, tx, ty in units.
struct RMatrix {
  Fixed a = 0, b = 0, c = 0, d = 0;
  int32_t tx = 0, ty = 0;
};

// sqrt(1 + (i/64)^2) in units of 2^-20, rounded; entry 65 repeats entry 64.
extern const int32_t kLengthTable[66];

// Points and vectors.
void point_add(const RPoint& p, const RPoint& q, RPoint* out);
void point_sub(const RPoint& p, const RPoint& q, RPoint* out);
void point_mid(const RPoint& p, const RPoint& q, RPoint* out);  // arithmetic >> 1
void point_scale(const RPoint& p, Fixed s, RPoint* out);
// q + t * (p - q): t = 0 gives q, t = 0x10000 gives p.
void point_lerp(const RPoint& p, const RPoint& q, Fixed t, RPoint* out);
int point_near(const RPoint& p, const RPoint& q, int32_t tol);
// Octagonal estimate |x| + |y| - min(|x|, |y|) / 2.
int32_t vector_length_fast(const RPoint& v);
// Table length: within about 0.1 % (rounded down) of the true length.
int32_t vector_length(const RPoint& v);
int32_t point_distance(const RPoint& p, const RPoint& q);
// Half the larger absolute coordinate difference.
int32_t point_half_chebyshev(const RPoint& p, const RPoint& q);
// Direction of p - origin (of p itself when origin is null), 16.16 degrees.
int32_t point_angle(const RPoint& p, const RPoint* origin);
// (r cos angle, r sin angle) plus the centre when one is given.
void point_polar(int32_t r, int32_t angle, const RPoint* centre, RPoint* out);
// Scales v to the length len; a zero vector stays unchanged.
void vector_set_length(RPoint* v, int32_t len);
// Distance from q to the segment a-b; out (optional) receives the nearest point.
int32_t segment_distance(const RPoint& a, const RPoint& b, const RPoint& q, RPoint* out);

// Rectangles.
inline bool rrect_is_empty(const RRect& r) { return r.xmin == kRectEmpty; }
void rrect_set_empty(RRect* r);
void rrect_from_coords(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RRect* out);
void rrect_from_point(const RPoint& p, RRect* out);
void rrect_from_points(const RPoint& p, const RPoint& q, RRect* out);
void rrect_normalize(RRect* r);  // empty when xmax < xmin or ymax < ymin
void rrect_add_point(const RPoint& p, RRect* r);
void rrect_intersect(const RRect& r1, const RRect& r2, RRect* out);
int rrect_contains(const RRect& r, const RPoint& p);
// Handles 0..3 are the corners (xmin, ymax), (xmax, ymax), (xmax, ymin),
// (xmin, ymin); 4..7 the edge midpoints in the same turn; others the centre.
void rrect_handle_point(const RRect& r, int k, RPoint* out);
int32_t rrect_diagonal(const RRect& r);
int32_t rrect_point_distance(const RRect& r, const RPoint& p);

// Matrices.
void rmatrix_identity(RMatrix* m);
void rmatrix_translation(int32_t tx, int32_t ty, RMatrix* m);
void rmatrix_scaling(Fixed sx, Fixed sy, RMatrix* m);
void rmatrix_apply(const RMatrix& m, const RPoint& p, RPoint* out);  // out may be &p
void rmatrix_apply_vector(const RMatrix& m, const RPoint& v, RPoint* out);
// A line width through the matrix; a positive width never becomes 0. It
// truncates, so a width may lose a unit (10 through the identity gives 9).
int32_t rmatrix_scale_width(const RMatrix& m, int32_t w);
// m1 first, then m2; out may be m1 or m2.
void rmatrix_concat(const RMatrix& m1, const RMatrix& m2, RMatrix* out);
// A singular matrix inverts to the identity; out may be m.
void rmatrix_invert(const RMatrix& m, RMatrix* out);

}  // namespace kv::raster
