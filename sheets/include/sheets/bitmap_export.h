// Export of a drawn symbol as a BitmapRecord: a 16-byte head, then a
// device-independent 1-bit bitmap (information header, two-entry palette,
// rows bottom first). Every head and header field is little-endian.
//
//   0  total size (stride x rows + 64)   4  rows
//   8  stride                            12 size of the bitmap that follows (total - 16)
//   16 information header (40 bytes)     56 palette FF FF FF FF, 00 00 00 00
//   64 pixel rows, bottom row first
#pragma once
#include <cstddef>
#include <cstdint>

#include "sheets/bitmap_pages.h"

namespace kv::sheet {

inline constexpr uint32_t kBitmapRecordHead = 16;
inline constexpr uint32_t kBitmapRecordPrefix = 64;

// Bytes per picture row: (width + 7) / 8 rounded up to a multiple of 4.
int bitmap_record_stride(int width);

// Takes the top `rows` rows of the current page as a picture `width` pixels
// wide. With a buffer and a capacity, stores the record when it fits;
// without, writes the debug file "barc0de.bmp" into KESTRAVON_DEBUG_DIR when
// that names a folder. `written` is the record size, or 0 when nothing was
// stored. The current page is released in every case.
void export_bitmap(BitmapPages& pages, int width, int rows, uint8_t* buffer, uint32_t capacity,
                   uint32_t* written);

// A record as read back from a picture buffer.
struct BitmapRecordView {
  uint32_t total;
  uint32_t rows;
  uint32_t stride;
  int32_t width;
  const uint8_t* dib;      // information header, palette and rows (total - 16 bytes)
  uint32_t dib_bytes;
  const uint8_t* pixels;   // rows, bottom row first
};
// False when the bytes at `p` are no complete record within `available`.
bool read_bitmap_record(const uint8_t* p, size_t available, BitmapRecordView* out);

}  // namespace kv::sheet
