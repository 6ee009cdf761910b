// Raster kit: single pixels and one-row spans.
#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {

// Caps the height at the row count page_row_capacity gives for this width's stride; make_target
// then limits the clip to that capped height.
PageRef current_page_ref(const BitmapPages& pages) {
  const int width = current_page_width(pages);
  const int rows = page_row_capacity(page_stride(width));
  const int height = current_page_height(pages);
  return {current_page_bits(pages), width, height < rows ? height : rows};
}

void plot_1bpp(const Target& t, int x, int y, int bit, uint32_t op) {
  if (t.inside(x, y)) t.apply(x, y, bit, op);
}

void fill_one_span_1bpp(const Target& t, int x0, int x1, int y, int bit) {
  if (y < t.clip.y_min || y > t.clip.y_max) return;
  x0 = std::max(x0, t.clip.x_min);
  x1 = std::min(x1, t.clip.x_max);
  if (x0 > x1) return;
  // The span is clamped to the clip first, so fill_span_1bpp only gets columns inside it, with the
  // start of row y.
  fill_span_1bpp(bit, x0, x1 - x0 + 1, 1, t.stride, t.bits + static_cast<long>(y) * t.stride);
}

int pixel_1bpp(const PixelRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return kDrawMissing;
  if (!colour_is_valid(rq->colour)) return kDrawBadColour;
  if (!op_is_valid(rq->op)) return kDrawBadFlags;
  const Target t = make_target(rq->page, clip);
  // Off the page returns kDrawNothing, but on the page and outside the clip returns kDrawDone
  // without drawing.
  if (!t.on_page(rq->x, rq->y)) return kDrawNothing;
  if (!t.inside(rq->x, rq->y)) return kDrawDone;
  t.apply(rq->x, rq->y, colour_to_mono(rq->colour), rq->op);
  return kDrawDone;
}

int64_t get_pixel_1bpp(const PixelRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->page.bits) return -1;
  const Target t = make_target(rq->page, clip);
  if (!t.on_page(rq->x, rq->y) || !t.inside(rq->x, rq->y)) return -1;
  // Pixels are packed with the most significant bit first: x = 10 reads byte 1 at shift 5. A set
  // bit reads as dark and a clear bit as light; -1 means no page or a point outside the clip.
  const uint8_t b = t.bits[static_cast<long>(rq->y) * t.stride + rq->x / 8];
  return ((b >> (7 - (rq->x & 7))) & 1) ? kPaletteDark : kPaletteLight;
}

}  // namespace kv::sheet
