// The library's own readers: uncompressed 24-bit and 1-bit BMP files, and
// NVI files (1-bit pictures stored column by column).
#include <algorithm>
#include <cstdlib>

#include "libplenzo/core/images/image_internal.h"

namespace kv::ui {

namespace {

// Black then white: the palette a 1-bit BMP starts from, and the one a reset restores.
constexpr uint32_t kTwoColours[2] = {0x000000, 0xFFFFFF};

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Blue, green, red bytes as 0x00RRGGBB.
uint32_t bgr(const uint8_t* p) { return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

}  // namespace

// The palette is kept in the images part of the installed context; without
// one a load uses its own copy.
const uint32_t* bmp_two_colour_palette() {
  // decode_bmp overwrites this palette with the colours of each 1-bit file, so it holds the last
  // such file's palette.
  const ImagePart* part = image_part();
  return part ? part->bmp_two_colours : kTwoColours;
}

void reset_bmp_two_colour_palette() {
  if (ImagePart* part = image_part()) std::copy(kTwoColours, kTwoColours + 2, part->bmp_two_colours);
}

namespace images {

// The 14-byte file header plus a 40-byte info header.
constexpr size_t kBmpHeader = 54;

int32_t decode_bmp(const uint8_t* data, size_t size, bool header_only, uint8_t** pixels, int32_t* width,
                   int32_t* height, PitchFn pitch) {
  if (size < kBmpHeader) return -1;
  const int32_t w = static_cast<int32_t>(le32(data + 18));
  const int32_t stored_h = static_cast<int32_t>(le32(data + 22));
  // Widened to 64 bits so that negating the smallest int32 cannot overflow.
  const int64_t h = stored_h < 0 ? -int64_t{stored_h} : stored_h;  // negative: rows top-down
  const uint16_t bits = le16(data + 28);
  const uint32_t compression = le32(data + 30);
  if (!side_ok(w) || !side_ok(h)) return -1;
  // Accepts uncompressed 24-bit files and 1-bit files; the compression field is checked only for
  // 24 bits.
  if (!(bits == 24 && compression == 0) && bits != 1) return -1;
  *width = w;
  *height = static_cast<int32_t>(h);
  if (header_only) return 0;

  // The pixels start where the file header says; the palette follows the
  // info header, whose size is at byte 14.
  const uint64_t offset = le32(data + 10);
  // Stored rows are padded to a multiple of 4 bytes. Width 10 gives 30 → 32 bytes at 24 bits, and
  // 2 → 4 bytes at 1 bit.
  const uint64_t row_bytes = bits == 24 ? (uint64_t(w) * 3 + 3) & ~uint64_t{3} : ((uint64_t(w) + 7) / 8 + 3) & ~uint64_t{3};
  const uint64_t last_row = bits == 24 ? uint64_t(w) * 3 : (uint64_t(w) + 7) / 8;
  // Every row before the last needs its padded length, the last only its pixel bytes. With width
  // 10 and height 3 at 24 bits, that is 32 × 2 + 30 = 94 bytes after the offset.
  if (offset > size || row_bytes * uint64_t(h - 1) + last_row > size - offset) return -1;
  uint32_t own_colours[2] = {kTwoColours[0], kTwoColours[1]};
  // Only 1-bit files touch the shared palette. Without a context the colours go into a local copy.
  ImagePart* part = bits == 1 ? image_part() : nullptr;
  uint32_t* two_colours = part ? part->bmp_two_colours : own_colours;
  if (bits == 1) {
    const uint64_t palette_at = 14 + uint64_t{le32(data + 14)};
    const uint32_t used = le32(data + 46);
    // A colour count of 0 or above 2 reads two entries. A count of 1 reads one and keeps the
    // previous second colour.
    const uint32_t entries = used == 1 || used == 2 ? used : 2;
    if (palette_at + 4ull * entries > size) return -1;
    for (uint32_t i = 0; i < entries; ++i) two_colours[i] = bgr(data + palette_at + 4 * i);
  }
  size_t pitch_bytes = 0;
  uint8_t* out = alloc_pixels(w, *height, pitch, &pitch_bytes);
  if (!out) return -1;
  for (int64_t y = 0; y < h; ++y) {
    // Positive heights store the bottom row first, so output row 0 comes from the last stored row.
    const int64_t stored_row = stored_h < 0 ? y : h - 1 - y;
    const uint8_t* src = data + offset + row_bytes * uint64_t(stored_row);
    auto* dst = reinterpret_cast<uint32_t*>(out + pitch_bytes * size_t(y));
    if (bits == 24) {
      for (int32_t x = 0; x < w; ++x) dst[x] = bgr(src + 3 * x);
    } else {
      // The most significant bit is the leftmost pixel, and a bit value of 1 picks the palette's
      // second colour.
      for (int32_t x = 0; x < w; ++x) dst[x] = two_colours[(src[x >> 3] >> (7 - (x & 7))) & 1];
    }
  }
  *pixels = out;
  return 0;
}

int32_t decode_nvi(const uint8_t* data, size_t size, bool header_only, uint8_t** pixels, int32_t* width,
                   int32_t* height, PitchFn pitch) {
  constexpr size_t kHeader = 7;
  if (size < kHeader) return -1;
  // Header bytes 3 and 5 give width and height in units of 8, so a 4 there means 32 pixels.
  const int32_t w = data[3] * 8, h = data[5] * 8;
  if (!side_ok(w) || !side_ok(h)) return -1;
  *width = w;
  *height = h;
  if (header_only) return 0;
  const size_t column_bytes = static_cast<size_t>(h / 8);
  // The data holds w columns of h/8 bytes each, stored one after another.
  if (size - kHeader < column_bytes * static_cast<size_t>(w)) return -1;
  size_t pitch_bytes = 0;
  uint8_t* out = alloc_pixels(w, h, pitch, &pitch_bytes);
  if (!out) return -1;
  const uint8_t* bits = data + kHeader;
  // Byte g of a column covers rows g×8 to g×8+7, with the most significant bit on top, so byte 1's
  // top bit is row 8. A set bit is black and a clear one white.
  for (size_t g = 0; g < column_bytes; ++g)
    for (int b = 7; b >= 0; --b) {
      auto* dst = reinterpret_cast<uint32_t*>(out + pitch_bytes * (g * 8 + size_t(7 - b)));
      for (int32_t j = 0; j < w; ++j) dst[j] = (bits[size_t(j) * column_bytes + g] >> b) & 1 ? 0x000000 : 0xFFFFFF;
    }
  *pixels = out;
  return 0;
}

}  // namespace images
}  // namespace kv::ui
