// Test pictures: a 24-bit BMP with a few coloured pixels, and the mask the
// window tests use.
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "libplenzo/host/host.h"

namespace plenzo::test {

// A 24-bit BMP of `w` x `h` pixels, all white but the given ones.
inline void write_mask(const std::string& path, int w, int h, bool top_down,
                const std::vector<std::pair<kv::host::Point, uint32_t>>& pixels) {
  const int stride = kv::host::back_buffer_stride(w);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0xFF);
  for (auto [p, rgb] : pixels) {
    const int row = top_down ? p.y : h - 1 - p.y;
    uint8_t* px = &bits[static_cast<size_t>(row) * stride + p.x * 3];
    px[0] = rgb & 0xFF;
    px[1] = (rgb >> 8) & 0xFF;
    px[2] = (rgb >> 16) & 0xFF;
  }
  std::vector<uint8_t> file(54 + bits.size(), 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<uint32_t>(54 + bits.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(top_down ? -h : h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  std::copy(bits.begin(), bits.end(), file.begin() + 54);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
}

// Pure red at the first four (the top corners) and at four pixels outside
// them, and a red that is not pure inside a corner.
inline const std::vector<std::pair<kv::host::Point, uint32_t>> kMaskPixels = {
    {{0, 0}, 0xFF0000}, {{3, 3}, 0xFF0000},   {{818, 0}, 0xFF0000}, {{821, 3}, 0xFF0000},
    {{4, 0}, 0xFF0000}, {{0, 4}, 0xFF0000},   {{817, 1}, 0xFF0000}, {{1, 1}, 0xFE0000},
};
// What the window loses, in the order the mask is read (rows, then columns).
inline const std::vector<kv::host::Point> kMaskCut = {{0, 0}, {818, 0}, {3, 3}, {821, 3}};

}  // namespace plenzo::test
