// Quadratic segments: extrema, evaluation, splitting, stroke tests, offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/curve.h"

namespace kv::raster {
namespace {

QuadCurve curve(int x0, int y0, int cx, int cy, int x2, int y2) {
  QuadCurve q;
  curve_make({x0, y0}, {cx, cy}, {x2, y2}, &q);
  return q;
}

bool same(const RPoint& a, const RPoint& b) { return a.x == b.x && a.y == b.y; }

TEST(Curve, ExtremumOfOneCoordinate) {
  struct Case {
    int32_t a, b, c, want;
  } cases[] = {
      {0, 10, 0, 5},       // t = 0.5
      {0, 10, 20, 0},      // k = 0: no extremum
      {0, -10, 0, -5},     // a minimum
      {0, 10, 40, 0},      // monotonic: extremum outside the segment
      {10, 10, 0, 10},     // extremum at the start
      {0, 30, 10, 18},     // t = 0.6: 2 * 0.6 * 0.4 * 30 + 0.36 * 10
  };
  for (const auto& c : cases) EXPECT_EQ(curve_extremum_1d(c.a, c.b, c.c), c.want) << c.a << "," << c.b << "," << c.c;
  int32_t x = 0, y = 0;
  curve_extremum_point(curve(0, 0, 10, 10, 0, 20), &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 0);
  curve_extremum_point(curve(0, 0, 10, 10, 0, 20), nullptr, &y);  // either output may be absent
}

TEST(Curve, PointAt) {
  RPoint p;
  // The midpoint divides (p0 + 2c + p2) by 4, truncating toward zero.
  curve_point_at(curve(0, 0, -1, -1, -1, -1), 0x8000, &p);
  EXPECT_TRUE(same(p, {0, 0})) << p.x << "," << p.y;
  curve_point_at(curve(0, 0, 1, 1, 1, 1), 0x8000, &p);
  EXPECT_TRUE(same(p, {0, 0}));
  curve_point_at(curve(0, 0, 50, 100, 100, 0), 0x8000, &p);
  EXPECT_TRUE(same(p, {50, 50}));

  // The ends are exact, and points in between follow the curve.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(-30000, 30000);
  std::uniform_int_distribution<int32_t> param(0, 0x10000);
  for (int i = 0; i < 2000; ++i) {
    const QuadCurve q = curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
    curve_point_at(q, 0, &p);
    ASSERT_TRUE(same(p, q.p0));
    curve_point_at(q, 0x10000, &p);
    ASSERT_TRUE(same(p, q.p2));
    const int32_t t = param(rng);
    const double u = t / 65536.0;
    const double wx = (1 - u) * (1 - u) * q.p0.x + 2 * u * (1 - u) * q.c.x + u * u * q.p2.x;
    const double wy = (1 - u) * (1 - u) * q.p0.y + 2 * u * (1 - u) * q.c.y + u * u * q.p2.y;
    curve_point_at(q, t, &p);
    ASSERT_NEAR(p.x, wx, 6.0);
    ASSERT_NEAR(p.y, wy, 6.0);
  }
}

TEST(Curve, SplitsMeetOnTheCurve) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> coord(-30000, 30000);
  for (int i = 0; i < 2000; ++i) {
    QuadCurve q = curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
    q.is_line = i & 1;
    QuadCurve a, b, c, d;
    curve_split_half(q, &a, &b);
    // Splitting at 0.5 with interpolation gives exactly the halving split.
    curve_split_at(q, 0x8000, &c, &d);
    ASSERT_TRUE(same(a.c, c.c) && same(a.p2, c.p2) && same(b.c, d.c));
    ASSERT_TRUE(same(a.p0, q.p0) && same(b.p2, q.p2) && same(a.p2, b.p0));
    ASSERT_EQ(a.is_line, q.is_line);
    ASSERT_EQ(b.is_line, q.is_line);
    RPoint mid;
    curve_point_at(q, 0x8000, &mid);
    ASSERT_LE(std::abs(mid.x - a.p2.x), 1);
    ASSERT_LE(std::abs(mid.y - a.p2.y), 1);
    // The halves may be the curve itself.
    QuadCurve in_place = q;
    curve_split_at(in_place, 0x4000, &in_place, &c);
    curve_split_at(q, 0x4000, &a, &b);
    ASSERT_TRUE(same(in_place.p2, a.p2) && same(c.p0, b.p0) && same(c.c, b.c));
  }
}

TEST(Curve, FlatnessBoundsAndReverse) {
  QuadCurve line;
  curve_make_line({0, 0}, {10, 21}, &line);
  EXPECT_EQ(line.is_line, 1);
  EXPECT_TRUE(same(line.c, {5, 10}));
  line.c = {500, -500};  // a straight segment is flat whatever its control point
  EXPECT_EQ(curve_flatness(line), 0);
  EXPECT_EQ(curve_flatness(curve(0, 0, 10, 10, 20, 0)), 10);
  EXPECT_EQ(curve_flatness(curve(0, 0, 13, 8, 20, 0)), 8 + 3 - 1);

  RRect r;
  curve_control_bounds(curve(0, 0, 10, -30, 20, 5), &r);
  EXPECT_EQ(r.xmin, 0);
  EXPECT_EQ(r.xmax, 20);
  EXPECT_EQ(r.ymin, -30);
  EXPECT_EQ(r.ymax, 5);
  curve_control_bounds(line, &r);  // a line's control point does not count
  EXPECT_EQ(r.ymin, 0);
  EXPECT_EQ(r.xmax, 10);

  QuadCurve q = curve(1, 2, 3, 4, 5, 6);
  curve_reverse(q, &q);
  EXPECT_TRUE(same(q.p0, {5, 6}) && same(q.c, {3, 4}) && same(q.p2, {1, 2}));
}

TEST(Curve, NeedsSplitForStroke) {
  // Chord (0, 0)-(26, 0): half-Chebyshev 13.
  EXPECT_EQ(curve_needs_split_for_stroke(curve(0, 0, 13, 12, 26, 0)), 0);  // bulge 6
  EXPECT_EQ(curve_needs_split_for_stroke(curve(0, 0, 13, 14, 26, 0)), 1);  // bulge 7, 13 < 14
  EXPECT_EQ(curve_needs_split_for_stroke(curve(0, 0, 50, 14, 100, 0)), 0);  // long chord
  QuadCurve line = curve(0, 0, 13, 100, 26, 0);
  line.is_line = 1;
  EXPECT_EQ(curve_needs_split_for_stroke(line), 0);
}

TEST(Curve, Offset) {
  const QuadCurve q = curve(0, 0, 50, 50, 100, 0);
  QuadCurve out;
  // Same chord length: the control point moves with the offset.
  curve_offset(q, {0, 10}, {100, 10}, &out);
  EXPECT_TRUE(same(out.p0, {0, 10}) && same(out.c, {50, 60}) && same(out.p2, {100, 10}));
  EXPECT_EQ(out.is_line, 0);
  // Half the chord: the legs are scaled by 0.5.
  curve_offset(q, {0, 0}, {50, 0}, &out);
  EXPECT_TRUE(same(out.c, {25, 25})) << out.c.x << "," << out.c.y;
  // The longer leg decides: from p0 here.
  curve_offset(curve(0, 0, 80, 40, 100, 0), {0, 0}, {100, 0}, &out);
  EXPECT_TRUE(same(out.c, {80, 40}));
  // A closed curve (zero chord) keeps scale 1.
  curve_offset(curve(0, 0, 10, 10, 0, 0), {5, 5}, {5, 5}, &out);
  EXPECT_TRUE(same(out.c, {15, 15}));
}

TEST(Curve, VertexToDouble) {
  double x = 0, y = 0;
  EXPECT_EQ(vertex_to_double({2, 0x18000, -0x8000}, &x, &y), 2);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -0.5);
}

}  // namespace
}  // namespace kv::raster
