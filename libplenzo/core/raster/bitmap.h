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

// Row bytes by format: 32-bit rows for 1, 2, 4 bits; 8 and 16 bits rounded
// down to a multiple of 4 after adding 3; 4 bytes a pixel for 32 bits.
int32_t bitmap_row_bytes(int32_t format, int32_t width);
int bitmap_has_pixels(const Bitmap* b);
void bitmap_use(Bitmap* b);
void bitmap_unuse(Bitmap* b);
// 1 when some entry's alpha byte is not 255; 0 for none.
int palette_has_alpha(const ColorTable* table);
// Clears the pixel pointer, the palette, the use count and the alpha flag.
void clear_bitmap(Bitmap* b);
// Fills the record and allocates height x stride bytes (zeroed); formats 0
// to 3 get their own copy of the palette. 1 on success, 0 for bad arguments
// or short memory (the record is then cleared).
int create_bitmap(Bitmap* b, int32_t format, int32_t width, int32_t height, const ColorTable* palette);
// Frees what create_bitmap allocated and clears the record.
void free_bitmap_pixels(Bitmap* b);

// The texel at (x, y), which must lie inside the bitmap, of any format:
// palettized through the palette (transparent black without one), 5-5-5
// expanded with alpha 255, 32 bits as stored.
Rgbi bitmap_texel(const Bitmap& b, int32_t x, int32_t y);

}  // namespace kv::raster
