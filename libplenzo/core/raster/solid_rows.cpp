#include "raster/solid_rows.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "raster/edges.h"
#include "raster/fast_paths.h"
#include "raster/fill_style.h"

namespace kv::raster {

namespace {

constexpr uint32_t kPairMask = 0x00FF00FFu;
// The alpha word's upper half when all 16 cells are covered.
constexpr uint32_t kFullAlpha = 16 * 255;

// Styles whose whole pixels take their colour: the sums stand for their
// span painters.
bool plain_opaque_solid(const FillStyle* s) {
  return paints_its_colour(s) && !s->transparent && !s->clip && s->colour.red <= 255 && s->colour.green <= 255 &&
         s->colour.blue <= 255;
}

// A 24-bit pixel of the current row.
inline uint8_t* pixel(const RasterTarget* rt, int32_t x) {
  return rt->row + (static_cast<ptrdiff_t>(x) + rt->x_offset) * 3;
}

inline void put(uint8_t* p, uint32_t w0, uint32_t w1) {
  p[0] = static_cast<uint8_t>(w0);
  p[1] = static_cast<uint8_t>(w1);
  p[2] = static_cast<uint8_t>(w0 >> 16);
}

// blend_over of the colour (w0, w1) onto the pixel read as opaque.
inline void blend(uint8_t* p, uint32_t w0, uint32_t w1) {
  const uint32_t k = 256u - (w1 >> 16);
  const uint32_t d0 = uint32_t{p[0]} | uint32_t{p[2]} << 16, d1 = uint32_t{p[1]} | 255u << 16;
  put(p, ((((d0 * k) >> 8) & kPairMask) + w0) & kPairMask, ((((d1 * k) >> 8) & kPairMask) + w1) & kPairMask);
}

// One pixel from the sum of its 16 cells.
inline void paint_pixel(const RasterTarget* rt, int32_t x, uint32_t s0, uint32_t s1) {
  if ((s1 >> 16) == 0) return;
  const uint32_t w0 = (s0 >> 4) & kPairMask, w1 = (s1 >> 4) & kPairMask;
  if ((s1 >> 16) == kFullAlpha) {
    put(pixel(rt, x), w0, w1);
  } else {
    blend(pixel(rt, x), w0, w1);
  }
}

// The colour of a sum of 16 cells, ready for a run: its words, whether all
// 16 cells are covered (written) or not (blended over), and four pixels of
// it in a row.
struct RunColour {
  uint32_t w0, w1;
  bool full;
  uint8_t row16[16];
};

inline RunColour run_colour(uint32_t s0, uint32_t s1) {
  RunColour c;
  c.w0 = (s0 >> 4) & kPairMask;
  c.w1 = (s1 >> 4) & kPairMask;
  c.full = (s1 >> 16) == kFullAlpha;
  const uint32_t bgr = (c.w0 & 0xFF) | (c.w1 & 0xFF) << 8 | (c.w0 >> 16) << 16;
  for (int i = 0; i < 16; i += 3) std::memcpy(c.row16 + (i < 12 ? i : 12), &bgr, 4);
  return c;
}

// Pixels [x0, x1) in the colour.
void paint_run(const RasterTarget* rt, int32_t x0, int32_t x1, const RunColour& c) {
  uint8_t* p = pixel(rt, x0);
  const int32_t n = x1 - x0;
  if (!c.full) {
    for (int32_t i = 0; i < n; ++i, p += 3) blend(p, c.w0, c.w1);
    return;
  }
  if (rt->fast_paths && 3 * static_cast<size_t>(n) >= kPeriodFillMin &&
      fill_period_12(p, 3 * static_cast<size_t>(n), c.row16, rt->bottom_up))
    return;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, p += 12) std::memcpy(p, c.row16, 12);
  for (; i < n; ++i, p += 3) put(p, c.w0, c.w1);
}

}  // namespace

bool solid_rows_begin(RasterTarget* rt) {
  rt->solid_rows = 0;
  if (!rt->fast_paths || !rt->antialias || rt->format != kFormat24 || rt->clip.xmax <= rt->clip.xmin)
    return false;
  for (int32_t i = rt->bucket_low; i <= rt->bucket_high; ++i)
    for (const Edge* e = rt->buckets[i]; e; e = e->bucket_next)
      if ((e->fill0 && !plain_opaque_solid(e->fill0)) || (e->fill1 && !plain_opaque_solid(e->fill1))) return false;
  // One cell a pixel of the clip and one after it (where a span that ends
  // with the clip steps down), zeroed; every row clears what it used.
  // Cells start at the pixel of the clip's left edge (which lies on whole
  // pixels unless a caller clipped between them).
  const int32_t base = rt->clip.xmin & ~3;
  const int32_t cells = ((rt->clip.xmax - base) >> 2) + 1;
  if (cells > rt->solid_cell_count) {
    solid_rows_free(rt);
    const size_t words = static_cast<size_t>(cells + 63) / 64;
    rt->solid_cells = static_cast<SolidCell*>(std::calloc(static_cast<size_t>(cells), sizeof(SolidCell)));
    rt->solid_marks = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
    if (!rt->solid_cells || !rt->solid_marks) {
      solid_rows_free(rt);
      return false;
    }
    rt->solid_cell_count = cells;
  }
  rt->solid_base = base;
  rt->solid_weight = 1;
  rt->solid_low = INT32_MAX;
  rt->solid_high = -1;
  rt->solid_rows = 1;
  return true;
}

