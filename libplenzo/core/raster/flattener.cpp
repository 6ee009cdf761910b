/*
 * Turns a path of 16.16 points into line points. Moves and lines are copied. Quadratic and cubic
 * curves are subdivided by Anti-Grain Geometry's curve3 and curve4. Every emitted point goes
 * through the flattener's affine transform before it is rounded back to 16.16. The Flattener keeps
 * the last untransformed end point, so each curve starts where the previous point ended; this
 * holds across calls too, since nothing resets it.
 */
#include "raster/flattener.h"

#include <agg_basics.h>
#include <agg_curves.h>
#include <agg_trans_affine.h>

#include <cmath>
#include <new>

namespace kv::raster {

struct Flattener {
  double last_x = 0, last_y = 0;
  agg::curve3 curve3;
  agg::curve4 curve4;
  agg::trans_affine transform;
};

namespace {

int32_t to_fixed(double v) {
  // Scales by 65536 and rounds, so 1.5 gives 0x18000; results outside the int32 range saturate at
  // its limits.
  const double f = std::nearbyint(v * 65536.0);
  if (!(f > -2147483648.0)) return INT32_MIN;  // also NaN
  if (f > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}

void put(Flattener* f, ui::DynArray* out, int32_t command, double x, double y) {
  // Only the emitted copy is transformed; last_x and last_y keep path-space values for the next
  // curve's start.
  f->transform.transform(&x, &y);
  const PathVertex p{command, to_fixed(x), to_fixed(y)};
  ui::array_append(out, &p, sizeof p);
}

void put_mark(ui::DynArray* out, int32_t command) {
  const PathVertex p{command, 0, 0};
  ui::array_append(out, &p, sizeof p);
}

template <class Curve>
int put_curve(Flattener* f, Curve& c, ui::DynArray* out) {
  // Rewinding restarts the vertex stream that init just set. Each vertex yielded is written as a
  // line point, whatever command agg gave it, and the count adds to the polygon size.
  c.rewind(0);
  double x, y;
  int n = 0;
  while (!agg::is_stop(c.vertex(&x, &y))) {
    put(f, out, kPathLine, x, y);
    ++n;
  }
  return n;
}

}  // namespace

Flattener* create_flattener() { return new (std::nothrow) Flattener(); }

void destroy_flattener(Flattener* f) { delete f; }

void set_flattener_transform(Flattener* f, const double m[6]) {
  f->transform = agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void flatten_path(Flattener* f, const ui::DynArray* in, ui::DynArray* out) {
  const int32_t n = ui::array_count(in);
  const auto* pts = static_cast<const PathVertex*>(ui::array_data(in));
  int polygon = 0;  // points since the last move
  double x, y, x2, y2, x3, y3;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t command = vertex_to_double(pts[i], &x, &y);
    switch (command) {
      case kPathMove:
        if (polygon > 2) put_mark(out, kPathClose);
        polygon = 0;
        [[fallthrough]];
      case kPathLine:
        put(f, out, command, x, y);
        ++polygon;
        f->last_x = x;
        f->last_y = y;
        break;
      case kPathQuad:
        // A quadratic without its end point is dropped; here it is the last input point.
        if (i + 1 >= n) break;
        vertex_to_double(pts[++i], &x2, &y2);
        f->curve3.init(f->last_x, f->last_y, x, y, x2, y2);
        polygon += put_curve(f, f->curve3, out);
        f->last_x = x2;
        f->last_y = y2;
        break;
      case kPathCubic:
        // Without both remaining points the cubic is dropped, and a single leftover point is then
        // read on its own as a command.
        if (i + 2 >= n) break;
        vertex_to_double(pts[++i], &x2, &y2);
        vertex_to_double(pts[++i], &x3, &y3);
        f->curve4.init(f->last_x, f->last_y, x, y, x2, y2, x3, y3);
        polygon += put_curve(f, f->curve4, out);
        f->last_x = x3;
        f->last_y = y3;
        break;
      default: break;
    }
  }
  // This close is written whatever the polygon's size, unlike the close before a move.
  put_mark(out, kPathClose);
  put_mark(out, kPathEnd);
}

}  // namespace kv::raster
