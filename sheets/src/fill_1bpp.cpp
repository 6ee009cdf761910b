// Rectangle and span fills on 1-bit pages.
#include "sheets/fill_1bpp.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sheets/colour_mono.h"

namespace kv::sheet {

// Sets (bit nonzero) or clears pixels x .. x + width - 1 in each of `rows` rows lying `stride`
// bytes apart from first_row, with pixel 0 in the most significant bit of byte 0. It writes
// nothing when width or rows is not positive or first_row is null.
void fill_span_1bpp(int bit, int x, int width, int rows, int stride, uint8_t* first_row) {
  if (width <= 0 || rows <= 0 || !first_row) return;
  if (x < 0) {  // nothing lies before the row's first pixel
    // A negative x shortens the span by the pixels left of 0: x = -3 and width 5 leave pixels 0
    // and 1.
    width += x;
    x = 0;
    if (width <= 0) return;
  }
  // A mask for the first and the last byte, whole bytes between.
  const int first = x >> 3, last = (x + width - 1) >> 3;
  // head keeps the bits from x to the end of its byte: x = 10 gives 0xFF >> 2 = 0x3F.
  uint8_t head = static_cast<uint8_t>(0xFF >> (x & 7));
  // tail keeps the bits from the start of the last byte through the last pixel: a last pixel of 12
  // gives 0xFF << 3 = 0xF8.
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((x + width - 1) & 7)));
  // A span inside one byte touches only where both masks overlap: x = 10 and width 3 give 0x3F &
  // 0xF8 = 0x38.
  if (first == last) head &= tail;
  const int middle = first == last ? 0 : last - first - 1;
  const uint8_t ink = bit ? 0xFF : 0x00;
  uint8_t* p = first_row + first;
  for (int r = 0; r < rows; ++r, p += stride) {
    // The masked read-modify-write keeps the neighbouring pixels outside the span in the same
    // byte.
    p[0] = bit ? (p[0] | head) : (p[0] & ~head);
    // Here head already covers both ends, and p[last - first] is p[0], so applying tail would set
    // pixels left of x.
    if (first == last) continue;
    if (middle) std::memset(p + 1, ink, static_cast<size_t>(middle));
    p[last - first] = bit ? (p[last - first] | tail) : (p[last - first] & ~tail);
  }
}

// Fills the inclusive rectangle between two corners, given in any order, with a solid colour or an
// 8x8 pattern through a raster op, clipped. An empty intersection returns kDrawNothing before
// colours and flags are checked.
int fill_rect_1bpp(const FillRequest* rq, const ClipRect* clip) {
  if (!rq || !rq->bits) return kDrawMissing;
  int x0 = rq->x0, y0 = rq->y0, x1 = rq->x1, y1 = rq->y1;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int stride = page_stride(rq->width);
  // The clip, never beyond the padded rows of the page.
  ClipRect c = clip ? *clip : ClipRect{0, 0, rq->width - 1, rq->height - 1};
  c.x_min = std::max(c.x_min, 0);
  c.y_min = std::max(c.y_min, 0);
  // The right edge may reach into the row padding: a stride of 4 bytes allows up to pixel 31 even
  // on a narrower page.
  c.x_max = std::min(c.x_max, stride * 8 - 1);
  c.y_max = std::min(c.y_max, rq->height - 1);
  if (x1 < c.x_min || x0 > c.x_max || y1 < c.y_min || y0 > c.y_max || c.x_min > c.x_max ||
      c.y_min > c.y_max)
    return kDrawNothing;
  const int ax = x0, ay = y0;  // pattern anchor: the corner before clipping
  x0 = std::max(x0, c.x_min);
  y0 = std::max(y0, c.y_min);
  x1 = std::min(x1, c.x_max);
  y1 = std::min(y1, c.y_max);

  if (!colour_is_valid(rq->foreground) || !colour_is_valid(rq->background)) return kDrawBadColour;
  // The low three bits of flags select the raster op.
  const uint32_t op = rq->flags & 7;
  if (!op_is_valid(op)) return kDrawBadFlags;
  int fg = colour_to_mono(rq->foreground);
  int bg = colour_to_mono(rq->background);
  if (rq->flags & kFillSwapColours) std::swap(fg, bg);
  if (!rq->pattern && op == kOpReplace && !(rq->flags & kFillInvertPattern)) {  // solid: the common case
    fill_span_1bpp(fg, x0, x1 - x0 + 1, y1 - y0 + 1, stride, rq->bits + static_cast<long>(y0) * stride);
    return kDrawDone;
  }

  uint8_t pattern[8];
  for (int i = 0; i < 8; ++i) {
    // A missing pattern counts as all ones. Inversion happens before the all-ones and all-zero
    // tests, so an inverted missing pattern is all zero.
    pattern[i] = rq->pattern ? rq->pattern[i] : 0xFF;
    if (rq->flags & kFillInvertPattern) pattern[i] = static_cast<uint8_t>(~pattern[i]);
  }
  bool all_ones = true, all_zero = true;
  for (uint8_t b : pattern) {
    all_ones = all_ones && b == 0xFF;
    all_zero = all_zero && b == 0;
  }
  // An all-zero pattern either draws nothing or becomes a solid fill in the background colour.
  if (all_zero) {
    if (rq->flags & kFillEmptyDrawsNothing) return kDrawDone;
    std::memset(pattern, 0xFF, sizeof pattern);  // solid in the background colour
    fg = bg;
    all_ones = true;
  }

  uint8_t* row0 = rq->bits + static_cast<long>(y0) * stride;
  // Any other op, even with a solid pattern, goes through the per-pixel loop, because
  // apply_op_1bpp combines the pixel with the page.
  if (all_ones && op == kOpReplace) {
    fill_span_1bpp(fg, x0, x1 - x0 + 1, y1 - y0 + 1, stride, row0);
    return kDrawDone;
  }
  const bool anchored = rq->flags & kFillAnchorPattern;
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = rq->bits + static_cast<long>(y) * stride;
    // An unanchored pattern follows page coordinates. An anchored one follows the unclipped
    // corner: ay = 3 and y = 5 pick pattern row 2. y - ay is never negative, since y0 >= ay.
    const uint8_t prow = pattern[(anchored ? y - ay : y) & 7];
    for (int x = x0; x <= x1; ++x) {
      const int px = (anchored ? x - ax : x) & 7;
      // Only set pattern bits are drawn; clear bits leave the page as it is. The mask picks bit x
      // & 7 of byte x / 8.
      if (prow & (0x80 >> px)) apply_op_1bpp(row + x / 8, static_cast<uint8_t>(0x80 >> (x & 7)), fg, op);
    }
  }
  return kDrawDone;
}

