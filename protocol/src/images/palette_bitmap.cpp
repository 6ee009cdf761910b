// The 8-bit palette BMP file form sent inside terminal messages.
#include <cstring>

#include "image_convert.h"
#include "platform/little_endian.h"

namespace kv::proto {
namespace {

using kv::little_endian::put16;
using kv::little_endian::put32;

}  // namespace

// Fills the 14-byte file header and 40-byte info header of an 8-bit BMP at out. The file size and
// the pixel-data offset both count kBmp8HeaderSize, so the pixel_bytes of rows follow the header
// directly.
void BuildBmp8Header(uint8_t* out, const uint8_t* palette, uint32_t pixel_bytes, int32_t width,
                     int32_t stored_height) {
  // Fields left unwritten stay zero: no compression, no resolution, all palette colours used.
  std::memset(out, 0, kBmpPaletteOffset);
  out[0] = 'B';
  out[1] = 'M';
  put32(out + 2, pixel_bytes + kBmp8HeaderSize);
  put32(out + 10, kBmp8HeaderSize);
  put32(out + 14, 40);
  put32(out + 18, static_cast<uint32_t>(width));
  put32(out + 22, static_cast<uint32_t>(stored_height));
  put16(out + 26, 1);
  put16(out + 28, 8);
  put32(out + 34, pixel_bytes);
  if (palette) std::memmove(out + kBmpPaletteOffset, palette, kBmpPaletteSize);
}

}  // namespace kv::proto
