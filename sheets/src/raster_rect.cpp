// Raster kit: rectangle outlines, thin with a pattern or grown outward.
#include <utility>

#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {

int rect_outline_1bpp(const RectRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return kDrawMissing;
  const Target t = make_target(rq->page, clip);
  int x0 = rq->x0, y0 = rq->y0, x1 = rq->x1, y1 = rq->y1;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int b = rq->thickness >= 2 ? rq->thickness - 1 : 0;
  if (t.empty() || x1 + b < t.clip.x_min || x0 - b > t.clip.x_max || y1 + b < t.clip.y_min || y0 - b > t.clip.y_max)
    return kDrawNothing;
  if (!colour_is_valid(rq->colour)) return kDrawBadColour;
  if (rq->flags > 16 || !op_is_valid(rq->flags & 7)) return kDrawBadFlags;
  const uint16_t pattern = rq->flags & kLineInvertPattern ? static_cast<uint16_t>(~rq->pattern) : rq->pattern;
  if (pattern == 0) return kDrawDone;
  const uint32_t op = rq->flags & 7;
  const int bit = colour_to_mono(rq->colour);

  if (b == 0) {
    if (x0 == x1 && y0 == y1) {
      if (pattern & 0x8000) plot_1bpp(t, x0, y0, bit, op);
    } else if (x0 == x1) {  // a single column or row: each pixel once
      vline_1bpp(t, x0, y0, y1 - y0 + 1, bit, op, pattern);
    } else if (y0 == y1) {
      hline_1bpp(t, x0, y0, x1 - x0 + 1, bit, op, pattern);
    } else {
      // Each corner once; each side starts its own pattern.
      hline_1bpp(t, x0 + 1, y0, x1 - x0, bit, op, pattern);  // top
      vline_1bpp(t, x1, y0 + 1, y1 - y0, bit, op, pattern);  // right
      hline_1bpp(t, x0, y1, x1 - x0, bit, op, pattern);      // bottom
      vline_1bpp(t, x0, y0, y1 - y0, bit, op, pattern);      // left
    }
    return kDrawDone;
  }
  const int sides[4][4] = {
      {x0 - b, y0 - b, x1 + b, y0},  // top
      {x0 - b, y1, x1 + b, y1 + b},  // bottom
      {x1, y0 + 1, x1 + b, y1 - 1},  // right
      {x0 - b, y0 + 1, x0, y1 - 1},  // left
  };
  for (const auto& s : sides) {
    if (s[1] > s[3]) continue;  // no rows between top and bottom
    const FillRequest f = solid_fill(t, s[0], s[1], s[2], s[3], rq->colour, op);
    fill_rect_1bpp(&f, &t.clip);
  }
  return kDrawDone;
}

}  // namespace kv::sheet
