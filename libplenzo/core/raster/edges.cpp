/*
 * Turns one quadratic segment into y-monotonic edges pushed onto the sink's list. The segment is
 * oriented downwards, a control just beyond an end is snapped onto it, and the segment is split at
 * its vertical extremum and into pieces at most 256 tall. When sink.clip is set, it is also
 * clipped coarsely. Each split recurses through emit_halves, which bounds depth and restores it. A
 * surviving piece is packed into an Edge that carries the sink's styles, its rule and the
 * orientation.
 */
#include "raster/edges.h"

#include <utility>

namespace kv::raster {

namespace {

constexpr int32_t kSnap = 3;  // a control less than this beyond an end is moved onto it
constexpr int32_t kMaxEdgeHeight = 256;
constexpr int32_t kClipNear = 16000, kClipFar = 32000;

// The splits of the curve library, computed in 64 bits: the same points for
// coordinates below 2^30, and no wrap-around for the far-out ones the coarse
// clip cuts down.
int32_t mid(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) >> 1); }
int32_t lerp(int32_t p, int32_t q, Fixed t) {
  // Computes q + t(p - q) in 64 bits and saturates to the int32 range.
  const int64_t v = q + ((int64_t{t} * (int64_t{p} - q)) >> 16);
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

void split_half(const QuadCurve& q, QuadCurve* first, QuadCurve* second) {
  const RPoint a{mid(q.p0.x, q.c.x), mid(q.p0.y, q.c.y)}, b{mid(q.c.x, q.p2.x), mid(q.c.y, q.p2.y)};
  const RPoint m{mid(a.x, b.x), mid(a.y, b.y)};
  *first = {q.p0, a, m, q.is_line};
  *second = {m, b, q.p2, q.is_line};
}

void split_at(const QuadCurve& q, Fixed t, QuadCurve* first, QuadCurve* second) {
  const RPoint a{lerp(q.c.x, q.p0.x, t), lerp(q.c.y, q.p0.y, t)}, b{lerp(q.p2.x, q.c.x, t), lerp(q.p2.y, q.c.y, t)};
  const RPoint m{lerp(b.x, a.x, t), lerp(b.y, a.y, t)};
  *first = {q.p0, a, m, q.is_line};
  *second = {m, b, q.p2, q.is_line};
}

int emit_halves(const EdgeSink& sink, const QuadCurve& a, const QuadCurve& b, int32_t* depth) {
  // At the depth limit both halves are dropped and nothing is counted.
  if (*depth >= kMaxEdgeSplitDepth) return 0;
  ++*depth;
  const int n = emit_monotonic_edges(sink, a, depth) + emit_monotonic_edges(sink, b, depth);
  --*depth;
  return n;
}

}  // namespace

void edge_pack_curve(Edge* e, const QuadCurve& q) {
  e->x0 = static_cast<int16_t>(q.p0.x);
  e->y0 = static_cast<int16_t>(q.p0.y);
  e->cx = static_cast<int16_t>(q.c.x);
  e->cy = static_cast<int16_t>(q.c.y);
  e->x2 = static_cast<int16_t>(q.p2.x);
  e->y2 = static_cast<int16_t>(q.p2.y);
  // The line flag also covers curves so flat that stepping them as lines is enough.
  e->line = curve_flatness(q) <= 1 ? 1 : 0;
}

void curve_clamp_x(QuadCurve* q, int32_t x) {
  // Called after orientation, so p0.y ≤ p2.y. Only the top and bottom ends are clamped, and the
  // control becomes the midpoint.
  q->p0.x = q->c.x = q->p2.x = x;
  if (q->p0.y < -kClipFar) q->p0.y = -kClipFar;
  if (q->p2.y > kClipFar) q->p2.y = kClipFar;
  q->c.y = static_cast<int32_t>((int64_t{q->p0.y} + q->p2.y) / 2);
  q->is_line = 1;
}

int emit_monotonic_edges(const EdgeSink& sink, const QuadCurve& s, int32_t* depth) {
  QuadCurve q = s;
  int8_t direction = 1;
  // direction records the swap so that winding fills can count the edge's original sense.
  if (q.p2.y < q.p0.y) {
    std::swap(q.p0, q.p2);
    direction = -1;
  }
  if (!q.is_line) {
    if (q.c.y < q.p0.y || q.c.y > q.p2.y) {
      // Within 2 units the control is snapped. For example, p0.y 10 and c.y 8 give c.y 10, which
      // avoids a tiny split.
      if (q.c.y < q.p0.y && int64_t{q.p0.y} - q.c.y < kSnap) {
        q.c.y = q.p0.y;
      } else if (q.c.y > q.p2.y && int64_t{q.c.y} - q.p2.y < kSnap) {
        q.c.y = q.p2.y;
      } else {
        // Split at the vertical extremum, computed on the segment as given.
        const int64_t num = int64_t{s.p0.y} - s.c.y, den = int64_t{s.p0.y} + s.p2.y - 2 * int64_t{s.c.y};
        const Fixed t = den == 0 ? 0 : static_cast<Fixed>((num << 16) / den);
        QuadCurve a, b;
        split_at(s, t, &a, &b);
        return emit_halves(sink, a, b, depth);
      }
    }
    // Straight segments skip this branch, so only curves are halved by height.
    if (int64_t{q.p2.y} - q.p0.y > kMaxEdgeHeight) {
      QuadCurve a, b;
      split_half(s, &a, &b);
      return emit_halves(sink, a, b, depth);
    }
  }
  // A horizontal piece crosses no scan lines.
  if (q.p0.y == q.p2.y) return 0;
  if (sink.clip) {
    RRect r;
    curve_control_bounds(q, &r);
    // Lies wholly above -16000 or below 16000, so it is dropped.
    if (r.ymax < -kClipNear || r.ymin > kClipNear) return 0;
    if (r.xmin < -kClipFar || r.xmax > kClipFar || r.ymin < -kClipFar || r.ymax > kClipFar) {
      // Far to the left or right, a vertical line keeps the piece's crossings while its x fits 16
      // bits.
      if (r.xmax < -kClipNear) {
        curve_clamp_x(&q, -kClipFar);
      } else if (r.xmin > kClipNear) {
        curve_clamp_x(&q, kClipFar);
      } else {
        QuadCurve a, b;
        split_half(s, &a, &b);
        return emit_halves(sink, a, b, depth);
      }
    }
  }
  Edge* e = alloc_edge(sink.canvas);
  // A failed allocation drops the piece and returns 0.
  if (!e) return 0;
  edge_pack_curve(e, q);
  e->direction = direction;
  e->rule = sink.rule;
  e->fill0 = sink.fill0;
  e->fill1 = sink.fill1;
  e->bucket_next = nullptr;
  e->next = *sink.list;
  *sink.list = e;
  return 1;
}

}  // namespace kv::raster
