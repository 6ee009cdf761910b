// The 1-bpp raster kit: pixels, plain, dashed and thick lines, rectangle
// outlines, circles, ellipses and arcs with pie edges, pattern fills, 1-bit
// blits and text from glyph bitmaps, on the generator's pages. Nothing in
// the suite calls it; the glyph lookups report no glyph, so text draws nothing.
//
// Results: 0 drawn (or wholly clipped away), 1 nothing to draw, 0x8001 bad
// flags or operation, 0x8002 bad palette colour, 0x8005 request or pattern missing.
#pragma once
#include <cstdint>

#include "sheets/bitmap_pages.h"
#include "sheets/fill_1bpp.h"

namespace kv::sheet {

// The page a request draws on; a missing clip means the whole page.
struct PageRef {
  uint8_t* bits;
  int width;   // pixels; rows are padded to 16 pixels
  int height;  // rows
};
// The current page, never more rows than its buffer holds.
PageRef current_page_ref(const BitmapPages& pages);

struct PixelRequest {
  int x, y;
  uint32_t colour;
  uint32_t op;
  PageRef page;
};

inline constexpr uint32_t kLineInvertPattern = 0x10;
inline constexpr uint32_t kLineSkipEnd = 0x20;  // leave out the end point (x1, y1)

struct LineRequest {
  int x0, y0, x1, y1;
  uint32_t colour;
  uint32_t flags;    // bits 0-2 operation, 0x10, 0x20; 64 or more refused
  uint16_t pattern;  // one bit a pixel from the most significant, repeating
  uint8_t thickness;
  PageRef page;
};

struct RectRequest {
  int x0, y0, x1, y1;
  uint32_t colour;
  uint32_t flags;  // bits 0-2 operation, 0x10 inverts the pattern; above 16 refused
  uint16_t pattern;
  int thickness;   // 2 or more grows outward
  PageRef page;
};

// Ellipse shape flags.
inline constexpr uint32_t kArcByPoints = 1, kStartEdge = 2, kEndEdge = 4, kOutline = 8, kFill = 0x10;

struct EllipseRequest {
  int cx, cy;
  int px, py;                  // centre + radii
  const uint8_t* fill_pattern; // 8 rows
  uint32_t fill_flags;         // bits 0-2 operation, 0x10 inverts all patterns; 256 or more refused
  uint32_t fill_background, fill_foreground;
  uint32_t outline_colour;
  uint32_t edge_colour;
  uint32_t shape;
  uint16_t start_pattern, end_pattern, outline_pattern;
  int start, end;              // angles in tenths of a degree, counter-clockwise from 3 o'clock
  int start_x, start_y, end_x, end_y;  // with kArcByPoints
  int pen_width;
  PageRef page;
};

inline constexpr uint32_t kBlitBottomFirst = 0x800;

struct BlitRequest {
  int x, y;                 // destination
  int width, height;        // pixels to copy
  int sx, sy;               // source start
  const uint8_t* source;    // bits, most significant first
  int source_row_bits;      // row length in bits
  int source_height;
  uint32_t foreground, background;
  uint32_t flags;           // bits 0-2 operation, 0x800 source rows bottom first
  PageRef page;
};

// Primitives.
int pixel_1bpp(const PixelRequest* request, const ClipRect* clip);
// kPaletteDark or kPaletteLight, or -1 outside the page or the clip.
int64_t get_pixel_1bpp(const PixelRequest* request, const ClipRect* clip);
int line_1bpp(const LineRequest* request, const ClipRect* clip);
int rect_outline_1bpp(const RectRequest* request, const ClipRect* clip);
int ellipse_1bpp(const EllipseRequest* request, const ClipRect* clip);
int blit_1bpp(const BlitRequest* request, const ClipRect* clip);

// Angle in tenths of a degree folded into 0 to 900; `quadrant` gets 0 to 3,
// `on_axis` whether the angle was exactly 0 or 1800.
int fold_angle(int angle, int* quadrant, int* on_axis);

// Front operations on the current page and clip.
int draw_pixel(BitmapPages& pages, int x, int y, uint32_t colour);
int draw_line(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, uint16_t pattern, uint32_t colour);
int draw_rect(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, uint16_t pattern, uint32_t colour);
int draw_box(BitmapPages& pages, int x0, int y0, int x1, int y1, int thickness, int style);
int draw_circle(BitmapPages& pages, int cx, int cy, int radius, int unused, uint16_t pattern, uint32_t colour);
int fill_circle(BitmapPages& pages, int cx, int cy, int radius, uint32_t colour);
int draw_shaded_circle(BitmapPages& pages, int cx, int cy, int radius, int density, int style);
int blit_bits(BitmapPages& pages, const uint8_t* bits, int x, int y, int width, int height, int sx, int sy,
              uint32_t flags);
// ORs `rows` rows of (width + 7) / 8 bytes into the page at byte column x / 8
// from row y, 48-byte page rows; nothing is written past the page.
int or_glyph_rows(BitmapPages& pages, int x, int y, const uint8_t* bits, int unused1, int unused2, int width,
                  int rows);

// Text attributes.
struct TextAttributeRecord {
  uint32_t mask;  // 1 setting 0, 2 setting 1, 4 the 2-bit field, 8 bit 4, 0x10 bits 2-3, 0x20 bit 5, 0x40 bit 6
  uint8_t setting0, setting1, field, bit4, bits23, bit5, bit6;
};
struct TextAttributes {
  uint8_t attribute;   // bit 0 flag, bit 1 cell mode, bit 2 style
  uint8_t font;        // 4 bits
  uint8_t attribute2;  // bits 0-1 field, 2-3, 4, 5, 6
  uint8_t settings[4];
};
// The caller keeps the attributes; TextAttributes{} is the state at start.
void set_text_font(TextAttributes& text, int value);
void set_text_style(TextAttributes& text, int mode, int b, int c);
void set_text_attributes(TextAttributes& text, const TextAttributeRecord* record);
void set_text_flag(TextAttributes& text, int bit);
int draw_text(BitmapPages& pages, const TextAttributes& text, int x, int y, const char* chars, int length);
void text_char_size(const TextAttributes& text, int code, int* width, int* height);

// Character lookups: no font is built in, so each reports no glyph.
int is_lead_byte(int byte);
int char_cell_size(int code);
const uint8_t* glyph_lookup(int code, int* cell_size);

}  // namespace kv::sheet
