// Median-cut palette: a 32 x 64 x 32 histogram of the picture, boxes split
// by population and then by volume, each palette entry the count-weighted
// mean of its box's cell centres.
#include <cstring>
#include <vector>

#include "image_convert.h"

namespace kv::proto {
namespace {

constexpr int kCells0 = 32, kCells1 = 64, kCells2 = 32;
// Cell widths along the three byte axes, and the cell centre offsets.
constexpr int kScale0 = 8, kScale1 = 4, kScale2 = 8;

struct Histogram {
  std::vector<uint32_t> counts = std::vector<uint32_t>(kCells0 * kCells1 * kCells2);
  uint32_t& at(int c0, int c1, int c2) { return counts[(c0 * kCells1 + c1) * kCells2 + c2]; }
};

struct ColorBox {
  int min0, max0, min1, max1, min2, max2;
  int64_t volume;
  int64_t population;  // cells with a non-zero count
};

bool plane_has_count(Histogram& h, const ColorBox& b, int axis, int v) {
  for (int c0 = axis == 0 ? v : b.min0; c0 <= (axis == 0 ? v : b.max0); ++c0)
    for (int c1 = axis == 1 ? v : b.min1; c1 <= (axis == 1 ? v : b.max1); ++c1)
      for (int c2 = axis == 2 ? v : b.min2; c2 <= (axis == 2 ? v : b.max2); ++c2)
        if (h.at(c0, c1, c2) != 0) return true;
  return false;
}

// Moves every bound in to the nearest plane holding a counted cell, then
// recomputes volume and population.
void shrink_box(Histogram& h, ColorBox& b) {
  int* mins[3] = {&b.min0, &b.min1, &b.min2};
  int* maxs[3] = {&b.max0, &b.max1, &b.max2};
  for (int axis = 0; axis < 3; ++axis) {
    while (*mins[axis] < *maxs[axis] && !plane_has_count(h, b, axis, *mins[axis])) ++*mins[axis];
    while (*maxs[axis] > *mins[axis] && !plane_has_count(h, b, axis, *maxs[axis])) --*maxs[axis];
  }
  const int64_t d0 = int64_t{kScale0} * (b.max0 - b.min0);
  const int64_t d1 = int64_t{kScale1} * (b.max1 - b.min1);
  const int64_t d2 = int64_t{kScale2} * (b.max2 - b.min2);
  b.volume = d0 * d0 + d1 * d1 + d2 * d2;
  b.population = 0;
  for (int c0 = b.min0; c0 <= b.max0; ++c0)
    for (int c1 = b.min1; c1 <= b.max1; ++c1)
      for (int c2 = b.min2; c2 <= b.max2; ++c2)
        if (h.at(c0, c1, c2) != 0) ++b.population;
}

// First box of the largest population among boxes of non-zero volume.
int biggest_population(const std::vector<ColorBox>& boxes) {
  int best = -1;
  int64_t most = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].volume > 0 && boxes[i].population > most) {
      most = boxes[i].population;
      best = static_cast<int>(i);
    }
  return best;
}

// First box of the largest (non-zero) volume.
int biggest_volume(const std::vector<ColorBox>& boxes) {
  int best = -1;
  int64_t most = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].volume > most) {
      most = boxes[i].volume;
      best = static_cast<int>(i);
    }
  return best;
}

void split_box(Histogram& h, std::vector<ColorBox>& boxes, int index) {
  ColorBox& b = boxes[static_cast<size_t>(index)];
  const int len0 = kScale0 * (b.max0 - b.min0);
  const int len1 = kScale1 * (b.max1 - b.min1);
  const int len2 = kScale2 * (b.max2 - b.min2);
  ColorBox upper = b;
  if (len2 > len0 && len2 > len1) {
    b.max2 = (b.min2 + b.max2) / 2;
    upper.min2 = b.max2 + 1;
  } else if (len1 >= len0) {
    b.max1 = (b.min1 + b.max1) / 2;
    upper.min1 = b.max1 + 1;
  } else {
    b.max0 = (b.min0 + b.max0) / 2;
    upper.min0 = b.max0 + 1;
  }
  shrink_box(h, b);
  shrink_box(h, upper);
  boxes.push_back(upper);  // after the last use of b
}

void box_colour(Histogram& h, const ColorBox& b, uint8_t* entry) {
  uint64_t total = 0, sum0 = 0, sum1 = 0, sum2 = 0;
  for (int c0 = b.min0; c0 <= b.max0; ++c0)
    for (int c1 = b.min1; c1 <= b.max1; ++c1)
      for (int c2 = b.min2; c2 <= b.max2; ++c2) {
        const uint64_t n = h.at(c0, c1, c2);
        if (n == 0) continue;
        total += n;
        sum0 += n * static_cast<uint64_t>(kScale0 * c0 + kScale0 / 2);
        sum1 += n * static_cast<uint64_t>(kScale1 * c1 + kScale1 / 2);
        sum2 += n * static_cast<uint64_t>(kScale2 * c2 + kScale2 / 2);
      }
  if (total == 0) {
    entry[0] = entry[1] = entry[2] = 0;
    return;
  }
  entry[0] = static_cast<uint8_t>((sum0 + total / 2) / total);
  entry[1] = static_cast<uint8_t>((sum1 + total / 2) / total);
  entry[2] = static_cast<uint8_t>((sum2 + total / 2) / total);
}

}  // namespace

int init_mid_cut(const BmpBuffer& src, uint8_t* palette) {
  Histogram h;
  const size_t stride = stride24(src.width);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* p = src.data + stride * static_cast<size_t>(y);
    for (int32_t x = 0; x < src.width; ++x, p += 3) ++h.at(p[0] >> 3, p[1] >> 2, p[2] >> 3);
  }

  std::vector<ColorBox> boxes;
  boxes.reserve(256);
  boxes.push_back(ColorBox{0, kCells0 - 1, 0, kCells1 - 1, 0, kCells2 - 1, 0, 0});
  shrink_box(h, boxes[0]);
  while (boxes.size() < 256) {
    const int chosen =
        boxes.size() * 2 <= 256 ? biggest_population(boxes) : biggest_volume(boxes);
    if (chosen < 0) break;
    split_box(h, boxes, chosen);
  }

  // Entries the boxes do not fill are cleared rather than left stale.
  std::memset(palette, 0, kBmpPaletteSize);
  for (size_t j = 0; j < boxes.size(); ++j) box_colour(h, boxes[j], palette + 4 * j);
  return static_cast<int>(boxes.size());
}

}  // namespace kv::proto
