// Raster kit: circles, ellipses and arcs with optional fill and pie edges.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {
namespace {

// tan(d) x 1024 for whole degrees 0 to 45, to the nearest whole number.
constexpr int16_t kTan1024[46] = {0,   18,  36,  54,  72,  90,  108, 126, 144, 162, 181, 199,
                                  218, 236, 255, 274, 294, 313, 333, 353, 373, 393, 414, 435,
                                  456, 477, 499, 522, 544, 568, 591, 615, 640, 665, 691, 717,
                                  744, 772, 800, 829, 859, 890, 922, 955, 989, 1024};

// tan of an angle in tenths of a degree (0 to 450) x 1024, interpolated.
long tan1024(int tenths) {
  const int d = tenths / 10, f = tenths % 10;
  if (d >= 45) return kTan1024[45];
  return kTan1024[d] + (kTan1024[d + 1] - kTan1024[d]) * f / 10;
}

struct Vec {
  long x, y;  // y upward
};

// Direction of an angle: the horizontal radius times the tangent up to 45
// degrees, the vertical radius beyond, unfolded into its quadrant.
Vec direction_of(int angle, long rx, long ry) {
  int quadrant, on_axis;
  const int a = fold_angle(angle, &quadrant, &on_axis);
  Vec v = a <= 450 ? Vec{rx * 1024, rx * tan1024(a)} : Vec{ry * tan1024(900 - a), ry * 1024};
  if (quadrant == 1 || quadrant == 2) v.x = -v.x;
  if (quadrant == 2 || quadrant == 3) v.y = -v.y;
  return v;
}

long cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
long dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// The stretch of a turn from `start` counter-clockwise to `end`.
struct Arc {
  bool whole;
  bool empty;
  Vec start, end;
  // Whether direction v comes strictly after `a` going counter-clockwise from `start`.
  int half(Vec v) const {
    const long c = cross(start, v);
    return (c < 0 || (c == 0 && dot(start, v) < 0)) ? 1 : 0;
  }
  bool before_or_at(Vec a, Vec b) const {  // angle(start, a) <= angle(start, b)
    const int ha = half(a), hb = half(b);
    if (ha != hb) return ha < hb;
    return cross(a, b) >= 0;
  }
  bool contains(Vec p) const {
    if (whole) return true;
    if (empty || (p.x == 0 && p.y == 0)) return false;
    return before_or_at(p, end);
  }
};

Arc make_arc(const EllipseRequest& r, long rx, long ry) {
  Arc arc{};
  if (r.shape & kArcByPoints) {
    arc.start = {r.start_x - r.cx, -(r.start_y - r.cy)};
    arc.end = {r.end_x - r.cx, -(r.end_y - r.cy)};
    arc.whole = (arc.start.x == 0 && arc.start.y == 0) || (arc.end.x == 0 && arc.end.y == 0);
    return arc;
  }
  int q0, q1, axis0, axis1;
  const int f0 = fold_angle(r.start, &q0, &axis0), f1 = fold_angle(r.end, &q1, &axis1);
  arc.whole = r.start != r.end && f0 == f1 && q0 == q1;
  arc.empty = r.start == r.end;
  arc.start = direction_of(r.start, rx, ry);
  arc.end = direction_of(r.end, rx, ry);
  return arc;
}

struct Painter {
  const Target& t;
  const EllipseRequest& r;
  const Arc& arc;
  uint8_t fill_pattern[8];
  uint16_t outline_pattern;
  uint32_t op;
  int outline_bit;
  int pen;  // half-width of the ring drawn with fill and outline together

  bool filling;  // the walk runs twice: the fill first, then the outline over it

