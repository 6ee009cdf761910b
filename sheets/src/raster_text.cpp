// Raster kit: text from glyph bitmaps, text attributes, and the character
// lookups, which report no glyph (no font is built in).
#include <cstring>

#include "raster_target.h"
#include "sheets/colour_mono.h"

namespace kv::sheet {
namespace {

// The line height of cell mode; nothing sets one.
constexpr int kLineHeight = 0;

// Cell mode is bit 1 of attribute, set by an odd value passed to set_text_font.
bool cell_mode(const TextAttributes& text) { return text.attribute & 2; }

}  // namespace

// With these lookups, draw_text finds no glyph: every code stays one byte, and widths and heights
// are 0.
int is_lead_byte(int) { return 0; }
int char_cell_size(int) { return 0; }
const uint8_t* glyph_lookup(int, int* cell_size) {
  if (cell_size) *cell_size = 0;
  return nullptr;
}

// An odd value turns cell mode on and keeps the font; an even one turns it off and stores the low
// four bits, so 18 selects font 2.
void set_text_font(TextAttributes& text, int value) {
  if (value & 1) {
    text.attribute |= 2;
  } else {
    text.attribute &= ~2;
    text.font = static_cast<uint8_t>(value & 15);
  }
}

// Mode 1 sets bit 2, -1 leaves it, and any other value clears it; -1 for b or c leaves that
// setting alone.
void set_text_style(TextAttributes& text, int mode, int b, int c) {
  if (mode == 1) text.attribute |= 4;
  else if (mode != -1) text.attribute &= ~4;
  if (b != -1) text.settings[2] = static_cast<uint8_t>(b);
  if (c != -1) text.settings[3] = static_cast<uint8_t>(c);
}

void set_text_attributes(TextAttributes& text, const TextAttributeRecord* r) {
  if (!r) return;
  // put writes value into a bits-wide field at shift, dropping higher bits: shift 2, width 2 and
  // value 7 give mask 0x0C, so only 0x0C is stored.
  auto put = [](uint8_t& byte, int shift, int bits, int value) {
    const uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
  };
  if (r->mask & 1) text.settings[0] = r->setting0;
  if (r->mask & 2) text.settings[1] = r->setting1;
  if (r->mask & 4) put(text.attribute2, 0, 2, r->field);
  if (r->mask & 8) put(text.attribute2, 4, 1, r->bit4);
  if (r->mask & 0x10) put(text.attribute2, 2, 2, r->bits23);
  if (r->mask & 0x20) put(text.attribute2, 5, 1, r->bit5);
  if (r->mask & 0x40) put(text.attribute2, 6, 1, r->bit6);
}

void set_text_flag(TextAttributes& text, int bit) {
  if (bit) text.attribute |= 1;
  else text.attribute &= ~1;
}

// Rows are a fixed 48 bytes apart whatever the page width, so x = 17 and y = 2 start at byte 98.
// Each glyph byte is ORed in, and bytes at or past kPageBytes are skipped. The two unnamed ints
// are ignored.
int or_glyph_rows(BitmapPages& pages, int x, int y, const uint8_t* bits, int, int, int width, int rows) {
  uint8_t* page = current_page_bits(pages);
  if (!page || !bits || x < 0 || y < 0 || width <= 0 || rows <= 0) return kDrawNothing;
  constexpr int kRow = 48;
  const int bytes = (width + 7) / 8;
  for (int r = 0; r < rows; ++r) {
    const long at = static_cast<long>(y + r) * kRow + x / 8;
    for (int b = 0; b < bytes; ++b)
      if (at + b < kPageBytes) page[at + b] |= bits[r * bytes + b];  // never past the page
  }
  return kDrawDone;
}

void text_char_size(const TextAttributes& text, int code, int* width, int* height) {
  // In cell mode the outputs are left untouched; otherwise the low byte of the cell size is the
  // width and the next byte is the height.
  if (cell_mode(text)) return;
  const int size = char_cell_size(code);
  if (width) *width = size & 0xFF;
  if (height) *height = (size >> 8) & 0xFF;
}

int draw_text(BitmapPages& pages, const TextAttributes& text, int x, int y, const char* chars, int length) {
  if (!chars) return kDrawMissing;
  // A length of 0 means the text ends at its NUL. A lead byte joins the next byte into one 16-bit
  // code, unless it is the last byte.
  if (length == 0) length = static_cast<int>(std::strlen(chars));
  for (int i = 0; i < length; ++i) {
    int code = static_cast<uint8_t>(chars[i]);
    if (is_lead_byte(code) && i + 1 < length) code = code << 8 | static_cast<uint8_t>(chars[++i]);
    int cell = 0;
    const uint8_t* glyph = glyph_lookup(code, &cell);
    const int w = cell & 0xFF, h = (cell >> 8) & 0xFF;
    if (glyph && w && h) {
      int gy = y;
      if (cell_mode(text)) {
        // In cell mode the glyph is moved down (settings[0] + 1) × 24 pixels: settings[0] = 1
        // gives 48.
        const int shift = (text.settings[0] + 1) * 24 - kLineHeight;
        if (shift >= 0) gy += shift;
      }
      BlitRequest b{x, gy, w, h, 0, 0, glyph, (w + 7) / 8 * 8, h, kPaletteDark, kPaletteLight, kOpOr,
                    current_page_ref(pages)};
      const ClipRect clip = current_clip(pages);
      blit_1bpp(&b, &clip);
    }
    // x advances by the glyph's width even when nothing was drawn, which is 0 when there is no
    // glyph.
    x += w;
  }
  return kDrawDone;
}

}  // namespace kv::sheet
