// Code 128 as a 1-bit BMP file: 100 identical rows, bars black, spaces white.
#include <cstdio>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/replace_file.h"
#include "sheets/code128.h"

namespace kv::sheet {
namespace {

using kv::little_endian::put16;

int width_at(const Code128State& state, int index) {
  // Each byte holds four element widths, two bits each, first element in the top bits, each stored
  // as width minus 1. The byte 0x6C gives widths 2, 3, 4, 1.
  return ((state.symbol[index / 4] >> (6 - 2 * (index % 4))) & 3) + 1;
}

}  // namespace

int code128_build_bmp(Code128State& state) {
  // Resetting the size first means a failed build leaves no image for code128_bmp_bytes to return.
  state.image_size = 0;
  if (state.elements == 0) return -1;
  long width = 0;
  for (int i = 0; i < state.elements; ++i) width += width_at(state, i) * state.module_width;
  // Pixels are rounded up to bytes, then to a multiple of 4 bytes: 100 pixels make 13 bytes,
  // padded to 16.
  const long row = ((width + 7) / 8 + 3) / 4 * 4;
  const long image = row * state.bar_height;
  const long file = 62 + image;
  // The header keeps sizes in 16 bits; the buffer holds 1024000 bytes.
  if (width > 0xFFFF || file > 0xFFFF || file > kCode128ImageBytes) return -1;
  // The image buffer is allocated on the first build and reused by later ones.
  if (!state.image) state.image = std::make_unique<uint8_t[]>(kCode128ImageBytes);
  uint8_t* b = state.image.get();
  // Zeroing makes every bar pixel 0, which is black in this palette, so only the spaces need bits
  // set.
  std::memset(b, 0, file);
  b[0] = 'B';
  b[1] = 'M';
  put16(b + 2, static_cast<int>(file));
  b[10] = 62;
  b[14] = 40;
  put16(b + 18, static_cast<int>(width));
  put16(b + 22, state.bar_height);
  b[26] = 1;  // planes
  b[28] = 1;  // bits per pixel
  put16(b + 34, static_cast<int>(image));
  std::memset(b + 58, 0xFF, 3);  // entry 0 black, entry 1 white
  uint8_t* first = b + 62;
  long x = 0;
  for (int i = 0; i < state.elements; ++i) {
    const long w = width_at(state, i) * state.module_width;
    if (i % 2 == 1)  // spaces are white (1); bars stay 0
      for (long k = x; k < x + w; ++k) first[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
    x += w;
  }
  // Every row is the same, so only the first is drawn and the rest are copies; the row order in
  // the file therefore does not matter.
  for (int r = 1; r < state.bar_height; ++r) std::memcpy(first + r * row, first, row);
  state.image_size = static_cast<int>(file);
  return state.image_size;
}

const uint8_t* code128_bmp_bytes(const Code128State& state) {
  return state.image_size ? state.image.get() : nullptr;
}

int code128_write_bmp_file(Code128State& state, const char* path) {
  if (!path || code128_build_bmp(state) < 0) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(state.image.get()), static_cast<size_t>(state.image_size));
  return kv::replace_file::replace(path, bytes) ? 0 : -1;
}

int code128_encode_bmp(Code128State& state, char* text, const char* stop_pattern, const char* start_value,
                       const char* start_pattern) {
  if (!text || !stop_pattern || !start_value || !start_pattern) return 0;
  const uint16_t stop = code128_width_code(stop_pattern);
  const uint16_t start = code128_width_code(start_pattern);
  // If either pattern is refused, the call fails before the state is changed.
  if (stop == kCode128Refused || start == kCode128Refused) return 0;
  state.stop_pattern = stop;
  state.stop_widths = static_cast<int>(std::strlen(stop_pattern));
  state.start_pattern = start;
  state.start_widths = static_cast<int>(std::strlen(start_pattern));
  state.start_value = code128_text_value(start_value);
  state.module_width = 1;
  state.bar_height = kCode128BarHeight;
  const int length = static_cast<int>(std::strlen(text));
  if (code128_encode(state, text, length, nullptr) < 0) return 0;
  // The caller's text gets the values (never more of them than its characters).
  const int n = state.count - 1 < length ? state.count - 1 : length;
  std::memcpy(text, state.values, n);
  if (code128_build_bmp(state) < 0) return 0;
  // 1 means the image is built in state; every failure returns 0.
  return 1;
}

}  // namespace kv::sheet