  void outline_point(long dx, long dy, long step) const {
    if (filling || !(r.shape & kOutline) || !pattern_bit(outline_pattern, step)) return;
    if (!arc.contains({dx, -dy})) return;
    const int x = static_cast<int>(r.cx + dx), y = static_cast<int>(r.cy + dy);
    if (pen <= 0) {
      plot_1bpp(t, x, y, outline_bit, op);
      return;
    }
    for (int k = -pen; k <= pen; ++k) plot_1bpp(t, x + k, y, outline_bit, op);
    for (int k = -pen; k <= pen; ++k)
      if (k) plot_1bpp(t, x, y + k, outline_bit, op);
  }
  void outline4(long x, long y, long step) const {
    outline_point(x, y, step);
    if (x) outline_point(-x, y, step);
    if (y) outline_point(x, -y, step);
    if (x && y) outline_point(-x, -y, step);
  }
  // One row of the fill: the pixels from -half to +half at offset dy, inside the arc.
  void fill_row(long dy, long half) const {
    if (!filling || !(r.shape & kFill)) return;
    const int y = static_cast<int>(r.cy + dy);
    if (y < t.clip.y_min || y > t.clip.y_max) return;
    FillRequest f{0, y, 0, y, fill_pattern, (r.fill_flags & 7) | (r.fill_flags & 0xA0), r.fill_background,
                  r.fill_foreground, t.bits, t.width, t.height};
    if (arc.whole) {
      f.x0 = static_cast<int>(r.cx - half);
      f.x1 = static_cast<int>(r.cx + half);
      fill_rect_1bpp(&f, &t.clip);
      return;
    }
    long run = LONG_MIN;  // start of the current run inside the arc
    for (long dx = -half; dx <= half + 1; ++dx) {
      const bool in = dx <= half && arc.contains({dx, -dy});
      if (in && run == LONG_MIN) run = dx;
      if (!in && run != LONG_MIN) {
        f.x0 = static_cast<int>(r.cx + run);
        f.x1 = static_cast<int>(r.cx + dx - 1);
        fill_rect_1bpp(&f, &t.clip);
        run = LONG_MIN;
      }
    }
  }
  void fill_rows(long dy, long half) const {
    fill_row(dy, half);
    if (dy) fill_row(-dy, half);
  }
};

// Midpoint circle: eight symmetric points a step, chord spans for the fill.
void circle_walker(const Painter& p, long radius) {
  long x = 0, y = radius, d = 1 - radius, de = 3, dse = 5 - 2 * radius, step = 0;
  while (x <= y) {
    p.outline4(x, y, step);
    if (x != y) p.outline4(y, x, step);
    p.fill_rows(x, y);  // rows at offset x, half-width y (each x once)
    if (d < 0) {
      d += de;
      de += 2;
      dse += 2;
    } else {
      if (y > x) p.fill_rows(y, x);  // row y is done: its widest chord is x
      d += dse;
      de += 2;
      dse += 4;
      --y;
    }
    ++x;
    ++step;
  }
}

// Midpoint ellipse over the squares of the radii, with 64-bit decisions.
void ellipse_walker(const Painter& p, long a, long b) {
  const int64_t a2 = a * a, b2 = b * b;
  int64_t x = 0, y = b, dx = 0, dy = 2 * a2 * y;
  int64_t d = 4 * b2 - 4 * a2 * b + a2;  // four times the decision
  long step = 0;
  while (dx < dy) {
    p.outline4(x, y, step++);
    if (d < 0) {
      ++x;
      dx += 2 * b2;
      d += 4 * (dx + b2);
    } else {
      p.fill_rows(y, x);
      ++x;
      --y;
      dx += 2 * b2;
      dy -= 2 * a2;
      d += 4 * (dx - dy + b2);
    }
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    p.outline4(x, y, step++);
    p.fill_rows(y, x);
    if (d > 0) {
      --y;
      dy -= 2 * a2;
      d += 4 * (a2 - dy);
    } else {
      --y;
      ++x;
      dx += 2 * b2;
      dy -= 2 * a2;
      d += 4 * (dx - dy + a2);
    }
  }
}

// A pie edge from the centre to where the direction meets the ellipse.
void draw_edge(const Target& t, const EllipseRequest& r, Vec dir, long rx, long ry, uint16_t pattern, uint32_t op) {
  if (pattern == 0 || (dir.x == 0 && dir.y == 0)) return;
  const double fx = static_cast<double>(dir.x) / rx, fy = static_cast<double>(dir.y) / ry;
  const double s = 1.0 / std::sqrt(fx * fx + fy * fy);
  const int ex = static_cast<int>(std::lround(r.cx + dir.x * s));
  const int ey = static_cast<int>(std::lround(r.cy - dir.y * s));
  LineRequest line{r.cx, r.cy, ex, ey, r.edge_colour, op, pattern, 1, r.page};
  line_1bpp(&line, &t.clip);
}

}  // namespace