// Describes the whole current page: its bits, its width, and the row capacity of its stride as the
// height. All other fields stay zero.
FillRequest current_page_request(const BitmapPages& pages) {
  FillRequest rq{};
  rq.bits = current_page_bits(pages);
  rq.width = current_page_width(pages);
  rq.height = page_row_capacity(page_stride(rq.width));
  return rq;
}

// Uses `colour` as both foreground and background, with no pattern and flags 0, clipped to the
// page's current clip.
int draw_filled_rect(const BitmapPages& pages, int x0, int y0, int x1, int y1, uint32_t colour) {
  FillRequest rq = current_page_request(pages);
  rq.x0 = x0;
  rq.y0 = y0;
  rq.x1 = x1;
  rq.y1 = y1;
  rq.foreground = colour;
  rq.background = colour;
  const ClipRect clip = current_clip(pages);
  return fill_rect_1bpp(&rq, &clip);
}

}  // namespace kv::sheet

namespace kv::sheet {

// Returns before storing bits_ when the page has no bits, the colour is invalid or the clip is
// empty; fill and stamp test bits_ first.
SolidRects::SolidRects(const BitmapPages& pages, uint32_t colour) {
  const FillRequest rq = current_page_request(pages);
  if (!rq.bits || !colour_is_valid(colour)) return;
  stride_ = page_stride(rq.width);
  // The clip, never beyond the padded rows of the page (as fill_rect_1bpp).
  const ClipRect c = current_clip(pages);
  clip_.x_min = std::max<int>(c.x_min, 0);
  clip_.y_min = std::max<int>(c.y_min, 0);
  clip_.x_max = std::min<int>(c.x_max, stride_ * 8 - 1);
  clip_.y_max = std::min<int>(c.y_max, rq.height - 1);
  if (clip_.x_min > clip_.x_max || clip_.y_min > clip_.y_max) return;
  bit_ = colour_to_mono(colour);
  bits_ = rq.bits;
}

// A one-row target whose clip is row 0 across all stride * 8 pixels, used for the scratch row.
SolidRects::SolidRects(uint8_t* row, int stride, uint32_t colour) {
  if (!row || stride <= 0 || !colour_is_valid(colour)) return;
  stride_ = stride;
  clip_ = ClipRect{0, 0, stride * 8 - 1, 0};
  bit_ = colour_to_mono(colour);
  bits_ = row;
}

// Corners are inclusive and may come in any order. A rectangle wholly outside the clip is ignored;
// otherwise it is clipped and written as one solid span.
void SolidRects::fill(int x0, int y0, int x1, int y1) const {
  if (!bits_) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x1 < clip_.x_min || x0 > clip_.x_max || y1 < clip_.y_min || y0 > clip_.y_max) return;
  x0 = std::max<int>(x0, clip_.x_min);
  y0 = std::max<int>(y0, clip_.y_min);
  x1 = std::min<int>(x1, clip_.x_max);
  y1 = std::min<int>(y1, clip_.y_max);
  fill_span_1bpp(bit_, x0, x1 - x0 + 1, y1 - y0 + 1, stride_, bits_ + static_cast<long>(y0) * stride_);
}

// ORs pixels x0 .. x1 of `row`, laid out like a page row, into each page row y0 .. y1. OR can only
// set pixels, so a colour mapped to 0 is refused. Unlike fill, a rectangle not wholly inside the
// clip is refused rather than clipped, and false is returned without writing.
bool SolidRects::stamp(const uint8_t* row, int x0, int y0, int x1, int y1) const {
  if (!bits_ || !bit_ || x0 > x1 || y0 > y1 || x0 < clip_.x_min || x1 > clip_.x_max || y0 < clip_.y_min ||
      y1 > clip_.y_max)
    return false;
  const int first = x0 >> 3, last = x1 >> 3;
  uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  if (first == last) head &= tail;
  for (int y = y0; y <= y1; ++y) {
    uint8_t* p = bits_ + static_cast<long>(y) * stride_;
    // The head and tail masks keep source pixels outside x0 .. x1 off the page.
    p[first] |= row[first] & head;
    if (first == last) continue;
    for (int b = first + 1; b < last; ++b) p[b] |= row[b];
    p[last] |= row[last] & tail;
  }
  return true;
}

}  // namespace kv::sheet
