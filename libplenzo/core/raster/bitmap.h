// A decoded image as the rasterizer reads it: pixels in one of six formats,
// an optional colour table, and a use count of the fills that sample it.
// Loaded skin images are 32-bit 0xAARRGGBB (bytes B, G, R, A in memory),
// rows top-down.
#pragma once
#include <cstdint>

#include "raster/palette.h"
#include "raster/rgbi.h"

namespace kv::raster {

enum BitmapFormat : int32_t {
  kBitmap1 = 0,    // 1 bit, palettized, packed from the most significant bit
  kBitmap2 = 1,    // 2 bits, palettized
  kBitmap4 = 2,    // 4 bits, palettized
  kBitmap8 = 3,    // 8 bits, palettized
  kBitmap555 = 4,  // 16 bits 5-5-5
  kBitmap32 = 5,   // 32 bits 0xAARRGGBB
};
constexpr int kBitmapFormatCount = 6;
constexpr int32_t kBitmapFormatBits[kBitmapFormatCount] = {1, 2, 4, 8, 16, 32};

struct Bitmap {
  uint8_t* pixels = nullptr;
  ColorTable* palette = nullptr;  // formats 0 to 3; none for decoded images
  int32_t format = kBitmap32;
  int32_t width = 0, height = 0;
  int32_t stride = 0;     // bytes per row
  int32_t use_count = 0;  // fills holding the bitmap
  int32_t has_alpha = 0;  // pixels carry premultiplied alpha
};

int bitmap_has_pixels(const Bitmap* b);
void bitmap_use(Bitmap* b);
void bitmap_unuse(Bitmap* b);
// Clears the pixel pointer, the palette, the use count and the alpha flag.
void clear_bitmap(Bitmap* b);

// The texel at (x, y), which must lie inside the bitmap, of any format:
// palettized through the palette (transparent black without one), 5-5-5
// expanded with alpha 255, 32 bits as stored.
Rgbi bitmap_texel(const Bitmap& b, int32_t x, int32_t y);

}  // namespace kv::raster
