// Rescaling in 16.16 fixed point: column and row maps, averaging when a
// direction shrinks, repeating source pixels when it grows.
#include <algorithm>
#include <vector>

#include "image_convert.h"

namespace kv::proto {
namespace {

bool source_fits(const BmpBuffer& src) {
  return src.width > 0 && src.height > 0 && src.width <= kMaxSourceSide &&
         src.height <= kMaxSourceSide;
}

bool target_fits(const BmpBuffer& dst) {
  return dst.width >= 1 && dst.width <= kMaxZoomWidth && dst.height >= 1 &&
         dst.height <= kMaxZoomHeight;
}

// map[i] = (i * step + 0x8000) >> 16 for i = 0..n, step = source * 65536 / n.
std::vector<uint32_t> make_map(int32_t source, int32_t n) {
  const uint64_t step = (static_cast<uint64_t>(source) << 16) / static_cast<uint64_t>(n);
  std::vector<uint32_t> map(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i)
    map[static_cast<size_t>(i)] = static_cast<uint32_t>((static_cast<uint64_t>(i) * step + 0x8000) >> 16);
  return map;
}

// When a direction grows, each output takes the source at the running
// position, which moves by the map's steps with every entry clamped to the
// last source pixel; so output i reads source clamp(map[i]).
void clamp_map(std::vector<uint32_t>& map, int32_t source) {
  const uint32_t last = static_cast<uint32_t>(source - 1);
  for (uint32_t& v : map) v = std::min(v, last);
}

}  // namespace

int zoom_bmp24(const BmpBuffer& src, BmpBuffer& dst, int mode) {
  dst.data = nullptr;
  if (!source_fits(src) || src.width > kMaxWidth24 || !target_fits(dst)) return kImageUnsupported;
  const int32_t w = dst.width, h = dst.height;
  std::vector<uint32_t> xmap = make_map(src.width, w);
  std::vector<uint32_t> ymap = make_map(src.height, h);
  const bool shrink_x = w < src.width, shrink_y = h < src.height;
  if (!shrink_x) clamp_map(xmap, src.width);
  if (!shrink_y) clamp_map(ymap, src.height);

  const size_t src_stride = stride24(src.width);
  dst.stride = stride24(w);
  dst.length = dst.size = dst.stride * static_cast<uint32_t>(h);
  if (mode != kZoomResample) return kImageOk;
  dst.data = new uint8_t[dst.size]();

  std::vector<uint64_t> sums(static_cast<size_t>(w) * 3);
  std::vector<uint32_t> counts(static_cast<size_t>(w));
  auto add_row = [&](uint32_t r) {
    const uint8_t* row = src.data + src_stride * r;
    for (int32_t x = 0; x < w; ++x) {
      uint64_t* s = &sums[static_cast<size_t>(x) * 3];
      if (shrink_x) {
        for (uint32_t i = xmap[x]; i < xmap[x + 1]; ++i) {
          s[0] += row[3 * i];
          s[1] += row[3 * i + 1];
          s[2] += row[3 * i + 2];
        }
        counts[x] += xmap[x + 1] - xmap[x];
      } else {
        const uint8_t* p = row + 3 * static_cast<size_t>(xmap[x]);
        s[0] += p[0];
        s[1] += p[1];
        s[2] += p[2];
        counts[x] += 1;
      }
    }
  };

  for (int32_t y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    if (shrink_y) {
      for (uint32_t r = ymap[y]; r < ymap[y + 1]; ++r) add_row(r);
    } else {
      add_row(ymap[y]);
    }
    uint8_t* out = dst.data + static_cast<size_t>(dst.stride) * y;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = counts[x];
      if (c == 0) continue;  // already zero
      for (int k = 0; k < 3; ++k)
        out[3 * x + k] = static_cast<uint8_t>(sums[static_cast<size_t>(x) * 3 + k] / c);
    }
  }

  const std::string dir = DebugBitmapDir();
  if (!dir.empty())
    WriteBmp24((dir + "/small_24.bmp").c_str(), dst.length, dst.data, dst.width, dst.height);
  return kImageOk;
}

int ZoomBmp8(const BmpBuffer& src, BmpBuffer& dst) {
  if (!source_fits(src) || !target_fits(dst)) return kImageUnsupported;
  const int32_t w = dst.width, h = dst.height;
  std::vector<uint32_t> xmap = make_map(src.width, w);
  std::vector<uint32_t> ymap = make_map(src.height, h);
  // Sampling only: the running positions land on the clamped map entries.
  clamp_map(xmap, src.width);
  clamp_map(ymap, src.height);

  const size_t src_stride = stride8(src.width);
  dst.stride = stride8(w);
  dst.length = dst.stride * static_cast<uint32_t>(h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = src.data + src_stride * ymap[y];
    uint8_t* out = dst.data + static_cast<size_t>(dst.stride) * y;
    for (int32_t x = 0; x < w; ++x) out[x] = row[xmap[x]];
    std::fill(out + w, out + dst.stride, 0);
  }
  return kImageOk;
}

}  // namespace kv::proto
