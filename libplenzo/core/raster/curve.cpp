/*
 * Provides quadratic Bezier operations in 32-bit device units through the add32, sub32, fx_mul and
 * fx_div helpers. Splits and evaluation are de Casteljau constructions on the control polygon. The
 * extremum and flatness measures feed the edge splitter and the stroker.
 */
#include "raster/curve.h"

namespace kv::raster {

namespace {

// Unsigned magnitude, so INT32_MIN yields 2^31 without signed overflow.
uint32_t mag(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

int32_t twice(int32_t v) { return low32(int64_t{v} * 2); }

// Point at t of one coordinate; see curve_point_at.
int32_t coord_at(int32_t p0, int32_t c, int32_t p2, Fixed t) {
  // At t = 1/2, B = (p0 + 2c + p2) / 4. Otherwise B(t) = p0 - 2t(p0 - c) + t²(p0 + p2 - 2c), which
  // expands from the Bernstein form.
  if (t == 0x8000) return add32(add32(p0, twice(c)), p2) / 4;  // truncates toward zero
  const int32_t t2 = fx_mul(t, t);
  return sub32(add32(fx_mul(t2, sub32(add32(p0, p2), twice(c))), p0), twice(fx_mul(t, sub32(p0, c))));
}

}  // namespace

void curve_make(const RPoint& p0, const RPoint& c, const RPoint& p2, QuadCurve* out) { *out = {p0, c, p2, 0}; }

void curve_make_line(const RPoint& p0, const RPoint& p2, QuadCurve* out) {
  RPoint c;
  point_mid(p0, p2, &c);
  *out = {p0, c, p2, 1};
}

void curve_control_bounds(const QuadCurve& q, RRect* out) {
  RRect r;
  rrect_from_points(q.p0, q.p2, &r);
  if (!q.is_line) rrect_add_point(q.c, &r);
  *out = r;
}

int32_t curve_extremum_1d(int32_t a, int32_t b, int32_t c) {
  // The derivative is zero at t = m/k. When m and k share a sign and |m| ≤ |k|, t lies in [0, 1].
  const int32_t k = add32(sub32(a, twice(b)), c), m = sub32(a, b);
  const bool inside = ((k > 0 && m >= 0) || (k < 0 && m <= 0)) && mag(m) <= mag(k);
  if (!inside) return a;
  const int32_t t = fx_div(m, k);
  // a - 2tm + t²k. For example, a 0, b 10, c 0 gives k -20, m -10, t 0.5, and value -5 + 10 = 5.
  return add32(sub32(fx_mul(fx_mul(t, t), k), twice(fx_mul(t, m))), a);
}

void curve_extremum_point(const QuadCurve& q, int32_t* out_x, int32_t* out_y) {
  if (out_x) *out_x = curve_extremum_1d(q.p0.x, q.c.x, q.p2.x);
  if (out_y) *out_y = curve_extremum_1d(q.p0.y, q.c.y, q.p2.y);
}

int32_t curve_flatness(const QuadCurve& q) {
  if (q.is_line) return 0;
  const uint32_t dx = mag(sub32(add32(q.p0.x, q.p2.x) >> 1, q.c.x));
  const uint32_t dy = mag(sub32(add32(q.p0.y, q.p2.y) >> 1, q.c.y));
  // An octagonal distance estimate, max + min/2: dx 4 and dy 3 give 6 against a true value of 5.
  return static_cast<int32_t>(dx + dy - ((dx < dy ? dx : dy) >> 1));
}

void curve_split_half(const QuadCurve& q, QuadCurve* first, QuadCurve* second) {
  RPoint a, b, m;
  point_mid(q.p0, q.c, &a);
  point_mid(q.c, q.p2, &b);
  point_mid(a, b, &m);
  const QuadCurve f{q.p0, a, m, q.is_line}, s{m, b, q.p2, q.is_line};
  *first = f;
  *second = s;
}

void curve_split_at(const QuadCurve& q, Fixed t, QuadCurve* first, QuadCurve* second) {
  RPoint a, b, m;
  point_lerp(q.c, q.p0, t, &a);
  point_lerp(q.p2, q.c, t, &b);
  point_lerp(b, a, t, &m);
  const QuadCurve f{q.p0, a, m, q.is_line}, s{m, b, q.p2, q.is_line};
  *first = f;
  *second = s;
}

void curve_point_at(const QuadCurve& q, Fixed t, RPoint* out) {
  *out = {coord_at(q.p0.x, q.c.x, q.p2.x, t), coord_at(q.p0.y, q.c.y, q.p2.y, t)};
}

void curve_reverse(const QuadCurve& q, QuadCurve* out) {
  const QuadCurve r{q.p2, q.c, q.p0, q.is_line};
  *out = r;
}

int curve_needs_split_for_stroke(const QuadCurve& q) {
  if (q.is_line) return 0;
  RPoint m;
  point_mid(q.p0, q.p2, &m);
  const int32_t bulge = point_half_chebyshev(q.c, m);
  if (bulge <= 6) return 0;
  // Splits only when the bulge exceeds 6 and is large next to the chord. For example, chord 10 and
  // bulge 8 split because 10 < 16.
  return int64_t{point_half_chebyshev(q.p0, q.p2)} < 2 * int64_t{bulge} ? 1 : 0;
}

void curve_offset(const QuadCurve& q, const RPoint& q0, const RPoint& q2, QuadCurve* out) {
  const int32_t len = point_distance(q.p0, q.p2);
  // The ratio of the new chord to the old one; a zero-length chord keeps scale 1.0.
  const Fixed scale = len <= 0 ? kFixedOne : fx_div(point_distance(q0, q2), len);
  RPoint u, v, leg, ctrl;
  point_sub(q.c, q.p0, &u);
  point_sub(q.c, q.p2, &v);
  // The longer leg, scaled, is placed at its own end of the offset chord.
  if (vector_length_fast(v) < vector_length_fast(u)) {
    point_scale(u, scale, &leg);
    point_add(q0, leg, &ctrl);
  } else {
    point_scale(v, scale, &leg);
    point_add(q2, leg, &ctrl);
  }
  curve_make(q0, ctrl, q2, out);
}

int32_t vertex_to_double(const PathVertex& v, double* out_x, double* out_y) {
  *out_x = v.x / 65536.0;
  *out_y = v.y / 65536.0;
  return v.command;
}

}  // namespace kv::raster