void solid_rows_free(RasterTarget* rt) {
  std::free(rt->solid_cells);
  std::free(rt->solid_marks);
  rt->solid_cells = nullptr;
  rt->solid_marks = nullptr;
  rt->solid_cell_count = 0;
  rt->solid_rows = 0;
}

namespace {

// The row's sums as paint operations, first to last: the runs of pixels
// [x0, x1) in one colour (run(x0, x1, sum words)), and the pixels of their
// own (pixel(x, sum words)). The cells and marks are cleared as read when
// `clear` is set.
template <typename Run, typename Pixel>
void sweep(RasterTarget* rt, bool clear, Run run, Pixel pixel) {
  SolidCell* cells = rt->solid_cells;
  uint64_t* marks = rt->solid_marks;
  const int32_t base = rt->solid_base >> 2;
  // One sub-pixel column's sum, as the marked pixels step it; the pixels
  // after a marked one up to the next have four times it. Packed words
  // wrap through the steps but hold the true sums wherever they are read.
  uint32_t r0 = 0, r1 = 0;
  int32_t from = 0;
  const int32_t high = rt->solid_high;
  for (int32_t w = rt->solid_low; w <= high; ++w) {
    uint64_t bits = marks[w];
    if (clear) marks[w] = 0;
    while (bits) {
      const int32_t e = w * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      if (from < e && (r1 >> 16) != 0) run(base + from, base + e, 4 * r0, 4 * r1);
      SolidCell& cell = cells[e];
      const uint32_t s0 = 4 * r0 + cell.gain0, s1 = 4 * r1 + cell.gain1;
      r0 += cell.step0;
      r1 += cell.step1;
      if (s0 == 4 * r0 && s1 == 4 * r1) {
        from = e;  // the pixel is the first of the run after it
      } else {
        if ((s1 >> 16) != 0) pixel(base + e, s0, s1);
        from = e + 1;
      }
      if (clear) cell = SolidCell{};
    }
  }
  if (clear) {
    rt->solid_low = INT32_MAX;
    rt->solid_high = -1;
  }
}

}  // namespace

void solid_rows_resolve(RasterTarget* rt, int32_t py, bool keep) {
  if (rt->solid_low > rt->solid_high) return;
  raster_select_row(rt, py);
  sweep(
      rt, !keep,
      [rt](int32_t x0, int32_t x1, uint32_t s0, uint32_t s1) { paint_run(rt, x0, x1, run_colour(s0, s1)); },
      [rt](int32_t x, uint32_t s0, uint32_t s1) { paint_pixel(rt, x, s0, s1); });
}

void solid_rows_drop(RasterTarget* rt) {
  if (rt->solid_low > rt->solid_high) return;
  sweep(rt, true, [](int32_t, int32_t, uint32_t, uint32_t) {}, [](int32_t, uint32_t, uint32_t) {});
}

void solid_rows_resolve_rows(RasterTarget* rt, int32_t py, int32_t rows) {
  if (rt->solid_low > rt->solid_high) return;
  // The rows share their operations: found once, then replayed on each.
  struct Op {
    int32_t x0, x1;
    RunColour colour;
  };
  constexpr int kMaxOps = 128;
  Op ops[kMaxOps];
  int n = 0;
  bool fits = true;
  auto add = [&](int32_t x0, int32_t x1, uint32_t s0, uint32_t s1) {
    if (n < kMaxOps) {
      ops[n++] = {x0, x1, run_colour(s0, s1)};
    } else {
      fits = false;
    }
  };
  sweep(rt, false, add, [&](int32_t x, uint32_t s0, uint32_t s1) { add(x, x + 1, s0, s1); });
  if (!fits) {
    for (int32_t r = 0; r < rows; ++r) solid_rows_resolve(rt, py + r, r + 1 < rows);
    return;
  }
  for (int32_t r = 0; r < rows; ++r) {
    raster_select_row(rt, py + r);
    for (int i = 0; i < n; ++i) paint_run(rt, ops[i].x0, ops[i].x1, ops[i].colour);
  }
  solid_rows_drop(rt);
}

}  // namespace kv::raster
