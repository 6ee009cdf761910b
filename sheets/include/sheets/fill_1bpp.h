// Filled rectangles and pixel spans on 1-bit pages: the primitive every
// symbol module is drawn with.
#pragma once
#include <cstdint>

#include "sheets/bitmap_pages.h"

namespace kv::sheet {

// Result codes of the drawing primitives.
inline constexpr int kDrawDone = 0;
inline constexpr int kDrawNothing = 1;  // off the page, outside the clip, or nothing to draw
inline constexpr int kDrawBadFlags = 0x8001;
inline constexpr int kDrawBadColour = 0x8002;
inline constexpr int kDrawMissing = 0x8005;

// Raster operations (low three bits of the flags).
inline constexpr uint32_t kOpReplace = 0, kOpAnd = 1, kOpOr = 2, kOpXor = 4;
// Fill flags.
inline constexpr uint32_t kFillInvertPattern = 0x10;
inline constexpr uint32_t kFillSwapColours = 0x20;
inline constexpr uint32_t kFillAnchorPattern = 0x40;  // pattern from the rectangle's corner
inline constexpr uint32_t kFillEmptyDrawsNothing = 0x80;

struct FillRequest {
  int x0, y0, x1, y1;        // corners, both included
  const uint8_t* pattern;    // 8 rows of 8 pixels (bit 7 leftmost); null = solid
  uint32_t flags;
  uint32_t background;
  uint32_t foreground;
  uint8_t* bits;             // the page
  int width;                 // page width in pixels (rows padded to 16)
  int height;                // page rows
};

// 0 done, 1 wholly outside the clip, 0x8005 without a request or page,
// 0x8002 for a bad palette colour, 0x8001 for a bad operation. Without a
// clip the whole page is the clip; nothing is drawn past the page.
int fill_rect_1bpp(const FillRequest* request, const ClipRect* clip);

// Sets `width` pixels from pixel `x` of each of `rows` rows (stride bytes
// apart, the first row at `first_row`) to `bit`.
void fill_span_1bpp(int bit, int x, int width, int rows, int stride, uint8_t* first_row);

// Applies a raster operation with one colour bit to one pixel.
inline void apply_op_1bpp(uint8_t* byte, uint8_t mask, int bit, uint32_t op) {
  switch (op) {
    case kOpReplace: *byte = bit ? (*byte | mask) : (*byte & ~mask); break;
    case kOpAnd: if (!bit) *byte &= ~mask; break;
    case kOpOr: if (bit) *byte |= mask; break;
    case kOpXor: if (bit) *byte ^= mask; break;
    default: break;
  }
}
inline bool op_is_valid(uint32_t op) { return op == kOpReplace || op == kOpAnd || op == kOpOr || op == kOpXor; }

// A request for the current page: its bits, width and the rows its buffer holds.
FillRequest current_page_request(const BitmapPages& pages);

// Solid rectangle in the current page with the current clip, replace operation.
int draw_filled_rect(const BitmapPages& pages, int x0, int y0, int x1, int y1, uint32_t colour);

// draw_filled_rect in one colour with the page, the clip and the colour
// looked at once: for symbols that draw thousands of modules. The page and
// the clip must not change while it is in use.
class SolidRects {
 public:
  SolidRects(const BitmapPages& pages, uint32_t colour);
  // The same on one row of `stride` bytes of the caller's, with no clip but its size.
  SolidRects(uint8_t* row, int stride, uint32_t colour);
  // What draw_filled_rect(x0, y0, x1, y1, colour) draws.
  void fill(int x0, int y0, int x1, int y1) const;
  // The rectangle x0..x1, y0..y1 (ordered) when it lies wholly inside the
  // clip: sets in each of its rows the pixels x0..x1 that are set in `row`
  // (laid out as a page row), as fill() of each run of them would. False,
  // drawing nothing, when the rectangle leaves the clip or the colour is light.
  bool stamp(const uint8_t* row, int x0, int y0, int x1, int y1) const;
  int stride() const { return stride_; }

 private:
  uint8_t* bits_ = nullptr;  // null: draws nothing (no page, bad colour)
  int stride_ = 0;
  int bit_ = 0;
  ClipRect clip_{};
};

}  // namespace kv::sheet
