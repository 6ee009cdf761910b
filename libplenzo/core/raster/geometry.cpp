/*
 * Implements the rasterizer's point, rectangle and matrix operations on 32-bit integers. Sums wrap
 * through add32 and sub32, and 16.16 products go through fx_mul. Lengths come from kLengthTable,
 * indexed by the ratio of the smaller to the larger coordinate magnitude. Distances, segment feet,
 * rectangle distances and width scaling all build on vector_length. The routines that read a
 * matrix build their result in a local before storing it.
 */
#include "raster/geometry.h"

namespace kv::raster {

namespace {

// Magnitudes as unsigned 32-bit values, so that -0x80000000 has one.
uint32_t mag(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Arithmetic half of a 32-bit sum that wraps, as 32-bit code computes it.
int32_t half_sum(int32_t a, int32_t b) { return add32(a, b) >> 1; }

}  // namespace

// Entry i is for lo/hi = i/64. Entry 65 lets the ratio 1 (index 64, with weight 0 on the next
// entry) interpolate without reading past the table.
const int32_t kLengthTable[66] = {
    0x100000, 0x100080, 0x100200, 0x10047F, 0x1007FE, 0x100C7B, 0x1011F6, 0x10186D,
    0x101FE0, 0x10284D, 0x1031B3, 0x103C0F, 0x104761, 0x1053A5, 0x1060DB, 0x106EFF,
    0x107E0F, 0x108E0A, 0x109EEB, 0x10B0B0, 0x10C358, 0x10D6DD, 0x10EB3F, 0x110078,
    0x111688, 0x112D69, 0x114519, 0x115D95, 0x1176D9, 0x1190E2, 0x11ABAC, 0x11C735,
    0x11E378, 0x120072, 0x121E20, 0x123C7E, 0x125B89, 0x127B3E, 0x129B98, 0x12BC96,
    0x12DE33, 0x13006C, 0x13233E, 0x1346A5, 0x136A9F, 0x138F28, 0x13B43D, 0x13D9DC,
    0x140000, 0x1426A7, 0x144DCF, 0x147574, 0x149D93, 0x14C62A, 0x14EF36, 0x1518B5,
    0x1542A2, 0x156CFE, 0x1597C3, 0x15C2F1, 0x15EE85, 0x161A7C, 0x1646D4, 0x16738B,
    0x16A09E, 0x16A09E,};

void point_add(const RPoint& p, const RPoint& q, RPoint* out) { *out = {add32(p.x, q.x), add32(p.y, q.y)}; }

void point_sub(const RPoint& p, const RPoint& q, RPoint* out) { *out = {sub32(p.x, q.x), sub32(p.y, q.y)}; }

void point_mid(const RPoint& p, const RPoint& q, RPoint* out) { *out = {half_sum(p.x, q.x), half_sum(p.y, q.y)}; }

void point_scale(const RPoint& p, Fixed s, RPoint* out) { *out = {fx_mul(s, p.x), fx_mul(s, p.y)}; }

void point_lerp(const RPoint& p, const RPoint& q, Fixed t, RPoint* out) {
  *out = {add32(q.x, fx_mul(t, sub32(p.x, q.x))), add32(q.y, fx_mul(t, sub32(p.y, q.y)))};
}

int point_near(const RPoint& p, const RPoint& q, int32_t tol) {
  // The differences are taken in 64 bits, so far-apart points do not wrap. Both axes must be
  // within tol, inclusive.
  const int64_t dx = int64_t{p.x} - q.x, dy = int64_t{p.y} - q.y;
  return (dx < 0 ? -dx : dx) <= tol && (dy < 0 ? -dy : dy) <= tol ? 1 : 0;
}

int32_t vector_length_fast(const RPoint& v) {
  const uint32_t ax = mag(v.x), ay = mag(v.y);
  // (3, 4) gives 3 + 4 - 1 = 6, against the true length 5.
  return static_cast<int32_t>(ax + ay - ((ax < ay ? ax : ay) >> 1));
}

int32_t vector_length(const RPoint& v) {
  const uint32_t ax = mag(v.x), ay = mag(v.y);
  const uint32_t hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
  // When both magnitudes are zero, the ratio below would divide by zero.
  if (hi == 0) return 0;
  const int64_t r = (int64_t{lo} << 16) / hi;  // 0 to 0x10000
  // The top bits index the table in 1/64 steps, and the low 10 bits weight the interpolation
  // between neighbours. The weights sum to 1024, so >> 14 turns 2^-20 table units into a 16.16
  // factor. For (3, 4): r = 49152, i = 48, f = 0, s = 0x14000 (1.25), and fx_mul(4, s) = 5.
  const int64_t i = r >> 10, f = r & 0x3FF;
  const int64_t s = ((1024 - f) * kLengthTable[i] + f * kLengthTable[i + 1]) >> 14;
  return fx_mul(static_cast<int32_t>(hi), static_cast<int32_t>(s));
}

int32_t point_distance(const RPoint& p, const RPoint& q) {
  RPoint d;
  point_sub(p, q, &d);
  return vector_length(d);
}

int32_t point_half_chebyshev(const RPoint& p, const RPoint& q) {
  // The differences wrap in 32 bits before their magnitudes are taken.
  const uint32_t dx = mag(sub32(p.x, q.x)), dy = mag(sub32(p.y, q.y));
  return static_cast<int32_t>((dx > dy ? dx : dy) >> 1);
}

int32_t point_angle(const RPoint& p, const RPoint* origin) {
  if (!origin) return fx_atan2(p.y, p.x, 16, 16);
  return fx_atan2(sub32(p.y, origin->y), sub32(p.x, origin->x), 16, 16);
}

void point_polar(int32_t r, int32_t angle, const RPoint* centre, RPoint* out) {
  // r stays in units, because fx_mul of a unit value by a 16.16 cosine or sine keeps the unit
  // scale, rounding toward minus infinity.
  RPoint p{fx_mul(r, fx_cos(angle, 16, 16)), fx_mul(r, fx_sin(angle, 16, 16))};
  if (centre) point_add(p, *centre, &p);
  *out = p;
}

void vector_set_length(RPoint* v, int32_t len) {
  const int32_t l = vector_length(*v);
  // fx_div gives the 16.16 ratio len / l. For v = (3, 4) and len = 10: l = 5, the factor is
  // 0x20000, and v becomes (6, 8).
  if (l > 0) point_scale(*v, fx_div(len, l), v);
}

int32_t segment_distance(const RPoint& a, const RPoint& b, const RPoint& q, RPoint* out) {
  RPoint d;
  point_sub(b, a, &d);
  const uint32_t adx = mag(d.x), ady = mag(d.y);
  RPoint foot;
  // The slope method runs only when both components are nonzero and neither is more than about 32
  // times the other, so m and n stay near 32 or below. Other segments take the axis-wise branches.
  if (d.x != 0 && d.y != 0 && (adx >> 5) <= ady && (ady >> 5) <= adx) {
    // Foot of the perpendicular by slopes, then clamped by x only.
    const int32_t m = fx_div(d.y, d.x), n = fx_div(d.x, d.y);
    // The segment's line is y = m x + k1 and the perpendicular through q is y = -n x + k2.
    // Equating them gives the foot's x = (k2 - k1) / (m + n).
    const int32_t k1 = sub32(a.y, fx_mul(m, a.x));
    const int32_t k2 = add32(q.y, fx_mul(n, q.x));
    foot.x = fx_div(sub32(k2, k1), add32(m, n));
    foot.y = add32(fx_mul(neg32(n), foot.x), k2);
    // Clamping by x alone suffices because d.x is nonzero here, so x changes monotonically along
    // the segment.
    const RPoint& left = a.x < b.x ? a : b;
    const RPoint& right = a.x < b.x ? b : a;
    if (foot.x < left.x)
      foot = left;
    else if (foot.x > right.x)
      foot = right;
  } else if (adx < ady) {
    // Steep segment: the foot keeps q's y and takes the segment's x at that height. When q lies
    // outside the y range, the foot is the end nearer in y.
    const RPoint& lower = a.y <= b.y ? a : b;
    const RPoint& higher = a.y <= b.y ? b : a;
    if (q.y < lower.y)
      foot = lower;
    else if (q.y > higher.y)
      foot = higher;
    else
      foot = {add32(lower.x, fx_mul(sub32(q.y, lower.y), fx_div(d.x, d.y))), q.y};
  } else {
    // This is the same with x and y swapped. A zero-length segment lands here too: since fx_div(0,
    // 0) is 0, every q gets a foot at a.
    const RPoint& lower = a.x <= b.x ? a : b;
    const RPoint& higher = a.x <= b.x ? b : a;
    if (q.x < lower.x)
      foot = lower;
    else if (q.x > higher.x)
      foot = higher;
    else
      foot = {q.x, add32(lower.y, fx_mul(sub32(q.x, lower.x), fx_div(d.y, d.x)))};
  }
  if (out) *out = foot;
  // The distance uses the table length, so it rounds down like vector_length.
  return point_distance(foot, q);
}

void rrect_set_empty(RRect* r) { *r = {kRectEmpty, kRectEmpty, kRectEmpty, kRectEmpty}; }

void rrect_from_coords(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RRect* out) {
  *out = {min32(x1, x2), max32(x1, x2), min32(y1, y2), max32(y1, y2)};
}

void rrect_from_point(const RPoint& p, RRect* out) { *out = {p.x, p.x, p.y, p.y}; }

void rrect_from_points(const RPoint& p, const RPoint& q, RRect* out) { rrect_from_coords(p.x, p.y, q.x, q.y, out); }

void rrect_normalize(RRect* r) {
  if (r->xmax < r->xmin || r->ymax < r->ymin) rrect_set_empty(r);
}

void rrect_add_point(const RPoint& p, RRect* r) {
  // Taking min and max against 0x80000000 would keep the empty marker, so the first point starts
  // the rectangle instead.
  if (rrect_is_empty(*r)) {
    rrect_from_point(p, r);
    return;
  }
  r->xmin = min32(r->xmin, p.x);
  r->xmax = max32(r->xmax, p.x);
  r->ymin = min32(r->ymin, p.y);
  r->ymax = max32(r->ymax, p.y);
}

void rrect_intersect(const RRect& r1, const RRect& r2, RRect* out) {
  // If either input is empty, the result is empty. Disjoint inputs produce min above max, which
  // rrect_normalize turns into empty.
  if (rrect_is_empty(r1) || rrect_is_empty(r2)) {
    rrect_set_empty(out);
    return;
  }
  *out = {max32(r1.xmin, r2.xmin), min32(r1.xmax, r2.xmax), max32(r1.ymin, r2.ymin), min32(r1.ymax, r2.ymax)};
  rrect_normalize(out);
}

int rrect_contains(const RRect& r, const RPoint& p) {
  return r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax ? 1 : 0;
}

void rrect_handle_point(const RRect& r, int k, RPoint* out) {
  // The centre is the arithmetic half of the wrapped sum, rounding toward minus infinity.
  const int32_t cx = half_sum(r.xmin, r.xmax), cy = half_sum(r.ymin, r.ymax);
  switch (k) {
    case 0: *out = {r.xmin, r.ymax}; break;
    case 1: *out = {r.xmax, r.ymax}; break;
    case 2: *out = {r.xmax, r.ymin}; break;
    case 3: *out = {r.xmin, r.ymin}; break;
    case 4: *out = {cx, r.ymax}; break;
    case 5: *out = {r.xmax, cy}; break;
    case 6: *out = {cx, r.ymin}; break;
    case 7: *out = {r.xmin, cy}; break;
    default: *out = {cx, cy}; break;
  }
}

// The extents wrap in 32 bits and the inclusive edges add nothing, so a single point has diagonal
// 0.
int32_t rrect_diagonal(const RRect& r) { return vector_length({sub32(r.xmax, r.xmin), sub32(r.ymax, r.ymin)}); }

int32_t rrect_point_distance(const RRect& r, const RPoint& p) {
  if (rrect_contains(r, p)) return 0;
  // Clamping p into the rectangle gives its nearest point, and the table distance to it is
  // returned.
  const RPoint clamped{min32(max32(p.x, r.xmin), r.xmax), min32(max32(p.y, r.ymin), r.ymax)};
  return point_distance(p, clamped);
}

void rmatrix_identity(RMatrix* m) { *m = {kFixedOne, 0, 0, kFixedOne, 0, 0}; }

void rmatrix_translation(int32_t tx, int32_t ty, RMatrix* m) { *m = {kFixedOne, 0, 0, kFixedOne, tx, ty}; }

void rmatrix_scaling(Fixed sx, Fixed sy, RMatrix* m) { *m = {sx, 0, 0, sy, 0, 0}; }

void rmatrix_apply(const RMatrix& m, const RPoint& p, RPoint* out) {
  // The result is built in a local so that out may alias p. The products round toward minus
  // infinity before the translation is added.
  const RPoint r{add32(add32(fx_mul(m.a, p.x), m.tx), fx_mul(m.c, p.y)),
                 add32(add32(fx_mul(m.d, p.y), m.ty), fx_mul(m.b, p.x))};
  *out = r;
}

void rmatrix_apply_vector(const RMatrix& m, const RPoint& v, RPoint* out) {
  const RPoint r{add32(fx_mul(m.a, v.x), fx_mul(m.c, v.y)), add32(fx_mul(m.d, v.y), fx_mul(m.b, v.x))};
  *out = r;
}

int32_t rmatrix_scale_width(const RMatrix& m, int32_t w) {
  RPoint v;
  rmatrix_apply_vector(m, {w, w}, &v);
  // (w, w) measures the width along the diagonal, whose length through the identity is w * sqrt 2;
  // 46341 undoes the sqrt 2. For w = 10: vector_length of (10, 10) is 14, and fx_mul(46341, 14) is
  // 9.
  const int32_t s = fx_mul(46341, vector_length(v));  // 46341 = 65536 / sqrt(2)
  // A positive width that rounding or a collapsing matrix brings to 0 or less becomes 1.
  return w > 0 && s <= 0 ? 1 : s;
}

void rmatrix_concat(const RMatrix& m1, const RMatrix& m2, RMatrix* out) {
  RMatrix r;
  // Applying m1 then m2 gives x'' = a2 (a1 x + c1 y) + c2 (b1 x + d1 y), so r.a = a1 a2 + b1 c2,
  // and the other entries follow the same way. r is a local, so out may alias either input.
  r.a = add32(fx_mul(m1.a, m2.a), fx_mul(m1.b, m2.c));
  r.b = add32(fx_mul(m1.a, m2.b), fx_mul(m1.b, m2.d));
  r.c = add32(fx_mul(m1.c, m2.a), fx_mul(m1.d, m2.c));
  r.d = add32(fx_mul(m1.d, m2.d), fx_mul(m1.c, m2.b));
  r.tx = add32(add32(fx_mul(m1.tx, m2.a), m2.tx), fx_mul(m1.ty, m2.c));
  r.ty = add32(add32(fx_mul(m1.ty, m2.d), m2.ty), fx_mul(m1.tx, m2.b));
  *out = r;
}

void rmatrix_invert(const RMatrix& m, RMatrix* out) {
  RMatrix r;
  // A diagonal matrix inverts entry by entry. A zero a or d yields 0 there, since fx_div returns 0
  // for a zero divisor.
  if (m.b == 0 && m.c == 0) {
    r = {fx_div(kFixedOne, m.a), 0, 0, fx_div(kFixedOne, m.d), 0, 0};
    r.tx = neg32(fx_mul(r.a, m.tx));
    r.ty = neg32(fx_mul(r.d, m.ty));
    *out = r;
    return;
  }
  // Scale the determinant so that the products keep their top bits.
  uint32_t q = mag(m.a) | mag(m.b) | mag(m.c) | mag(m.d);
  // n counts the left shifts until one of the top three bits of q is set. q is nonzero here
  // because b or c is, so the loops end.
  int n = 0;
  while ((q & 0xFF000000u) == 0) {
    q <<= 6;
    n += 6;
  }
  while ((q & 0xE0000000u) == 0) {
    q <<= 1;
    n += 1;
  }
  // The entries have at least n leading zero bits, so their products fit after a right shift of s
  // = 32 - 2n, and det is ad - bc in units of 2^(s - 32).
  int s = 32 - 2 * n;
  int32_t det;
  // Small entries need no shift, so the product difference is taken directly in 32 bits.
  if (s <= 0) {
    s = 0;
    det = low32(static_cast<int64_t>(static_cast<uint32_t>(m.a) * static_cast<uint32_t>(m.d) -
                                     static_cast<uint32_t>(m.b) * static_cast<uint32_t>(m.c)));
  } else {
    det = sub32(fx_mul_shift(m.a, m.d, s), fx_mul_shift(m.b, m.c, s));
  }
  // A zero determinant, including one that vanished through the shift, gives the identity.
  if (det == 0) {
    rmatrix_identity(out);
    return;
  }
  // Each adjugate entry is pre-shifted by 16 - s so that fx_div's (x << 16) / det lands in 16.16.
  // For a = 2, b = 1, c = 0, d = 1: q = 0x30000, n = 12, s = 8, det = 2^25, k = 8, giving r.a =
  // 0.5, r.b = -0.5, r.d = 1, which matches x = x'/2, y = y' - x'/2.
  const int k = 16 - s;
  auto shift = [k](int32_t v) {
    return k >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) << k) : v >> -k;
  };
  r.a = fx_div(shift(m.d), det);
  r.b = neg32(fx_div(shift(m.b), det));
  r.c = neg32(fx_div(shift(m.c), det));
  r.d = fx_div(shift(m.a), det);
  RPoint t;
  // The inverse's translation is minus its linear part applied to the old translation.
  rmatrix_apply_vector(r, {m.tx, m.ty}, &t);
  r.tx = neg32(t.x);
  r.ty = neg32(t.y);
  *out = r;
}

}  // namespace kv::raster
