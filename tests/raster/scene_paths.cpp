/*
 * Describes test-scene outlines once, as absolute move, line and quadratic commands, and replays
 * them on two back ends. The canvas gets relative deltas between rounded points. Cairo gets the
 * same rounded points scaled, with each quadratic turned into a cubic.
 */
#include "scene_paths.h"

#include <cmath>

namespace kv::raster::test {

Path rect_path(double x0, double y0, double x1, double y1) {
  return {{PathOp::kMove, x0, y0}, {PathOp::kLine, x1, y0}, {PathOp::kLine, x1, y1}, {PathOp::kLine, x0, y1},
          {PathOp::kLine, x0, y0}};
}

Path circle_path(double cx, double cy, double r, bool reverse) {
  Path p;
  // Tangents at circle points pi/4 apart meet on the bisecting angle at r / cos(pi/8), about 1.082
  // r from the centre, and each quadratic's control point goes there.
  const double k = r / std::cos(M_PI / 8);
  const double dir = reverse ? -1 : 1;
  p.push_back({PathOp::kMove, cx + r, cy});
  for (int i = 1; i <= 8; ++i) {
    const double a = dir * i * M_PI / 4, m = dir * (i - 0.5) * M_PI / 4;
    p.push_back({PathOp::kQuad, cx + r * std::cos(a), cy + r * std::sin(a), cx + k * std::cos(m), cy + k * std::sin(m)});
  }
  return p;
}

Path rounded_rect_path(double x0, double y0, double x1, double y1, double r) {
  return {{PathOp::kMove, x0 + r, y0},        {PathOp::kLine, x1 - r, y0},
          {PathOp::kQuad, x1, y0 + r, x1, y0}, {PathOp::kLine, x1, y1 - r},
          {PathOp::kQuad, x1 - r, y1, x1, y1}, {PathOp::kLine, x0 + r, y1},
          {PathOp::kQuad, x0, y1 - r, x0, y1}, {PathOp::kLine, x0, y0 + r},
          {PathOp::kQuad, x0 + r, y0, x0, y0}};
}

Path star_path(double cx, double cy, double r) {
  Path p;
  for (int i = 0; i <= 5; ++i) {
    // Steps of 144 degrees visit every second pentagon vertex, which draws a pentagram; i = 5
    // wraps to index 0 and closes the outline on the point at angle -pi/2.
    const double a = -M_PI / 2 + (i % 5) * 4 * M_PI / 5;
    p.push_back({i == 0 ? PathOp::kMove : PathOp::kLine, cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

Path append(Path a, const Path& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void draw_path(Canvas* c, const Path& p) {
  auto r = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  for (const PathOp& op : p) {
    switch (op.kind) {
      case PathOp::kMove: canvas_move_to(c, r(op.x), r(op.y)); break;
      // The pen is subtracted from the rounded point instead of rounding a delta, so each line end
      // lands on round(x), round(y) without accumulated drift.
      case PathOp::kLine: canvas_line_to(c, r(op.x) - c->pen.x, r(op.y) - c->pen.y); break;
      case PathOp::kQuad:
        // Curve deltas chain: the control is measured from the pen, and the end from the control.
        canvas_curve_to(c, r(op.cx) - c->pen.x, r(op.cy) - c->pen.y, r(op.x) - r(op.cx), r(op.y) - r(op.cy));
        break;
    }
  }
}

void trace_path(cairo_t* cr, const Path& p, double s) {
  auto r = [](double v) { return static_cast<double>(std::lround(v)); };
  double px = 0, py = 0;
  for (const PathOp& op : p) {
    const double x = r(op.x) * s, y = r(op.y) * s;
    switch (op.kind) {
      case PathOp::kMove: cairo_move_to(cr, x, y); break;
      case PathOp::kLine: cairo_line_to(cr, x, y); break;
      case PathOp::kQuad: {
        const double cx = r(op.cx) * s, cy = r(op.cy) * s;
        // The quadratic P0, C, P2 is the cubic with controls P0 + 2/3 (C - P0) and P2 + 2/3 (C -
        // P2); px, py hold the previous scaled end point P0.
        cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py), x + 2.0 / 3 * (cx - x),
                       y + 2.0 / 3 * (cy - y), x, y);
        break;
      }
    }
    px = x;
    py = y;
  }
}

}  // namespace kv::raster::test
