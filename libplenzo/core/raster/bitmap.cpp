/*
 * Reads the pixels of a Bitmap and keeps its use count. bitmap_texel finds the row from the
 * stride, then takes a texel's bit field by format: palettized values go through the colour table,
 * 16-bit values through the 5-5-5 expansion, and 32-bit words are unpacked as ARGB.
 */
#include "raster/bitmap.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "raster/pixel_formats.h"

namespace kv::raster {

int bitmap_has_pixels(const Bitmap* b) { return b && b->pixels ? 1 : 0; }
void bitmap_use(Bitmap* b) { ++b->use_count; }
void bitmap_unuse(Bitmap* b) { --b->use_count; }

void clear_bitmap(Bitmap* b) {
  b->pixels = nullptr;
  b->palette = nullptr;
  b->use_count = 0;
  b->has_alpha = 0;
}

Rgbi bitmap_texel(const Bitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.pixels + static_cast<ptrdiff_t>(y) * b.stride;
  // Indices are masked to the 256 palette entries. Without a palette every index unpacks 0.
  auto entry = [&b](uint32_t i) { return unpack_argb(b.palette ? b.palette->entries[i & 0xFF] : 0); };
  switch (b.format) {
    // The leftmost pixel sits in the top bit. For x = 10 this reads byte 1 shifted right by 7 - 2
    // = 5.
    case kBitmap1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case kBitmap2: return entry((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    case kBitmap4: return entry((row[x >> 1] >> (4 - 4 * (x & 1))) & 15);
    case kBitmap8: return entry(row[x]);
    // The two bytes are joined low byte first.
    case kBitmap555: return expand_555(uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8);
    case kBitmap32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return unpack_argb(v);
    }
    default: return Rgbi{};
  }
}

}  // namespace kv::raster
