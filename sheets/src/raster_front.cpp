// Raster kit: the front operations on the current page and clip.
#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {
namespace {

// Returns a request for a whole circle on the current page. Setting px and py to cx+radius and
// cy+radius makes ellipse_1bpp derive rx = ry = |radius|, so a negative radius draws the same
// circle, and a radius of 0 draws nothing. Start 0 and end 3600 fold to the same angle in the same
// quadrant without being equal, so make_arc marks the arc as whole. Fields left zero include
// shape, the patterns and fill_flags.
EllipseRequest circle(const BitmapPages& pages, int cx, int cy, int radius) {
  EllipseRequest e{};
  e.cx = cx;
  e.cy = cy;
  e.px = cx + radius;
  e.py = cy + radius;
  e.start = 0;
  e.end = 3600;
  e.page = current_page_ref(pages);
  return e;
}

// Every bit set, so each filled pixel takes the foreground colour.
constexpr uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

// Replaces one pixel under the current clip and returns pixel_1bpp's status unchanged.
int draw_pixel(BitmapPages& pages, int x, int y, uint32_t colour) {
  const PixelRequest p{x, y, colour, kOpReplace, current_page_ref(pages)};
  const ClipRect clip = current_clip(pages);
  return pixel_1bpp(&p, &clip);
}

// Flags of 0 give raster operation 0 with no pattern inversion and the end point drawn; the
// thickness is narrowed to 8 bits.
int draw_line(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, uint16_t pattern, uint32_t colour) {
  const LineRequest l{x0, y0, x1, y1, colour, 0, pattern, static_cast<uint8_t>(thickness), current_page_ref(pages)};
  const ClipRect clip = current_clip(pages);
  return line_1bpp(&l, &clip);
}

int draw_rect(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, uint16_t pattern, uint32_t colour) {
  const RectRequest r{x0, y0, x1, y1, colour, 0, pattern, thickness, current_page_ref(pages)};
  const ClipRect clip = current_clip(pages);
  return rect_outline_1bpp(&r, &clip);
}

// g is how far style 1 grows the box on every side: thickness 3 fills from x0-2 to x1+2. Style 2
// outlines in light, then fills the inside one pixel in from each edge in dark, but only when that
// inside has at least one column and one row. Other styles draw nothing, and the result is always
// 0.
int draw_box(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, int style) {
  const ClipRect clip = current_clip(pages);
  const int g = thickness - 1;
  switch (style) {
    case 0:
      draw_rect(pages, x0, y0, x1, y1, thickness, 0xFFFF, kPaletteDark);
      break;
    case 1: {
      FillRequest f = current_page_request(pages);
      f.x0 = x0 - g;
      f.y0 = y0 - g;
      f.x1 = x1 + g;
      f.y1 = y1 + g;
      f.foreground = f.background = kPaletteLight;
      fill_rect_1bpp(&f, &clip);
      break;
    }
    case 2:
      draw_rect(pages, x0, y0, x1, y1, thickness, 0xFFFF, kPaletteLight);
      if (x1 - x0 > 1 && y1 - y0 > 1) {
        FillRequest f = current_page_request(pages);
        f.x0 = x0 + 1;
        f.y0 = y0 + 1;
        f.x1 = x1 - 1;
        f.y1 = y1 - 1;
        f.foreground = f.background = kPaletteDark;
        fill_rect_1bpp(&f, &clip);
      }
      break;
    default:
      break;
  }
  return 0;
}

// The unnamed thickness is ignored, and the status from ellipse_1bpp is discarded. A pattern of
// 0xFFFF or 0 lets ellipse_1bpp use its circle walker.
int draw_circle(BitmapPages& pages, int cx, int cy, int radius, int, uint16_t pattern, uint32_t colour) {
  EllipseRequest e = circle(pages, cx, cy, radius);
  e.shape = kOutline;
  e.outline_pattern = pattern;
  e.outline_colour = colour;
  const ClipRect clip = current_clip(pages);
  ellipse_1bpp(&e, &clip);
  return 0;
}

int fill_circle(BitmapPages& pages, int cx, int cy, int radius, uint32_t colour) {
  EllipseRequest e = circle(pages, cx, cy, radius);
  e.shape = kFill;
  e.fill_pattern = kSolid;
  e.fill_background = e.fill_foreground = colour;
  const ClipRect clip = current_clip(pages);
  ellipse_1bpp(&e, &clip);
  return 0;
}

// p is (density - 1) % 4, so density 1 to 4 gives 0 to 3, and density 0 gives -1, which takes the
// same branches as 2 and 3. Style 0 draws a dark outline with a light fill, style 1 the reverse,
// and the other styles draw both dark.
int draw_shaded_circle(BitmapPages& pages, int cx, int cy, int radius, int density, int style) {
  uint8_t pattern[8];
  for (uint8_t& row : pattern) row = 0xFF;
  const int p = (density - 1) % 4;
  uint32_t outline = kPaletteDark, fill = kPaletteDark;
  switch (style) {
    case 0: fill = kPaletteLight; break;
    case 1: outline = kPaletteLight; break;
    case 2:
      // Style 2 blanks rows: odd rows when p is 0, rows 2, 3, 6 and 7 when p is 1, otherwise rows
      // 4 to 7. Style 3 stripes every row instead; style 4 stripes only the rows style 2 would
      // blank and leaves the rest solid.
      for (int r = 0; r < 8; ++r)
        if ((p == 0 && r % 2 == 1) || (p == 1 && (r & 2)) || (p != 0 && p != 1 && r >= 4)) pattern[r] = 0;
      break;
    case 3:
      for (uint8_t& row : pattern) row = p == 0 ? 0xAA : p == 1 ? 0xCC : 0xF0;
      break;
    case 4:
      for (int r = 0; r < 8; ++r) {
        if (p == 0 && r % 2 == 1) pattern[r] = 0xAA;
        else if (p == 1 && (r & 2)) pattern[r] = 0xCC;
        else if (p != 0 && p != 1 && r >= 4) pattern[r] = 0xF0;
      }
      break;
    default: break;
  }
  EllipseRequest e = circle(pages, cx, cy, radius);
  e.shape = kOutline | kFill;
  e.outline_pattern = 0xFFFF;
  e.outline_colour = outline;
  e.fill_pattern = pattern;
  e.fill_background = e.fill_foreground = fill;
  // With both fill and outline set, ellipse_1bpp uses pen = density / 2 - 1: density 6 gives pen
  // 2, a five-pixel cross at each outline point, while density 3 or less plots single pixels.
  e.pen_width = density;
  const ClipRect clip = current_clip(pages);
  ellipse_1bpp(&e, &clip);
  return 0;
}

// The source stride is width rounded up to whole bytes: width 10 gives 16 bits. The copy starts at
// source (sx, sy) and runs to the source's right and bottom edges, so it is width - sx by height -
// sy pixels.
int blit_bits(BitmapPages& pages, const uint8_t* bits, int x, int y, int width, int height, int sx, int sy,
              uint32_t flags) {
  const BlitRequest b{x, y, width - sx, height - sy, sx, sy, bits, (width + 7) / 8 * 8, height,
                      kPaletteDark, kPaletteLight, flags, current_page_ref(pages)};
  const ClipRect clip = current_clip(pages);
  return blit_1bpp(&b, &clip);
}

}  // namespace kv::sheet
