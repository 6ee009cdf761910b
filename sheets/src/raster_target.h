// The drawing target of the raster kit: a page with its effective clip,
// never larger than the page's padded rows.
#pragma once
#include <algorithm>

#include "sheets/raster_kit.h"

namespace kv::sheet {

struct Target {
  uint8_t* bits;
  int stride;
  int width, height;
  ClipRect clip;

  bool inside(int x, int y) const { return x >= clip.x_min && x <= clip.x_max && y >= clip.y_min && y <= clip.y_max; }
  bool on_page(int x, int y) const { return x >= 0 && x < stride * 8 && y >= 0 && y < height; }
  void apply(int x, int y, int bit, uint32_t op) const {
    apply_op_1bpp(bits + static_cast<long>(y) * stride + x / 8, static_cast<uint8_t>(0x80 >> (x & 7)), bit, op);
  }
  bool empty() const { return clip.x_min > clip.x_max || clip.y_min > clip.y_max; }
};

inline Target make_target(const PageRef& page, const ClipRect* clip) {
  Target t{page.bits, page_stride(page.width), page.width, page.height, {}};
  ClipRect c = clip ? *clip : ClipRect{0, 0, page.width - 1, page.height - 1};
  c.x_min = std::max(c.x_min, 0);
  c.y_min = std::max(c.y_min, 0);
  c.x_max = std::min(c.x_max, t.stride * 8 - 1);
  c.y_max = std::min(c.y_max, page.height - 1);
  t.clip = c;
  return t;
}

// A solid request over the target's page for fill_rect_1bpp.
inline FillRequest solid_fill(const Target& t, int x0, int y0, int x1, int y1, uint32_t colour, uint32_t op) {
  return FillRequest{x0, y0, x1, y1, nullptr, op, colour, colour, t.bits, t.width, t.height};
}

// Pattern bit of the i-th pixel along a line.
inline int pattern_bit(uint16_t pattern, long i) { return (pattern >> (15 - (i & 15))) & 1; }

// Subroutines shared by the primitives (raster_line.cpp, raster_pixel.cpp).
void plot_1bpp(const Target& t, int x, int y, int bit, uint32_t op);
void fill_one_span_1bpp(const Target& t, int x0, int x1, int y, int bit);
void hline_1bpp(const Target& t, int x, int y, int length, int bit, uint32_t op, uint16_t pattern);
void vline_1bpp(const Target& t, int x, int y, int length, int bit, uint32_t op, uint16_t pattern);
void thick_hline_1bpp(const Target& t, int x, int y, int length, int thickness, uint32_t colour, uint32_t op,
                      uint16_t pattern);
void thick_vline_1bpp(const Target& t, int x, int y, int length, int thickness, uint32_t colour, uint32_t op,
                      uint16_t pattern);
void bresenham_line_1bpp(const Target& t, int x0, int y0, int x1, int y1, bool skip_end, int bit, uint32_t op,
                         uint16_t pattern, int thickness, uint32_t colour);

}  // namespace kv::sheet
