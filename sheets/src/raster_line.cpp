// Raster kit: thin, dashed and thick lines; the general line walks its
// longer axis with Bresenham's decision variable, and a clipped line starts
// where the unclipped one would be, so it covers exactly the same pixels.
#include <cstdlib>

#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {

void hline_1bpp(const Target& t, int x, int y, int length, int bit, uint32_t op, uint16_t pattern) {
  if (length <= 0 || y < t.clip.y_min || y > t.clip.y_max) return;
  const int first = std::max(x, t.clip.x_min), last = std::min(x + length - 1, t.clip.x_max);
  if (first > last) return;
  if (pattern == 0xFFFF && op == kOpReplace && last - first + 1 >= 9) {
    fill_one_span_1bpp(t, first, last, y, bit);
    return;
  }
  for (int px = first; px <= last; ++px)  // the pattern runs on from the line's own start
    if (pattern_bit(pattern, px - x)) t.apply(px, y, bit, op);
}

void vline_1bpp(const Target& t, int x, int y, int length, int bit, uint32_t op, uint16_t pattern) {
  if (length <= 0 || x < t.clip.x_min || x > t.clip.x_max) return;
  const int first = std::max(y, t.clip.y_min), last = std::min(y + length - 1, t.clip.y_max);
  for (int py = first; py <= last; ++py)
    if (pattern_bit(pattern, py - y)) t.apply(x, py, bit, op);
}

namespace {

// A line `thickness` pixels wide, growing right (vertical) or down: one filled
// rectangle when solid; dashed, thickness thin lines side by side, so every
// raster operation draws.
void thick_line_1bpp(const Target& t, int x, int y, int length, int thickness, uint32_t colour, uint32_t op,
                     uint16_t pattern, bool vertical) {
  if (pattern == 0xFFFF) {
    const int width = vertical ? thickness : length, height = vertical ? length : thickness;
    const FillRequest rq = solid_fill(t, x, y, x + width - 1, y + height - 1, colour, op);
    fill_rect_1bpp(&rq, &t.clip);
    return;
  }
  for (int k = 0; k < thickness; ++k) {
    if (vertical)
      vline_1bpp(t, x + k, y, length, colour_to_mono(colour), op, pattern);
    else
      hline_1bpp(t, x, y + k, length, colour_to_mono(colour), op, pattern);
  }
}

}  // namespace

void thick_hline_1bpp(const Target& t, int x, int y, int length, int thickness, uint32_t colour, uint32_t op,
                      uint16_t pattern) {
  thick_line_1bpp(t, x, y, length, thickness, colour, op, pattern, false);
}

void thick_vline_1bpp(const Target& t, int x, int y, int length, int thickness, uint32_t colour, uint32_t op,
                      uint16_t pattern) {
  thick_line_1bpp(t, x, y, length, thickness, colour, op, pattern, true);
}

namespace {

// Along the longer axis (length L, shorter S): the other-axis offset and the
// decision value at step k of the unclipped walk, each with one division.
long other_axis_at(long k, long S, long L) { return (2 * S * k + L - 1) / (2 * L); }
long decision_at(long k, long S, long L) { return 2 * S * (k + 1) - L - 2 * L * other_axis_at(k, S, L); }
// The first step whose other-axis offset reaches m.
long first_step_reaching(long m, long S, long L) {
  if (m <= 0) return 0;
  if (S == 0) return -1;
  const long num = 2 * L * m - L + 1;
  return (num + 2 * S - 1) / (2 * S);
}

}  // namespace