int fold_angle(int angle, int* quadrant, int* on_axis) {
  int a = angle % 3600;
  if (a < 0) a += 3600;
  if (on_axis) *on_axis = a == 0 || a == 1800;
  int q, folded;
  if (a < 900) q = 0, folded = a;
  else if (a < 1800) q = 1, folded = 1800 - a;
  else if (a < 2700) q = 2, folded = a - 1800;
  else q = 3, folded = 3600 - a;
  if (quadrant) *quadrant = q;
  return folded;
}

int ellipse_1bpp(const EllipseRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return kDrawBadFlags;
  const EllipseRequest& r = *rq;
  if (r.shape & kFill) {
    if (!r.fill_pattern) return kDrawMissing;
    if (!colour_is_valid(r.fill_background) || !colour_is_valid(r.fill_foreground)) return kDrawBadColour;
  }
  if ((r.shape & (kStartEdge | kEndEdge)) && !colour_is_valid(r.edge_colour)) return kDrawBadColour;
  if (r.fill_flags >= 256 || !op_is_valid(r.fill_flags & 7)) return kDrawBadFlags;
  const long rx = std::labs(static_cast<long>(r.px) - r.cx), ry = std::labs(static_cast<long>(r.py) - r.cy);
  const Target t = make_target(r.page, clip);
  if (rx == 0 || ry == 0 || t.empty() || r.cx + rx < t.clip.x_min || r.cx - rx > t.clip.x_max ||
      r.cy + ry < t.clip.y_min || r.cy - ry > t.clip.y_max)
    return kDrawNothing;
  const bool invert = r.fill_flags & 0x10;
  auto pat = [&](uint16_t p) { return invert ? static_cast<uint16_t>(~p) : p; };
  const Arc arc = make_arc(r, rx, ry);
  Painter painter{t, r, arc, {}, pat(r.outline_pattern), r.fill_flags & 7,
                  colour_to_mono(colour_to_index(r.outline_colour)), 0, true};
  if (r.fill_pattern)
    for (int i = 0; i < 8; ++i) painter.fill_pattern[i] = invert ? ~r.fill_pattern[i] : r.fill_pattern[i];
  if ((r.shape & kFill) && (r.shape & kOutline)) painter.pen = r.pen_width / 2 - 1;

  const uint16_t outline = painter.outline_pattern;
  const bool edges_drawn = (r.shape & kStartEdge && pat(r.start_pattern)) || (r.shape & kEndEdge && pat(r.end_pattern));
  const bool circle = rx == ry && (outline == 0xFFFF || outline == 0) && !edges_drawn && arc.whole;
  for (bool filling : {true, false}) {
    if (filling && !(r.shape & kFill)) continue;
    painter.filling = filling;
    if (circle) circle_walker(painter, rx);
    else ellipse_walker(painter, rx, ry);
  }
  if (r.shape & kStartEdge) draw_edge(t, r, arc.start, rx, ry, pat(r.start_pattern), r.fill_flags & 7);
  if (r.shape & kEndEdge) draw_edge(t, r, arc.end, rx, ry, pat(r.end_pattern), r.fill_flags & 7);
  return kDrawDone;
}

}  // namespace kv::sheet
