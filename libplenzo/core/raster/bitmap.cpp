#include "raster/bitmap.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "raster/pixel_formats.h"

namespace kv::raster {

int32_t bitmap_row_bytes(int32_t format, int32_t width) {
  const int64_t w = width;
  int64_t r = 0;
  switch (format) {
    case kBitmap1: r = ((w + 31) >> 5) * 4; break;
    case kBitmap2: r = ((w + 15) >> 4) * 4; break;
    case kBitmap4: r = ((w + 7) >> 3) * 4; break;
    case kBitmap8: r = (w + 3) & ~int64_t{3}; break;
    case kBitmap555: r = (2 * w + 3) & ~int64_t{3}; break;
    case kBitmap32: r = 4 * w; break;
    default: r = 0;
  }
  return r > INT32_MAX || r < 0 ? 0 : static_cast<int32_t>(r);
}

int bitmap_has_pixels(const Bitmap* b) { return b && b->pixels ? 1 : 0; }
void bitmap_use(Bitmap* b) { ++b->use_count; }
void bitmap_unuse(Bitmap* b) { --b->use_count; }

int palette_has_alpha(const ColorTable* table) {
  if (!table) return 0;
  const int n = table->count < 0 ? 0 : (table->count > 256 ? 256 : table->count);
  for (int i = 0; i < n; ++i)
    if ((table->entries[i] >> 24) != 0xFF) return 1;
  return 0;
}

void clear_bitmap(Bitmap* b) {
  b->pixels = nullptr;
  b->palette = nullptr;
  b->use_count = 0;
  b->has_alpha = 0;
}

int create_bitmap(Bitmap* b, int32_t format, int32_t width, int32_t height, const ColorTable* palette) {
  clear_bitmap(b);
  if (format < 0 || format >= kBitmapFormatCount || width <= 0 || height <= 0) return 0;
  const int32_t stride = bitmap_row_bytes(format, width);
  if (stride <= 0) return 0;
  b->format = format;
  b->width = width;
  b->height = height;
  b->stride = stride;
  if (format <= kBitmap8) {
    b->palette = static_cast<ColorTable*>(std::calloc(1, sizeof(ColorTable)));
    if (!b->palette) return 0;
    if (palette) *b->palette = *palette;
    b->has_alpha = palette_has_alpha(b->palette);
  }
  b->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(height), static_cast<size_t>(stride)));
  if (!b->pixels) {
    free_bitmap_pixels(b);
    return 0;
  }
  return 1;
}

void free_bitmap_pixels(Bitmap* b) {
  std::free(b->pixels);
  std::free(b->palette);
  clear_bitmap(b);
}

Rgbi bitmap_texel(const Bitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.pixels + static_cast<ptrdiff_t>(y) * b.stride;
  auto entry = [&b](uint32_t i) { return unpack_argb(b.palette ? b.palette->entries[i & 0xFF] : 0); };
  switch (b.format) {
    case kBitmap1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case kBitmap2: return entry((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    case kBitmap4: return entry((row[x >> 1] >> (4 - 4 * (x & 1))) & 15);
    case kBitmap8: return entry(row[x]);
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
