// Export of the current page as a BitmapRecord, or as a debug BMP file.
#include "sheets/bitmap_export.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/little_endian.h"
#include "platform/no_follow.h"
#include "platform/settings.h"
#include "sheets/bitmap_pages.h"

namespace kv::sheet {
namespace {

using kv::little_endian::get32;
using kv::little_endian::put32;

// Information header (40 bytes) and palette (8 bytes).
void put_dib_header(uint8_t* p, int width, int32_t height) {
  // Only the size, width, height, planes and bit depth are set. Image size, compression and colour
  // counts stay zero, which uncompressed 1-bit images allow.
  std::memset(p, 0, 48);
  put32(p, 40);
  put32(p + 4, static_cast<uint32_t>(width));
  put32(p + 8, static_cast<uint32_t>(height));
  p[12] = 1;  // planes
  p[14] = 1;  // bits per pixel
  // Four 0xFF bytes make palette entry 0 white, and entry 1 stays zero, black.
  std::memset(p + 40, 0xFF, 4);  // entry 0 white, entry 1 black
}

// Debug copy of the page, top row first; only into KESTRAVON_DEBUG_DIR.
void write_debug_file(const uint8_t* page, int width, int rows, int stride) {
  const auto dir = kv::settings::get("KESTRAVON_DEBUG_DIR");
  std::error_code ec;
  if (!dir || dir->empty() || !std::filesystem::is_directory(*dir, ec)) return;
  const std::string path = (std::filesystem::path(*dir) / "barc0de.bmp").string();
  std::FILE* f = kv::no_follow::fopen_write(path.c_str(), "wb");
  if (!f) return;
  uint8_t head[14 + 48] = {'B', 'M'};
  // 62 is the 14-byte file header plus the 48 bytes of information header and palette.
  put32(head + 10, 62);
  // A negative height stores the top row first, as the page keeps them, so the page bytes are
  // written unchanged.
  put_dib_header(head + 14, width, -rows);
  std::fwrite(head, 1, sizeof head, f);
  std::fwrite(page, 1, static_cast<size_t>(stride) * rows, f);
  std::fclose(f);
}

}  // namespace

int bitmap_record_stride(int width) {
  if (width < 0) width = 0;
  // Bits are rounded up to whole bytes, then to a multiple of 4: width 100 gives 13 bytes, stored
  // as 16.
  return ((width + 7) / 8 + 3) & ~3;
}

void export_bitmap(BitmapPages& pages, int width, int rows, uint8_t* buffer, uint32_t capacity,
                   uint32_t* written) {
  uint32_t stored = 0;
  uint8_t* page = current_page_bits(pages);
  const int stride = bitmap_record_stride(width);
  // The page rows are read with the picture's stride; never past the page.
  const bool readable = page && width > 0 && rows > 0 && rows <= page_row_capacity(stride);
  if (readable && buffer && capacity) {
    // The size is computed in 64 bits so stride times rows cannot wrap before the capacity check.
    // A picture that does not fit is not stored, and written reports 0.
    const uint64_t total = static_cast<uint64_t>(stride) * rows + kBitmapRecordPrefix;
    if (total <= capacity) {
      put32(buffer, static_cast<uint32_t>(total));
      put32(buffer + 4, static_cast<uint32_t>(rows));
      put32(buffer + 8, static_cast<uint32_t>(stride));
      // This field counts only the DIB part, the bytes after the record's head.
      put32(buffer + 12, static_cast<uint32_t>(total - kBitmapRecordHead));
      put_dib_header(buffer + 16, width, rows);
      uint8_t* out = buffer + kBitmapRecordPrefix;
      // The record's height is positive, so its rows run bottom row first: page row rows - 1 is
      // copied first.
      for (int r = rows - 1; r >= 0; --r, out += stride)
        std::memcpy(out, page + static_cast<long>(r) * stride, stride);
      stored = static_cast<uint32_t>(total);
    }
  } else if (readable && (!buffer || !capacity)) {
    // With no buffer or no capacity the page goes only to the debug file, and only if a debug
    // directory is set.
    write_debug_file(page, width, rows, stride);
  }
  if (written) *written = stored;
  // The page is released whatever happened, so one export ends the use of the current page.
  release_bitmap_page(pages, page);
}

bool read_bitmap_record(const uint8_t* p, size_t available, BitmapRecordView* out) {
  if (!p || available < kBitmapRecordPrefix) return false;
  BitmapRecordView v{};
  v.total = get32(p);
  v.rows = get32(p + 4);
  v.stride = get32(p + 8);
  v.width = static_cast<int32_t>(get32(p + 20));
  // A record is accepted only when its size fields agree with each other and with the stride its
  // width implies. A reader can then rely on rows * stride pixel bytes.
  if (v.total > available || v.total < kBitmapRecordPrefix || get32(p + 12) != v.total - kBitmapRecordHead ||
      static_cast<uint64_t>(v.stride) * v.rows + kBitmapRecordPrefix != v.total || v.width <= 0 ||
      static_cast<uint32_t>(bitmap_record_stride(v.width)) != v.stride)
    return false;
  v.dib = p + kBitmapRecordHead;
  v.dib_bytes = v.total - kBitmapRecordHead;
  v.pixels = p + kBitmapRecordPrefix;
  *out = v;
  return true;
}

}  // namespace kv::sheet
