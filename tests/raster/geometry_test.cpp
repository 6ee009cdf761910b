// Points, lengths, rectangles and matrices of the rasterizer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/geometry.h"

namespace kv::raster {
namespace {

// Field-by-field equality, because these tests expect bit-exact fixed-point results.
bool same(const RPoint& a, const RPoint& b) { return a.x == b.x && a.y == b.y; }
bool same(const RMatrix& a, const RMatrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}
::testing::AssertionResult matrix_is(const RMatrix& got, const RMatrix& want) {
  if (same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "{" << got.a << ", " << got.b << ", " << got.c << ", " << got.d << ", "
                                       << got.tx << ", " << got.ty << "}";
}

// Entry i is sqrt(1 + (i/64)^2) scaled by 2^20: entry 1 is 1.000122 times 1048576, rounded to
// 0x100080, and entry 64 is sqrt 2, 0x16A09E. A 66th entry repeats the last.
TEST(Geometry, LengthTable) {
  for (int i = 0; i <= 64; ++i)
    EXPECT_EQ(kLengthTable[i], std::lround(std::sqrt(1.0 + (i / 64.0) * (i / 64.0)) * 1048576.0)) << i;
  EXPECT_EQ(kLengthTable[0], 0x100000);
  EXPECT_EQ(kLengthTable[1], 0x100080);
  EXPECT_EQ(kLengthTable[65], kLengthTable[64]);
  EXPECT_EQ(kLengthTable[64], 0x16A09E);
}

TEST(Geometry, Lengths) {
  EXPECT_EQ(vector_length({3, 4}), 5);
  EXPECT_EQ(vector_length({0, 0}), 0);
  EXPECT_EQ(vector_length({-7, 0}), 7);
  EXPECT_EQ(vector_length({0, -7}), 7);
  EXPECT_EQ(point_distance({1, 1}, {4, 5}), 5);
  EXPECT_EQ(vector_length_fast({10, -4}), 12);
  // Both cases match half the larger axis difference, truncated: 10 gives 5, and so does 11.
  EXPECT_EQ(point_half_chebyshev({0, 0}, {10, 3}), 5);
  EXPECT_EQ(point_half_chebyshev({0, 0}, {-3, 11}), 5);
  // Within 0.1 % + 1 of the true length, never above it by more than a unit.
  std::mt19937 rng(22);
  std::uniform_int_distribution<int32_t> coord(-32767, 32767);
  for (int i = 0; i < 200000; ++i) {
    const int32_t x = coord(rng), y = coord(rng);
    const double want = std::hypot(x, y), got = vector_length({x, y});
    // The tolerance is 0.1 % of the true length plus one unit, so at (32767, 32767) it is about
    // 47.
    ASSERT_LE(std::fabs(got - want), want * 0.001 + 1) << x << "," << y;
  }
}

TEST(Geometry, PointOperations) {
  RPoint p;
  // Halving with an arithmetic shift rounds toward minus infinity, so -3 gives -2, not the -1 that
  // division would give, while 5 gives 2.
  point_mid({-3, 5}, {0, 0}, &p);  // arithmetic shifts
  EXPECT_TRUE(same(p, {-2, 2}));
  point_scale({100, -100}, 0x8000, &p);
  EXPECT_TRUE(same(p, {50, -50}));
  // t is 16.16 and weights the first point by t and the second by 1 - t: 0 gives the second point,
  // 0x10000 the first, and 0x4000 gives a quarter of (100, 0) plus three quarters of (0, 100),
  // that is (25, 75).
  point_lerp({100, 0}, {0, 100}, 0, &p);
  EXPECT_TRUE(same(p, {0, 100}));
  point_lerp({100, 0}, {0, 100}, 0x10000, &p);
  EXPECT_TRUE(same(p, {100, 0}));
  point_lerp({100, 0}, {0, 100}, 0x4000, &p);
  EXPECT_TRUE(same(p, {25, 75}));
  EXPECT_EQ(point_near({0, 0}, {3, -3}, 3), 1);
  EXPECT_EQ(point_near({0, 0}, {3, -4}, 3), 0);
  point_add({INT32_MAX, 0}, {1, 0}, &p);  // wraps like 32-bit code, without overflow
  EXPECT_EQ(p.x, INT32_MIN);

  // A null origin measures from (0, 0). Seen from (5, 5), the point (0, 5) is the vector (-5, 0),
  // at 180 degrees. point_polar likewise places length 100 at 180 degrees from (5, 5), at (-95,
  // 5).
  EXPECT_EQ(point_angle({0, 10}, nullptr), kDeg90);
  const RPoint origin{5, 5};
  EXPECT_EQ(point_angle({0, 5}, &origin), kDeg180);
  point_polar(100, kDeg90, nullptr, &p);
  EXPECT_TRUE(same(p, {0, 100}));
  point_polar(100, kDeg180, &origin, &p);
  EXPECT_TRUE(same(p, {-95, 5}));

  RPoint v{3, 4};
  vector_set_length(&v, 10);
  EXPECT_TRUE(same(v, {6, 8}));
  RPoint zero{0, 0};
  // A zero vector has no direction, so it stays zero instead of gaining length.
  vector_set_length(&zero, 10);
  EXPECT_TRUE(same(zero, {0, 0}));
}

TEST(Geometry, SegmentDistance) {
  // Each case gives the segment a-b, the query point, the expected distance and the nearest point
  // on the segment. Results truncate: the diagonal case's 70.71 gives 70, and the 200:3 segment's
  // foot at y 1.5 gives 1.
  struct Case {
    RPoint a, b, q;
    int32_t dist;
    RPoint foot;
  } cases[] = {
      {{0, 0}, {100, 0}, {50, 30}, 30, {50, 0}},          // horizontal, above the middle
      {{0, 0}, {100, 0}, {150, 0}, 50, {100, 0}},         // beyond the end
      {{0, 100}, {0, 0}, {-20, 40}, 20, {-20 + 20, 40}},  // vertical
      {{0, 0}, {100, 100}, {100, 0}, 70, {50, 50}},       // diagonal, by slopes
      {{0, 0}, {100, 100}, {-50, -10}, 50, {0, 0}},       // clamped by x to the end point
      {{5, 5}, {5, 5}, {8, 9}, 5, {5, 5}},                // degenerate: the point itself
      {{0, 0}, {200, 3}, {100, 40}, 39, {100, 1}},        // flatter than 32:1, by interpolation
  };
  for (const auto& c : cases) {
    RPoint foot;
    EXPECT_EQ(segment_distance(c.a, c.b, c.q, &foot), c.dist) << c.q.x << "," << c.q.y;
    EXPECT_TRUE(same(foot, c.foot)) << foot.x << "," << foot.y;
  }
  // A null foot pointer is accepted; only the distance comes back.
  EXPECT_EQ(segment_distance({0, 0}, {100, 0}, {50, 30}, nullptr), 30);
}

TEST(Geometry, Rectangles) {
  RRect r;
  rrect_set_empty(&r);
  EXPECT_TRUE(rrect_is_empty(r));
  rrect_add_point({3, -4}, &r);
  EXPECT_TRUE(r.xmin == 3 && r.xmax == 3 && r.ymin == -4 && r.ymax == -4);
  rrect_add_point({-1, 6}, &r);
  EXPECT_TRUE(r.xmin == -1 && r.xmax == 3 && r.ymin == -4 && r.ymax == 6);

  RRect a, b, out, empty;
  rrect_set_empty(&empty);
  // The corners may come in either order; the box is sorted into min and max.
  rrect_from_coords(10, 10, 0, 0, &a);
  EXPECT_TRUE(a.xmin == 0 && a.xmax == 10 && a.ymin == 0 && a.ymax == 10);
  rrect_from_coords(20, 20, 11, 5, &b);
  rrect_intersect(a, b, &out);  // disjoint
  EXPECT_TRUE(rrect_is_empty(out));
  rrect_intersect(a, empty, &out);
  EXPECT_TRUE(rrect_is_empty(out));
  rrect_intersect(empty, a, &out);
  EXPECT_TRUE(rrect_is_empty(out));
  rrect_from_coords(5, 5, 30, 30, &b);
  rrect_intersect(a, b, &out);
  EXPECT_TRUE(out.xmin == 5 && out.xmax == 10 && out.ymin == 5 && out.ymax == 10);
  rrect_from_points({3, 1}, {1, 3}, &b);
  EXPECT_TRUE(b.xmin == 1 && b.xmax == 3 && b.ymin == 1 && b.ymax == 3);
  // The fields are xmin, xmax, ymin and ymax in that order. Here xmin 5 lies above xmax 4, and
  // normalizing makes the rectangle empty rather than swapping the values.
  RRect bad{5, 4, 0, 0};
  rrect_normalize(&bad);
  EXPECT_TRUE(rrect_is_empty(bad));

  EXPECT_EQ(rrect_contains(a, {10, 0}), 1);  // edges are inclusive
  EXPECT_EQ(rrect_contains(a, {11, 0}), 0);
  EXPECT_EQ(rrect_point_distance(a, {5, 5}), 0);
  // Outside points measure to the nearest edge point: (13, 14) is 3 and 4 beyond the corner (10,
  // 10), giving 5.
  EXPECT_EQ(rrect_point_distance(a, {13, 14}), 5);
  EXPECT_EQ(rrect_point_distance(a, {-7, 5}), 7);
  RRect r34{0, 3, 0, 4};
  EXPECT_EQ(rrect_diagonal(r34), 5);

  const RRect h{0, 10, 20, 40};
  // Handles 0 to 3 are the corners (xmin, ymax), (xmax, ymax), (xmax, ymin) and (xmin, ymin).
  // Handles 4 to 7 are the midpoints of the ymax, xmax, ymin and xmin edges, and 8 and 9 are both
  // the centre.
  const RPoint want[] = {{0, 40}, {10, 40}, {10, 20}, {0, 20}, {5, 40}, {10, 30}, {5, 20}, {0, 30}, {5, 30}, {5, 30}};
  for (int k = 0; k < 10; ++k) {
    RPoint p;
    rrect_handle_point(h, k, &p);
    EXPECT_TRUE(same(p, want[k])) << "handle " << k;
  }
}

TEST(Geometry, MatrixInverse) {
  RMatrix out;
  // A quarter turn scaled by 100: the determinant is scaled down (n 7, s 18, k -2).
  rmatrix_invert({0, 0x640000, -0x640000, 0, 0, 0}, &out);
  // 0x640000 is 100, so the inverse carries 1/100: 655.36, truncated to 655, with the sign moved
  // from c to b.
  EXPECT_TRUE(matrix_is(out, {0, -655, 655, 0, 0, 0}));
  // Singular: the identity.
  rmatrix_invert({0x10000, 0x10000, 0x10000, 0x10000, 0, 0}, &out);
  EXPECT_TRUE(matrix_is(out, {0x10000, 0, 0, 0x10000, 0, 0}));
  // Axis-aligned, with a zero scale on one axis.
  rmatrix_invert({0, 0, 0, 0x20000, 7, 8}, &out);
  EXPECT_TRUE(matrix_is(out, {0, 0, 0, 0x8000, 0, -4}));
  rmatrix_invert({0x20000, 0, 0, 0x40000, 10, -20}, &out);
  // Scales 2 and 4 invert to 0x8000 and 0x4000, and the offsets become -10 times 0.5 = -5 and 20
  // times 0.25 = 5.
  EXPECT_TRUE(matrix_is(out, {0x8000, 0, 0, 0x4000, -5, 5}));
  // Small entries take the plain 32-bit determinant (s <= 0).
  rmatrix_invert({0x2000, 0x1000, 0, 0x2000, 0, 0}, &out);
  // Here a and d are 0.125 and b is 0.0625, so the determinant is 1/64. Inverted, a and d become 8
  // (0x80000) and b becomes -4.
  EXPECT_TRUE(matrix_is(out, {0x80000, -0x40000, 0, 0x80000, 0, 0}));

  // Rotations and scales invert back to near the identity.
  std::mt19937 rng(5);
  // Scales range from 0.25 to 8. The linear part must come back within 1 % of unity, and the
  // offsets within 2 units plus 1 % of the translation.
  std::uniform_int_distribution<int32_t> angle(0, kDeg360 - 1), scale(0x4000, 0x80000), shift(-5000, 5000);
  for (int i = 0; i < 2000; ++i) {
    const int32_t a = angle(rng), s = scale(rng);
    const int32_t cs = fx_mul(s, fx_cos(a, 16, 16)), sn = fx_mul(s, fx_sin(a, 16, 16));
    const RMatrix m{cs, sn, -sn, cs, shift(rng), shift(rng)};
    RMatrix inv, both;
    rmatrix_invert(m, &inv);
    rmatrix_concat(m, inv, &both);
    const double tol = 0x10000 * 0.01;
    ASSERT_NEAR(both.a, 0x10000, tol);
    ASSERT_NEAR(both.d, 0x10000, tol);
    ASSERT_NEAR(both.b, 0, tol);
    ASSERT_NEAR(both.c, 0, tol);
    ASSERT_NEAR(both.tx, 0, 2 + std::abs(m.tx) * 0.01);
    ASSERT_NEAR(both.ty, 0, 2 + std::abs(m.ty) * 0.01);
  }
}

TEST(Geometry, MatrixApplyConcatAndWidth) {
  RMatrix m{0, 0x10000, -0x10000, 0, 5, 7};
  RPoint p{3, 4};
  rmatrix_apply(m, p, &p);  // out may be the point
  // Points map as x' = a x + c y + tx and y' = b x + d y + ty, so (3, 4) gives 0 - 4 + 5 = 1 and 3
  // + 0 + 7 = 10. The vector form drops tx and ty and gives (-4, 3).
  EXPECT_TRUE(same(p, {1, 10}));
  rmatrix_apply_vector(m, {3, 4}, &p);
  EXPECT_TRUE(same(p, {-4, 3}));

  RMatrix t, s, ts;
  rmatrix_translation(10, 20, &t);
  rmatrix_scaling(0x20000, 0x30000, &s);
  rmatrix_concat(t, s, &ts);  // translate first, then scale
  // Translating by (10, 20) and then scaling by 2 and 3 carries the offset to (20, 60); the
  // opposite order leaves it at (10, 20).
  EXPECT_TRUE(matrix_is(ts, {0x20000, 0, 0, 0x30000, 20, 60}));
  rmatrix_concat(s, t, &s);  // out may be the first
  EXPECT_TRUE(matrix_is(s, {0x20000, 0, 0, 0x30000, 10, 20}));
  RMatrix id;
  rmatrix_identity(&id);
  rmatrix_concat(m, id, &ts);
  EXPECT_TRUE(matrix_is(ts, m));

  const RMatrix zero{};
  // Any positive width comes out at least 1. Under the identity one unit is lost, and doubling 100
  // gives 199 rather than 200.
  EXPECT_EQ(rmatrix_scale_width(zero, 5), 1);  // a positive width never vanishes
  EXPECT_EQ(rmatrix_scale_width(zero, 0), 0);
  EXPECT_EQ(rmatrix_scale_width(id, 10), 9);   // truncation loses a unit
  EXPECT_EQ(rmatrix_scale_width(id, 100), 99);
  rmatrix_scaling(0x20000, 0x20000, &s);
  EXPECT_EQ(rmatrix_scale_width(s, 100), 199);
}

}  // namespace
}  // namespace kv::raster