void bresenham_line_1bpp(const Target& t, int x0, int y0, int x1, int y1, bool skip_end, int bit, uint32_t op,
                         uint16_t pattern, int thickness, uint32_t colour) {
  const long dx = x1 - x0, dy = y1 - y0;
  const bool steep = std::labs(dy) > std::labs(dx);
  const long L = steep ? std::labs(dy) : std::labs(dx), S = steep ? std::labs(dx) : std::labs(dy);
  const int sl = (steep ? dy : dx) < 0 ? -1 : 1;  // step along the longer axis
  const int so = (steep ? dx : dy) < 0 ? -1 : 1;  // step along the other axis
  const long steps = skip_end ? L : L + 1;
  if (steps <= 0 || L == 0) return;
  // Thick points grow to the right (steep) or downward (flat): widen the clip for the walk.
  const int grow = thickness >= 2 ? thickness - 1 : 0;
  ClipRect c = t.clip;
  if (steep) c.x_min -= grow;
  else c.y_min -= grow;
  // Steps whose longer-axis coordinate lies inside the clip.
  const long l0 = steep ? y0 : x0, o0 = steep ? x0 : y0;
  const long lmin = steep ? c.y_min : c.x_min, lmax = steep ? c.y_max : c.x_max;
  const long omin = steep ? c.x_min : c.y_min, omax = steep ? c.x_max : c.y_max;
  long k_first = 0, k_last = steps - 1;
  if (sl > 0) {
    k_first = std::max(k_first, lmin - l0);
    k_last = std::min(k_last, lmax - l0);
  } else {
    k_first = std::max(k_first, l0 - lmax);
    k_last = std::min(k_last, l0 - lmin);
  }
  // And the first step whose other coordinate has reached the clip.
  const long m_enter = so > 0 ? omin - o0 : o0 - omax;
  if (m_enter > 0) {
    const long k = first_step_reaching(m_enter, S, L);
    if (k < 0) return;
    k_first = std::max(k_first, k);
  }
  if (k_first > k_last) return;
  long m = other_axis_at(k_first, S, L);
  long d = decision_at(k_first, S, L);
  for (long k = k_first; k <= k_last; ++k) {
    const long l = l0 + sl * k, o = o0 + so * m;
    if ((so > 0 && o > omax) || (so < 0 && o < omin)) break;  // left the clip for good
    if (pattern_bit(pattern, k)) {
      const int px = static_cast<int>(steep ? o : l), py = static_cast<int>(steep ? l : o);
      if (thickness >= 2) {
        const FillRequest rq = steep ? solid_fill(t, px, py, px + thickness - 1, py, colour, op)
                                     : solid_fill(t, px, py, px, py + thickness - 1, colour, op);
        fill_rect_1bpp(&rq, &t.clip);
      } else if (t.inside(px, py)) {
        t.apply(px, py, bit, op);
      }
    }
    if (d > 0) {
      ++m;
      d -= 2 * L;
    }
    d += 2 * S;
  }
}

int line_1bpp(const LineRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return kDrawMissing;
  Target t = make_target(rq->page, clip);
  const int lx = std::min(rq->x0, rq->x1), hx = std::max(rq->x0, rq->x1);
  const int ly = std::min(rq->y0, rq->y1), hy = std::max(rq->y0, rq->y1);
  const int grow = rq->thickness >= 2 ? rq->thickness - 1 : 0;
  if (t.empty() || hx + grow < t.clip.x_min || lx > t.clip.x_max || hy + grow < t.clip.y_min || ly > t.clip.y_max)
    return kDrawNothing;
  if (!colour_is_valid(rq->colour)) return kDrawBadColour;
  if (rq->flags >= 64 || !op_is_valid(rq->flags & 7)) return kDrawBadFlags;
  const uint16_t pattern = rq->flags & kLineInvertPattern ? static_cast<uint16_t>(~rq->pattern) : rq->pattern;
  if (pattern == 0) return kDrawNothing;
  const uint32_t op = rq->flags & 7;
  const int bit = colour_to_mono(rq->colour);
  const bool skip_end = rq->flags & kLineSkipEnd;

  if (rq->x0 == rq->x1 || rq->y0 == rq->y1) {
    const bool vertical = rq->x0 == rq->x1;
    const int a0 = vertical ? rq->y0 : rq->x0, a1 = vertical ? rq->y1 : rq->x1;
    if (skip_end) {
      if (a0 == a1) return kDrawNothing;
      int& lo = vertical ? t.clip.y_min : t.clip.x_min;
      int& hi = vertical ? t.clip.y_max : t.clip.x_max;
      if (a1 > a0) hi = std::min(hi, a1 - 1);
      else lo = std::max(lo, a1 + 1);
    }
    const int length = std::abs(a1 - a0);
    if (length == 0 && !(pattern & 0x8000)) return kDrawNothing;
    const int start = std::min(a0, a1);  // drawn from the upper or left end
    if (vertical) {
      if (rq->thickness < 2) vline_1bpp(t, rq->x0, start, length + 1, bit, op, pattern);
      else thick_vline_1bpp(t, rq->x0, start, length + 1, rq->thickness, rq->colour, op, pattern);
    } else {
      if (rq->thickness < 2) hline_1bpp(t, start, rq->y0, length + 1, bit, op, pattern);
      else thick_hline_1bpp(t, start, rq->y0, length + 1, rq->thickness, rq->colour, op, pattern);
    }
    return kDrawDone;
  }
  bresenham_line_1bpp(t, rq->x0, rq->y0, rq->x1, rq->y1, skip_end, bit, op, pattern, rq->thickness, rq->colour);
  return kDrawDone;
}

}  // namespace kv::sheet
