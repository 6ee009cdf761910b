/*
 * Turns each segment of a stroked path into outline edges and passes them on through
 * stroke_emit_edge, all painted with the stroke's style under the winding rule. A caller runs
 * stroke_init once, then for each subpath stroke_begin, stroke_segment for every segment and
 * stroke_end. Wide strokes offset each segment by half the width along its normals and meet with
 * round joins; strokes of width 3 or less are displaced copies meeting with straight edges.
 * Between calls the builder keeps the first and previous offset ends, so each segment can be
 * joined to the one before and the subpath can be closed or capped at the end.
 */
#include "raster/stroke.h"

#include <cstdlib>

namespace kv::raster {

namespace {

// Halving of a wide segment stops at this depth, so one segment yields at most 32 pieces.
constexpr int32_t kMaxThickSplitDepth = 5;
constexpr Fixed kDeg1 = 0x10000, kDeg44 = 0x2C0000, kDeg45 = 0x2D0000;

int sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
bool is_zero(const RPoint& p) { return p.x == 0 && p.y == 0; }
bool same(const RPoint& a, const RPoint& b) { return a.x == b.x && a.y == b.y; }
// Widens to 64 bits before negating, so INT32_MIN gives its true magnitude instead of overflowing.
int64_t mag(int32_t v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// The normal (dy, -dx) of the direction p -> q: the left side with y down.
RPoint normal(const RPoint& p, const RPoint& q) { return {sub32(q.y, p.y), sub32(p.x, q.x)}; }

// Records the offset ends of a stroked segment and joins it to the one before.
void link_segment(StrokeBuilder* b, const RPoint& l0, const RPoint& p0, const RPoint& r0, const RPoint& l2,
                  const RPoint& p2, const RPoint& r2, bool round) {
  // The left side is emitted from end to start and the right from start to end. So a join runs
  // from the current left start back to the previous left end, and from the previous right end on
  // to the current right start, keeping the outline one loop with a consistent direction for the
  // winding rule.
  if (b->started) {
    if (round) {
      stroke_round_join(b, l0, b->prev_left_end, p0);
      stroke_round_join(b, b->prev_right_end, r0, p0);
    } else {
      stroke_edge_line(b, l0, b->prev_left_end);
      stroke_edge_line(b, b->prev_right_end, r0);
    }
  } else {
    // The first segment's start ends are kept for stroke_end, which closes or caps the subpath
    // with them.
    b->first_left = l0;
    b->first_point = p0;
    b->first_right = r0;
    b->started = 1;
  }
  b->prev_left_end = l2;
  b->prev_end = p2;
  b->prev_right_end = r2;
}

void stroke_thick(StrokeBuilder* b, const QuadCurve& s) {
  // The depth is restored after both halves, so the next segment starts again from the depth it
  // was called with.
  if (curve_needs_split_for_stroke(s) && b->depth < kMaxThickSplitDepth) {
    QuadCurve a, c;
    curve_split_half(s, &a, &c);
    ++b->depth;
    stroke_thick(b, a);
    stroke_thick(b, c);
    --b->depth;
    return;
  }
  // Integer half: a width of 9 gives offsets of 4 on each side.
  const int32_t h = b->width / 2;
  RPoint r = normal(s.p0, s.c);
  // A control point that coincides with an end gives no leg direction, so the chord's normal
  // stands in; the end normal below does the same.
  if (is_zero(r)) r = normal(s.p0, s.p2);
  vector_set_length(&r, h);
  RPoint e = r;
  if (!s.is_line) {
    e = normal(s.c, s.p2);
    if (is_zero(e)) e = normal(s.p0, s.p2);
    vector_set_length(&e, h);
  }
  RPoint l0, l2, r0, r2;
  point_add(s.p0, r, &l0);
  point_add(s.p2, e, &l2);
  point_sub(s.p0, r, &r0);
  point_sub(s.p2, e, &r2);
  if (s.is_line) {
    stroke_edge_line(b, l2, l0);
    stroke_edge_line(b, r0, r2);
  } else {
    QuadCurve side;
    curve_offset(s, l0, l2, &side);
    // Reversed so the left offset runs from end to start, like the straight left edge above.
    curve_reverse(side, &side);
    stroke_emit_edge(b, side);
    curve_offset(s, r0, r2, &side);
    stroke_emit_edge(b, side);
  }
  link_segment(b, l0, s.p0, r0, l2, s.p2, r2, true);
}

// Whole-unit displacements of the left and right copies of a thin stroke,
// along x for steep chords, else along y.
void thin_offsets(int32_t width, const RPoint& p0, const RPoint& p2, RPoint* left, RPoint* right) {
  const RPoint d = normal(p0, p2);
  // Chords with less x than y change are displaced along x, the others along y; the normal's sign
  // on that axis picks the left side.
  const bool steep = mag(sub32(p0.x, p2.x)) < mag(sub32(p2.y, p0.y));
  const int disp = steep ? sign(d.x) : sign(d.y);
  int l = 0, r = 0;
  // For a chord going straight down the normal points to +x, so disp is 1. Width 1 gives left +1
  // and right 0, width 2 gives +1 and -1, and width 3 gives +1 and -2, putting the copies 1, 2 or
  // 3 units apart.
  if (width <= 1) {
    // One unit on the positive side of the chord.
    if (disp <= 0) {
      r = -disp;
    } else {
      l = disp;
    }
  } else if (width == 2) {
    l = disp;
    r = -disp;
  } else {
    l = disp;
    r = -2 * disp;
  }
  *left = steep ? RPoint{l, 0} : RPoint{0, l};
  *right = steep ? RPoint{r, 0} : RPoint{0, r};
}

void stroke_thin_line(StrokeBuilder* b, const QuadCurve& s) {
  RPoint dl, dr, l0, l2, r0, r2;
  thin_offsets(b->width, s.p0, s.p2, &dl, &dr);
  point_add(s.p0, dl, &l0);
  point_add(s.p2, dl, &l2);
  point_add(s.p0, dr, &r0);
  point_add(s.p2, dr, &r2);
  stroke_edge_line(b, l2, l0);
  stroke_edge_line(b, r0, r2);
  link_segment(b, l0, s.p0, r0, l2, s.p2, r2, false);
}

bool opposite(int32_t a, int32_t c) { return (a > 0 && c < 0) || (a < 0 && c > 0); }

void stroke_thin_curve(StrokeBuilder* b, const QuadCurve& s) {
  // One displacement is taken from the chord. When the two control legs differ in steepness, or
  // their normals point opposite ways on an axis, the curve is halved until the legs agree, its
  // flatness is at most 2 or the depth limit is reached.
  if (curve_flatness(s) > 2 && b->depth < kMaxEdgeSplitDepth) {
    const RPoint u = normal(s.p0, s.c), v = normal(s.c, s.p2);
    const bool steep_u = mag(u.y) < mag(u.x), steep_v = mag(v.y) < mag(v.x);
    if (steep_u != steep_v || opposite(u.x, v.x) || opposite(u.y, v.y)) {
      QuadCurve a, c;
      curve_split_half(s, &a, &c);
      ++b->depth;
      stroke_thin_curve(b, a);
      stroke_thin_curve(b, c);
      --b->depth;
      return;
    }
  }
  // All three points move by the same amount, so each copy keeps the segment's shape.
  RPoint dl, dr;
  thin_offsets(b->width, s.p0, s.p2, &dl, &dr);
  QuadCurve l, r;
  point_add(s.p0, dl, &l.p0);
  point_add(s.c, dl, &l.c);
  point_add(s.p2, dl, &l.p2);
  point_add(s.p0, dr, &r.p0);
  point_add(s.c, dr, &r.c);
  point_add(s.p2, dr, &r.p2);
  l.is_line = r.is_line = s.is_line;
  QuadCurve lr;
  curve_reverse(l, &lr);
  stroke_emit_edge(b, lr);
  stroke_emit_edge(b, r);
  link_segment(b, l.p0, s.p0, r.p0, l.p2, s.p2, r.p2, false);
}

// Snapping of straight segments to pixel centres (quarter pixels).
void snap_segment(int32_t width, QuadCurve* s) {
  // Width 8 rounds to the nearest multiple of 4; other widths move to the middle of v's group of
  // four. For v = 13, width 8 gives 12 and widths 4 and 12 give 14, and 12 ± 4, 14 ± 2 and 14 ± 6
  // are all multiples of 4.
  auto snap = [width](int32_t v) { return width == 8 ? add32(v, 2) & ~3 : (v & ~3) | 2; };
  if (width != 4 && width != 8 && width != 12) return;
  // Only horizontal or vertical segments longer than 12 units are snapped; others are stroked as
  // given.
  if (s->p0.x == s->p2.x && mag(sub32(s->p2.y, s->p0.y)) > 12) {
    s->p0.x = s->p2.x = snap(s->p0.x);
  } else if (s->p0.y == s->p2.y && mag(sub32(s->p2.x, s->p0.x)) > 12) {
    s->p0.y = s->p2.y = snap(s->p0.y);
  } else {
    return;
  }
  // Rebuilt as a line so its control point follows the moved ends.
  curve_make_line(s->p0, s->p2, s);
}

}  // namespace

void stroke_init(StrokeBuilder* b, Canvas* canvas, Edge** edge_list) {
  b->canvas = canvas;
  b->edge_list = edge_list;
  b->depth = 0;
  b->snap_mode = 0;
  b->clip_mode = 0;
  b->last = {kNoPoint, 0};
}

void stroke_begin(StrokeBuilder* b, int32_t width, FillStyle* paint) {
  b->started = 0;
  // With snapping, a width below 4 becomes 4, which also makes the stroke thick.
  const int32_t least = b->snap_mode ? 4 : 1;
  b->width = width < least ? least : width;
  b->thick = b->width > 3 ? 1 : 0;
  b->paint = paint;
  b->last = {kNoPoint, 0};
}

void stroke_segment(StrokeBuilder* b, const QuadCurve& s) {
  // A segment whose three points coincide emits nothing and leaves last unchanged.
  if (same(s.p0, s.c) && same(s.c, s.p2)) return;
  if (b->thick) {
    QuadCurve t = s;
    if (b->snap_mode && s.is_line) snap_segment(b->width, &t);
    stroke_thick(b, t);
  } else if (s.is_line) {
    stroke_thin_line(b, s);
  } else {
    stroke_thin_curve(b, s);
  }
  b->last = s.p2;
}

void stroke_end(StrokeBuilder* b) {
  if (b->started) {
    // When the last segment ends where the first began, the seam gets the same kind of join as any
    // other pair of segments.
    const bool closed = point_near(b->first_point, b->prev_end, 0) != 0;
    if (closed && b->thick) {
      stroke_round_join(b, b->first_left, b->prev_left_end, b->prev_end);
      stroke_round_join(b, b->prev_right_end, b->first_right, b->prev_end);
    } else if (closed) {
      stroke_edge_line(b, b->first_left, b->prev_left_end);
      stroke_edge_line(b, b->prev_right_end, b->first_right);
    } else if (!b->thick) {
      stroke_edge_line(b, b->first_left, b->first_right);
      stroke_edge_line(b, b->prev_right_end, b->prev_left_end);
    } else {
      // An open thick stroke gets a round cap at each end, turning from one side's offset point to
      // the other around the end point.
      stroke_round_join(b, b->first_left, b->first_right, b->first_point);
      stroke_round_join(b, b->prev_right_end, b->prev_left_end, b->prev_end);
    }
    return;
  }
  // With nothing started and no point recorded, nothing is drawn.
  if (b->last.x == kNoPoint) return;
  // A dot.
  const int32_t h = b->width / 2, w = b->width;
  const int32_t left = sub32(b->last.x, h), top_y = sub32(b->last.y, h);
  const int32_t right = add32(left, w), bottom_y = add32(top_y, w);
  if (!b->thick) {
    stroke_edge_line(b, {left, top_y}, {left, bottom_y});
    stroke_edge_line(b, {right, bottom_y}, {right, top_y});
  } else {
    const RPoint top{b->last.x, top_y}, bottom{b->last.x, bottom_y};
    stroke_round_join(b, top, bottom, b->last);
    stroke_round_join(b, bottom, top, b->last);
  }
}

void stroke_edge_line(StrokeBuilder* b, const RPoint& p, const RPoint& q) {
  QuadCurve s;
  curve_make_line(p, q, &s);
  stroke_emit_edge(b, s);
}

void stroke_emit_edge(StrokeBuilder* b, const QuadCurve& s) {
  // pieces counts every emitted edge, including those of joins and caps.
  ++b->pieces;
  EdgeSink sink;
  sink.canvas = b->canvas;
  sink.list = b->edge_list;
  sink.fill0 = b->paint;
  sink.fill1 = nullptr;
  sink.rule = kRuleWinding;
  sink.clip = b->clip_mode;
  emit_monotonic_edges(sink, s, &b->depth);
}

void stroke_round_join(StrokeBuilder* b, const RPoint& a, const RPoint& bp, const RPoint& centre) {
  // Ends this close get a straight edge instead of an arc.
  if (point_half_chebyshev(a, bp) <= 3) {
    stroke_edge_line(b, a, bp);
    return;
  }
  int64_t alpha = point_angle(a, &centre);
  const int64_t beta = point_angle(bp, &centre);
  while (alpha < beta) alpha += kDeg360;
  // Adding full turns leaves alpha at or above beta, so sweep is the turn from a to bp toward
  // smaller angles.
  const int64_t sweep = alpha - beta;
  if (sweep <= kDeg1 || sweep > kDeg180) {
    stroke_edge_line(b, a, bp);
    return;
  }
  // Each piece turns at most about 45 degrees: 90 gives 2 pieces, 135 gives 3 and 180 gives 4, so
  // n never exceeds the four slots of c.
  int32_t n = static_cast<int32_t>((sweep + kDeg44) / kDeg45);
  if (n < 1) n = 1;
  // Negative, since the arc turns toward smaller angles.
  const int32_t step = static_cast<int32_t>(-sweep / n);
  // Controls lie on the circle through the tangents' crossing points.
  const int32_t radius = fx_div(b->width / 2, fx_cos(step >> 1, 16, 16));
  RPoint c[4];
  for (int32_t k = 0; k < n; ++k)
    point_polar(radius, static_cast<int32_t>(alpha + (step >> 1) + int64_t{k} * step), &centre, &c[k]);
  RPoint start = a;
  for (int32_t k = 0; k < n; ++k) {
    RPoint end = bp;
    // The midpoint of two neighbouring controls lies on their shared tangent, halfway between
    // them, which is where one piece ends and the next begins; the last piece ends at bp itself.
    if (k + 1 < n) point_mid(c[k], c[k + 1], &end);
    QuadCurve piece;
    curve_make(start, c[k], end, &piece);
    stroke_emit_edge(b, piece);
    start = end;
  }
}

}  // namespace kv::raster
