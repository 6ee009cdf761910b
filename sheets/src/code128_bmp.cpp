// Code 128 as a 1-bit BMP file: 100 identical rows, bars black, spaces white.
#include <cstdio>
#include <cstring>
#include <memory>

#include "code128_state.h"
#include "dovover/code128.h"

namespace kv::sheet {
namespace {

std::unique_ptr<uint8_t[]> g_image;  // allocated on first use
int g_image_size = 0;

int width_at(int index) { return ((g_code128.symbol[index / 4] >> (6 - 2 * (index % 4))) & 3) + 1; }

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int code128_build_bmp() {
  g_image_size = 0;
  if (g_code128.elements == 0) return -1;
  long width = 0;
  for (int i = 0; i < g_code128.elements; ++i) width += width_at(i) * g_code128.module_width;
  const long row = ((width + 7) / 8 + 3) / 4 * 4;
  const long image = row * g_code128.bar_height;
  const long file = 62 + image;
  // The header keeps sizes in 16 bits; the buffer holds 1024000 bytes.
  if (width > 0xFFFF || file > 0xFFFF || file > kCode128ImageBytes) return -1;
  if (!g_image) g_image = std::make_unique<uint8_t[]>(kCode128ImageBytes);
  uint8_t* b = g_image.get();
  std::memset(b, 0, file);
  b[0] = 'B';
  b[1] = 'M';
  put16(b + 2, static_cast<int>(file));
  b[10] = 62;
  b[14] = 40;
  put16(b + 18, static_cast<int>(width));
  put16(b + 22, g_code128.bar_height);
  b[26] = 1;  // planes
  b[28] = 1;  // bits per pixel
  put16(b + 34, static_cast<int>(image));
  std::memset(b + 58, 0xFF, 3);  // entry 0 black, entry 1 white
  uint8_t* first = b + 62;
  long x = 0;
  for (int i = 0; i < g_code128.elements; ++i) {
    const long w = width_at(i) * g_code128.module_width;
    if (i % 2 == 1)  // spaces are white (1); bars stay 0
      for (long k = x; k < x + w; ++k) first[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
    x += w;
  }
  for (int r = 1; r < g_code128.bar_height; ++r) std::memcpy(first + r * row, first, row);
  g_image_size = static_cast<int>(file);
  return g_image_size;
}

const uint8_t* code128_bmp_bytes() { return g_image_size ? g_image.get() : nullptr; }

int code128_write_bmp_file(const char* path) {
  if (!path || code128_build_bmp() < 0) return -1;
  std::FILE* f = std::fopen(path, "wb+");
  if (!f) return -1;
  std::fwrite(g_image.get(), 1, g_image_size, f);
  return std::fclose(f);
}

int code128_encode_bmp(char* text, const char* stop_pattern, const char* start_value,
                       const char* start_pattern) {
  if (!text || !stop_pattern || !start_value || !start_pattern) return 0;
  const uint16_t stop = code128_width_code(stop_pattern);
  const uint16_t start = code128_width_code(start_pattern);
  if (stop == kCode128Refused || start == kCode128Refused) return 0;
  g_code128.stop_pattern = stop;
  g_code128.stop_widths = static_cast<int>(std::strlen(stop_pattern));
  g_code128.start_pattern = start;
  g_code128.start_widths = static_cast<int>(std::strlen(start_pattern));
  g_code128.start_value = code128_text_value(start_value);
  g_code128.module_width = 1;
  g_code128.bar_height = kCode128BarHeight;
  const int length = static_cast<int>(std::strlen(text));
  if (code128_encode(text, length, nullptr) < 0) return 0;
  // The caller's text gets the values (never more of them than its characters).
  const int n = g_code128.count - 1 < length ? g_code128.count - 1 : length;
  std::memcpy(text, g_code128.values, n);
  if (code128_build_bmp() < 0) return 0;
  return 1;
}

}  // namespace kv::sheet
