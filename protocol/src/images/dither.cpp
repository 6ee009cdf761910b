// Error-diffusion dithering of a 24-bit picture onto a 256-entry palette,
// with a lazily filled inverse colour map over the histogram's cells.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image_convert.h"

namespace kv::proto {
namespace {

// Maps (b0 >> 3, b1 >> 2, b2 >> 3) cells to palette index + 1 (0: unknown).
class InverseMap {
 public:
  // The cache has 32 x 64 x 32 = 65536 cells, all starting at 0 (unknown); the palette is only
  // pointed to, so it must outlive the map.
  InverseMap(const uint8_t* palette, int colours)
      : palette_(palette), colours_(colours), cache_(65536, 0) {}

  uint8_t lookup(uint8_t b0, uint8_t b1, uint8_t b2) {
    const size_t cell = index(b0 >> 3, b1 >> 2, b2 >> 3);
    // The first miss in a block fills all 128 cells of that block, so later colours in the block
    // are plain reads.
    if (cache_[cell] == 0) fill_block(b0, b1, b2);
    return static_cast<uint8_t>(cache_[cell] - 1);
  }

 private:
  // Cell (1, 2, 3) lands at (64 + 2) * 32 + 3 = 2115.
  static size_t index(int c0, int c1, int c2) {
    return (static_cast<size_t>(c0) * 64 + static_cast<size_t>(c1)) * 32 + static_cast<size_t>(c2);
  }

  // Squared distances (axis weights 2, 3, 1) from a colour to the nearest and
  // farthest points of the interval [lo, hi] on each axis.
  static void axis_range(int v, int lo, int hi, int weight, int64_t& near, int64_t& far) {
    int64_t dn = 0;
    if (v < lo) dn = lo - v;
    else if (v > hi) dn = v - hi;
    const int64_t df = std::max(std::abs(v - lo), std::abs(v - hi));
    near += (dn * weight) * (dn * weight);
    far += (df * weight) * (df * weight);
  }

  // Fills the 4 x 8 x 4 block of cells that holds the colour.
  void fill_block(uint8_t b0, uint8_t b1, uint8_t b2) {
    // These are the centres of the block's first and last cells; for b0 = 100, b0 >> 5 = 3 gives
    // base 96, min0 = 100 and max0 = 124, the centres of four 8-wide cells.
    const int min0 = ((b0 >> 5) << 5) + 4, min1 = ((b1 >> 5) << 5) + 2,
              min2 = ((b2 >> 5) << 5) + 4;
    const int max0 = min0 + 24, max1 = min1 + 28, max2 = min2 + 24;

    // Sized for 256 entries, which the clamp of colours in dither keeps to.
    int64_t near[256], far[256];
    int64_t least_far = INT64_MAX;
    for (int i = 0; i < colours_; ++i) {
      const uint8_t* e = palette_ + 4 * i;
      near[i] = far[i] = 0;
      axis_range(e[0], min0, max0, 2, near[i], far[i]);
      axis_range(e[1], min1, max1, 3, near[i], far[i]);
      axis_range(e[2], min2, max2, 1, near[i], far[i]);
      least_far = std::min(least_far, far[i]);
    }
    int candidates[256];
    int n = 0;
    // Entries whose nearest point to the block lies farther than the smallest farthest distance of
    // any entry are left out of the per-cell search.
    for (int i = 0; i < colours_; ++i)
      if (near[i] <= least_far) candidates[n++] = i;

    // This is the block's first cell on each axis; it equals (b0 >> 5) * 4, (b1 >> 5) * 8 and (b2
    // >> 5) * 4.
    const int c0base = b0 >> 3 & ~3, c1base = b1 >> 2 & ~7, c2base = b2 >> 3 & ~3;
    for (int i0 = 0; i0 < 4; ++i0)
      for (int i1 = 0; i1 < 8; ++i1)
        for (int i2 = 0; i2 < 4; ++i2) {
          const int x0 = min0 + 8 * i0, x1 = min1 + 4 * i1, x2 = min2 + 8 * i2;
          int32_t best_dist = 0x7FFFFFFF;
          int best = 0;
          for (int k = 0; k < n; ++k) {
            const uint8_t* e = palette_ + 4 * candidates[k];
            const int32_t d0 = x0 - e[0], d1 = x1 - e[1], d2 = x2 - e[2];
            // The per-cell choice uses plain squared distance among the candidates; on a tie, the
            // earlier candidate is kept.
            const int32_t dist = d0 * d0 + d1 * d1 + d2 * d2;
            if (dist < best_dist) {
              best_dist = dist;
              best = candidates[k];
            }
          }
          // Stored as index + 1 so that 0 keeps meaning unknown.
          cache_[index(c0base + i0, c1base + i1, c2base + i2)] = static_cast<uint16_t>(best + 1);
        }
  }

  const uint8_t* palette_;
  int colours_;  // entries 0 .. colours_ - 1 take part in the search
  std::vector<uint16_t> cache_;
};

uint8_t saturate(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

int dither(BmpBuffer& src, BmpBuffer& dst, const uint8_t* palette, int colours, int mode) {
  const size_t src_stride = stride24(src.width);
  const uint32_t dst_stride = stride8(src.width);
  // Computed in 64 bits so that a large stride times height cannot wrap before it is compared with
  // dst.size.
  const uint64_t need = static_cast<uint64_t>(dst_stride) * static_cast<uint64_t>(src.height);
  if (need > dst.size) return kImageTooLarge;
  dst.stride = dst_stride;
  dst.length = static_cast<uint32_t>(need);
  dst.width = src.width;
  dst.height = src.height;
  // For other modes, only the destination's geometry is set, and no pixels are written here.
  if (mode != kDitherDiffuse) return kImageOk;

  // Clamped to 1..256, so the map's 256-entry arrays are never overrun and at least one entry
  // takes part.
  InverseMap map(palette, std::clamp(colours, 1, 256));
  const int32_t w = src.width;
  for (int32_t y = 0; y < src.height; ++y) {
    uint8_t* row = src.data + src_stride * static_cast<size_t>(y);
    // The last row diffuses "downwards" into itself.
    uint8_t* below = y + 1 < src.height ? row + src_stride : row;
    uint8_t* out = dst.data + static_cast<size_t>(dst_stride) * static_cast<size_t>(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      const uint8_t idx = map.lookup(p[0], p[1], p[2]);
      out[x] = idx;
      const uint8_t* e = palette + 4 * idx;
      for (int k = 0; k < 3; ++k) {
        // Each channel's error is spread into src itself: a half to the next pixel in the row, and
        // a quarter each to the pixel below and the one below-left; an error of 10 adds 5, 2 and
        // 2.
        const int err = p[k] - e[k];
        uint8_t* b = below + 3 * static_cast<size_t>(x) + k;
        *b = saturate(*b + (err >> 2));
        if (x > 0) b[-3] = saturate(b[-3] + (err >> 2));
        if (x + 1 < w) p[3 + k] = saturate(p[3 + k] + (err >> 1));
      }
    }
    // The padding bytes at the end of each destination row are zeroed.
    std::fill(out + w, out + dst_stride, 0);
  }
  return kImageOk;
}

}  // namespace kv::proto
