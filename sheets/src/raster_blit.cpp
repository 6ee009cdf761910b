// Raster kit: copying 1-bit bitmaps onto a page with a raster operation.
#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {

// Copies a w by h block of source bits, starting at (sx, sy), to (x, y) on the page through the
// raster op, clipped to the target's clip.
int blit_1bpp(const BlitRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return kDrawMissing;
  if (!colour_is_valid(rq->foreground) || !colour_is_valid(rq->background)) return kDrawBadColour;
  const uint32_t op = rq->flags & 7;
  if (!op_is_valid(op)) return kDrawBadFlags;
  const Target t = make_target(rq->page, clip);
  int x = rq->x, y = rq->y, w = rq->width, h = rq->height, sx = rq->sx, sy = rq->sy;
  // Clip the destination and move the source start with it.
  if (x < t.clip.x_min) {
    // Clipping the left edge moves the source start by the same amount: x = -3 against x_min 0
    // gives sx += 3 and w -= 3.
    sx += t.clip.x_min - x;
    w -= t.clip.x_min - x;
    x = t.clip.x_min;
  }
  if (y < t.clip.y_min) {
    sy += t.clip.y_min - y;
    h -= t.clip.y_min - y;
    y = t.clip.y_min;
  }
  w = std::min(w, t.clip.x_max - x + 1);
  h = std::min(h, t.clip.y_max - y + 1);
  if (w <= 0 || h <= 0) return kDrawNothing;
  // With equal colours, the clipped rectangle becomes a solid fill and the source is never read.
  if (rq->foreground == rq->background) {
    const FillRequest f = solid_fill(t, x, y, x + w - 1, y + h - 1, rq->foreground, op);
    return fill_rect_1bpp(&f, &t.clip);
  }
  if (!rq->source || sx < 0 || sy < 0) return kDrawMissing;
  const bool bottom_first = rq->flags & kBlitBottomFirst;
  for (int j = 0; j < h; ++j) {
    // kBlitBottomFirst counts source rows from the bottom, so sy + j = 0 reads row source_height -
    // 1. Rows outside the source are skipped.
    const long row = bottom_first ? rq->source_height - 1 - (sy + j) : sy + j;
    if (row < 0 || row >= rq->source_height) continue;
    for (int i = 0; i < w; ++i) {
      // Source rows lie source_row_bits apart, with bit 0 of each byte in its most significant
      // bit.
      const long bit_index = row * rq->source_row_bits + sx + i;
      const int s = (rq->source[bit_index / 8] >> (7 - bit_index % 8)) & 1;
      switch (op) {
        case kOpReplace: t.apply(x + i, y + j, s, kOpReplace); break;
        // Or and Xor act only where the source bit is 1, and And only where it is 0; other pixels
        // keep their value.
        case kOpOr: if (s) t.apply(x + i, y + j, 1, kOpReplace); break;
        case kOpXor: if (s) t.apply(x + i, y + j, 1, kOpXor); break;
        case kOpAnd: if (!s) t.apply(x + i, y + j, 0, kOpReplace); break;
        default: break;
      }
    }
  }
  return kDrawDone;
}

}  // namespace kv::sheet
