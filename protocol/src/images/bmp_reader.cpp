// Reading BMP files held in memory: header checks, 8-bit pass-through, row flips.
#include <algorithm>
#include <cstring>
#include <utility>

#include "image_convert.h"
#include "platform/little_endian.h"

namespace kv::proto {
namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;

}  // namespace

int ParseBmpFile(const uint8_t* file, uint32_t n, BmpFileInfo& info) {
  constexpr uint32_t kMinHeader = kBmpInfoOffset + 40;
  // The smallest accepted file is the info header's offset plus a 40-byte info header.
  if (n < kMinHeader || file[0] != 'B' || file[1] != 'M') return kImageBadFile;
  info.file_size = get32(file + 2);
  // The declared file size must lie within the n bytes supplied; every later bound is checked
  // against file_size, so reads stay inside the buffer.
  if (info.file_size > n || info.file_size < kMinHeader) return kImageBadFile;
  info.pixel_offset = get32(file + 10);
  info.info_size = get32(file + 14);
  info.width = static_cast<int32_t>(get32(file + 18));
  info.stored_height = static_cast<int32_t>(get32(file + 22));
  info.bits = get16(file + 28);
  const uint32_t compression = get32(file + 30);

  // Smaller (OS/2) info headers lay the fields out differently.
  if (info.info_size < 40 || info.info_size > info.file_size - kBmpInfoOffset) return kImageBadFile;
  if (info.bits != 8 && info.bits != 24) return kImageBadFile;
  if (compression != 0) return kImageBadFile;  // only plain rows are read
  // INT32_MIN is refused because negating it at the next step would overflow.
  if (info.width <= 0 || info.stored_height == 0 || info.stored_height == INT32_MIN)
    return kImageBadFile;
  // A negative stored height marks rows stored top to bottom; height is always positive.
  info.height = info.stored_height < 0 ? -info.stored_height : info.stored_height;
  // A width that is too large for 24 bits is reported as unsupported rather than as a bad file.
  if (info.bits == 24 && info.width > kMaxWidth24) return kImageUnsupported;

  // Rows are padded to a multiple of 4 bytes: width 10 gives a stride of 12 at 8 bits, and 32 (30
  // rounded up) at 24 bits.
  const uint64_t stride = info.bits == 8 ? (static_cast<uint64_t>(info.width) + 3) & ~3ull
                                         : (static_cast<uint64_t>(info.width) * 3 + 3) & ~3ull;
  const uint64_t rows = stride * static_cast<uint64_t>(info.height);
  // The pixels must start after the info header, and all rows must end within file_size; the sum
  // is taken in 64 bits so it cannot wrap.
  if (info.pixel_offset < kBmpInfoOffset + info.info_size ||
      static_cast<uint64_t>(info.pixel_offset) + rows > info.file_size)
    return kImageBadFile;
  info.stride = static_cast<uint32_t>(stride);
  return kImageOk;
}

int CopyBmp8(const uint8_t* file, const BmpFileInfo& info, uint8_t* out, uint32_t capacity) {
  // The whole file is copied, headers and palette included, so out must hold file_size bytes.
  if (capacity < info.file_size) return kImageTooLarge;
  std::memcpy(out, file, info.file_size);
  // Bottom-up rows are reversed so that the first row in memory is the top row.
  if (info.stored_height > 0) FlipBmpRows(out + info.pixel_offset, 8, info.width, info.height);
  // The height field is rewritten as a negative number, which marks the rows as top-down whether
  // or not a flip took place; height 100 is stored as the bytes 9C FF FF FF.
  const uint32_t h = static_cast<uint32_t>(-info.height);
  out[22] = static_cast<uint8_t>(h);
  out[23] = static_cast<uint8_t>(h >> 8);
  out[24] = static_cast<uint8_t>(h >> 16);
  out[25] = static_cast<uint8_t>(h >> 24);
  return kImageOk;
}

void FlipBmpRows(uint8_t* rows, int bits_per_pixel, int32_t width, int32_t height) {
  // This gives the same padded stride as ParseBmpFile for 8 and 24 bits.
  const size_t stride =
      ((static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel) / 8) + 3) & ~size_t{3};
  // Row k is swapped with row height-1-k over the top half; with height 5, rows 0 and 4 and rows 1
  // and 3 swap, and row 2 stays.
  for (int32_t k = 0; k < height / 2; ++k) {
    uint8_t* a = rows + stride * static_cast<size_t>(k);
    uint8_t* b = rows + stride * static_cast<size_t>(height - 1 - k);
    std::swap_ranges(a, a + stride, b);
  }
}

}  // namespace kv::proto
