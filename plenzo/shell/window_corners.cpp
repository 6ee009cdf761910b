// The window's rounded top corners, cut by the key colour of img/mask.bmp.
#include "platform/named_file.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

namespace {

// Assembles a little-endian 32-bit value from four bytes at `at`. The top byte is widened to
// uint32_t before its shift of 24 so it cannot reach the sign bit of an int.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

}  // namespace

std::optional<std::vector<Point>> mask_cut_pixels(const std::string& native_mask_path, uint32_t key, int width) {
  const auto bytes = kv::named_file::read_all(native_mask_path, UINT32_MAX);  // a bitmap's sizes are 32-bit
  if (!bytes) return std::nullopt;
  return mask_cut_pixels(std::vector<uint8_t>(bytes->begin(), bytes->end()), key, width);
}

std::optional<std::vector<Point>> mask_cut_pixels(const std::vector<uint8_t>& d, uint32_t key, int width) {
  std::vector<Point> cut;
  // BITMAPFILEHEADER (14 bytes), then a BITMAPINFOHEADER of 40 bytes or more.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
  // Offset 10 holds where the pixel rows start, 14 the info-header size, and 18 and 22 the width
  // and height. Offset 28 holds the bits per pixel, and 30 the compression, which must be 0
  // (uncompressed).
  const uint32_t bits_at = le32(d, 10);
  const uint32_t header = le32(d, 14);
  const int32_t bmp_w = static_cast<int32_t>(le32(d, 18));
  const int32_t bmp_h = static_cast<int32_t>(le32(d, 22));
  if (header < 40 || le16(d, 28) != 24 || le32(d, 30) != 0 || bmp_w <= 0 || bmp_h == 0 || bmp_w > (1 << 16) ||
      bmp_h > (1 << 16) || bmp_h < -(1 << 16))
    return std::nullopt;
  // A positive height stores the rows bottom-up, so screen row y is file row rows - 1 - y. A
  // negative height stores them top-down.
  const int64_t rows = bmp_h < 0 ? -int64_t{bmp_h} : bmp_h;
  // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, padded to 16.
  const int64_t stride = (int64_t{bmp_w} * 3 + 3) & ~int64_t{3};
  // The key is 0x00BBGGRR, but a BMP pixel is stored as blue, green, red, so the three bytes are
  // split out to compare in file order.
  const uint8_t red = key & 0xFF, green = (key >> 8) & 0xFF, blue = (key >> 16) & 0xFF;
  for (int y = 0; y < 4 && y < rows; ++y) {
    const int64_t row = bmp_h > 0 ? rows - 1 - y : y;
    for (int x = 0; x < width; ++x) {
      // With width 822 the scan jumps from x = 4 to 818, visiting columns 0–3 and 818–821. With
      // width 8 or less it scans every column.
      if (x == 4 && width - 4 > 4) x = width - 4;  // only the four leftmost and four rightmost columns
      if (x >= bmp_w) break;
      const uint64_t at = bits_at + static_cast<uint64_t>(row * stride + int64_t{x} * 3);
      // A pixel lying past the end of the data is skipped; it does not fail the mask.
      if (at + 3 > d.size()) continue;
      if (d[at] == blue && d[at + 1] == green && d[at + 2] == red) cut.push_back({x, y});
    }
  }
  return cut;
}

int shape_window_corners(Host& host, const char16_t* mask_path, uint32_t key) {
  const auto cut = mask_cut_pixels(native_path(mask_path), key, kClientWidth);
  if (!cut) return -1;
  host.cut_pixels(*cut);
  return static_cast<int>(cut->size());
}

}  // namespace plenzo
