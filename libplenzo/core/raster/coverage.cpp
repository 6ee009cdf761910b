/*
 * Anti-aliases one pixel row from quarter-pixel coverage runs. For each of up to four
 * sub-scan-lines, record_span finds or splits the runs covering [start, end) and record_layers
 * stores the visible styles, front to back, as that run's next row. resolve_coverage_row then
 * walks the runs in order. Each partly covered edge pixel is summed into a PixelAcc with its
 * quarter-pixel weight, and interior pixels are painted as spans. rt->run_cursor is shared state:
 * record_span only moves forward from it, so the spans of one sub-scan-line must be recorded left
 * to right. All runs come from rt->run_pool, and when it is empty the span is dropped.
 */
#include "raster/coverage.h"

#include <cstddef>
#include <cstring>

#include "raster/block_pool.h"
#include "raster/fill_style.h"
#include "raster/pixel_formats.h"
#include "raster/scan.h"

namespace kv::raster {

namespace {

// Keeps the low byte of each 16-bit lane after a summed word has been shifted down.
constexpr uint32_t kPairMask = 0x00FF00FFu;
// No real pixel has this x, so the first acc_add flushes an empty sum, which paints nothing.
constexpr int32_t kNoPixel = -32000;

// The 16-weight accumulator of partly covered pixels of one row.
struct PixelAcc {
  RasterTarget* rt;
  int32_t x = kNoPixel;
  uint32_t s0 = 0, s1 = 0;
};

// The weights total at most 16 (4 sub-scan-lines × 4 quarters), so >> 4 divides by 16. The largest
// lane sum is 16 × 255 = 4080, which stays inside a 16-bit lane. Nothing is blended while s1's
// upper lane is zero.
void acc_flush(PixelAcc* a) {
  if ((a->s1 >> 16) != 0) {
    Rgbi c;
    rgbi_set_words(&c, (a->s0 >> 4) & kPairMask, (a->s1 >> 4) & kPairMask);
    blend_pixel(a->rt, a->x, c);
  }
  a->s0 = a->s1 = 0;
}

// Adjacent runs can share a pixel; their weights accumulate while x repeats and are flushed when x
// changes. For example, a pixel covered by three quarters on two sub-scan-lines adds 3 × (2c),
// giving 6/16 of c.
void acc_add(PixelAcc* a, int32_t x, uint32_t w0, uint32_t w1, uint32_t weight) {
  if (x != a->x) {
    acc_flush(a);
    a->x = x;
  }
  a->s0 += weight * w0;
  a->s1 += weight * w1;
}

// One sub-scan-line's stack composed from its bottom layer up.
Rgbi composite(const CoverageRun* run, int r, int32_t x, int32_t py) {
  // styles[r][0] is the front style, so compositing starts at the back layer n-1 and blends each
  // nearer layer over it.
  const int n = run->layers[r];
  FillStyle* const* st = run->styles[r];
  Rgbi c = style_point(st[n - 1], x, py);
  for (int k = n - 2; k >= 0; --k) blend_over(style_point(st[k], x, py), &c);
  return c;
}

void paint_whole_pixels(RasterTarget* rt, const CoverageRun* run, int32_t px0, int32_t px1, int32_t py) {
  // The same styles on all four sub-scan-lines mean the pixels are fully covered with one stack,
  // so sampling can be skipped.
  if (run->uniform && run->count == 4) {
    if (!run->translucent) {
      FillStyle* top = run->styles[0][0];
      top->span(top, px0, px1);
    } else {
      compose_layers(rt, px0, px1, run->styles[0], run->layers[0]);
    }
    return;
  }
  // Only full coverage by an opaque stack may overwrite the destination; otherwise the span is
  // blended.
  const bool full = run->count == 4 && !run->translucent;
  SpanBuffer buf_room;
  Rgbi* buf = buf_room.get();
  for (int32_t x = px0; x < px1; x += kSpanPixels) {
    const int32_t e = px1 - x > kSpanPixels ? x + kSpanPixels : px1;
    uint32_t w0, w1;
    // Solid styles do not vary with x, so one sample fills the whole chunk.
    if (run->kinds == kKindSolid) {
      sample_run_pixel(run, x, py, &w0, &w1);
      Rgbi c;
      // The sum over the recorded sub-scan-lines is shifted right by 2, a division by 4. A pixel
      // covered on only two sub-scan-lines therefore gets half its colour.
      rgbi_set_words(&c, (w0 >> 2) & kPairMask, (w1 >> 2) & kPairMask);
      for (int32_t i = 0; i < e - x; ++i) buf[i] = c;
    } else {
      for (int32_t i = 0; i < e - x; ++i) {
        sample_run_pixel(run, x + i, py, &w0, &w1);
        rgbi_set_words(&buf[i], (w0 >> 2) & kPairMask, (w1 >> 2) & kPairMask);
      }
    }
    if (full) {
      rt->write_span(rt, x, e, buf);
    } else {
      blend_span(rt, x, e, buf);
    }
  }
}

}  // namespace

CoverageRun* init_coverage_run(RasterTarget* rt) {
  auto* run = static_cast<CoverageRun*>(rt->run_pool ? block_pool_alloc(rt->run_pool) : nullptr);
  if (!run) return nullptr;
  run->x0 = rt->clip.xmin;
  run->x1 = rt->clip.xmax;
  run->next = nullptr;
  run->count = 0;
  run->kinds = 0;
  run->uniform = 1;
  run->translucent = 0;
  std::memset(run->layers, 0, sizeof run->layers);
  return run;
}

CoverageRun* split_run(RasterTarget* rt, CoverageRun* run, int32_t x) {
  auto* copy = static_cast<CoverageRun*>(rt->run_pool ? block_pool_alloc(rt->run_pool) : nullptr);
  if (!copy) return nullptr;
  // The rows not yet recorded are never read.
  std::memcpy(static_cast<void*>(copy), run, offsetof(CoverageRun, styles) + sizeof run->styles[0] * run->count);
  copy->x0 = x;
  run->x1 = x;
  copy->next = run->next;
  run->next = copy;
  return copy;
}

void record_layers(RasterTarget* rt, CoverageRun* run) {
  const int r = run->count;
  // A run holds at most four rows; extra sub-scan-lines are ignored.
  if (r >= 4) return;
  int n = 0;
  for (FillStyle* s = rt->styles; s; s = s->active_next) {
    if (!style_visible(s)) continue;
    // Styles past kRunLayers overwrite the last slot, and the walk stops at the first opaque
    // style.
    const int slot = n < kRunLayers ? n : kRunLayers - 1;
    run->styles[r][slot] = s;
    if (r > 0 && (slot >= run->layers[0] || run->styles[0][slot] != s)) run->uniform = 0;
    run->kinds |= s->kind;
    ++n;
    if (!s->transparent) break;
    run->translucent = 1;
  }
  // A sub-scan-line with no visible style is not recorded, so it adds no colour.
  if (n == 0) return;
  run->layers[r] = static_cast<uint8_t>(n < kRunLayers ? n : kRunLayers);
  if (r > 0 && run->layers[r] != run->layers[0]) run->uniform = 0;
  run->count = static_cast<uint8_t>(r + 1);
}

// For example, spans [6, 13) over one run [0, 40) split it into [0, 6), [6, 13) and [13, 40). Only
// [6, 13) is recorded, and the cursor moves to [13, 40).
void record_span(RasterTarget* rt, int32_t start, int32_t end) {
  if (start >= end) return;
  CoverageRun* run = rt->run_cursor;
  while (run && run->x1 <= start) run = run->next;
  if (run && run->x0 < start) {
    CoverageRun* right = split_run(rt, run, start);
    // A run that cannot be split is not recorded.
    run = right ? right : run->next;
  }
  while (run && run->x0 < end) {
    if (end < run->x1) {
      CoverageRun* right = split_run(rt, run, end);
      // Without the split, recording would also cover [end, x1), so the run is left untouched.
      if (right) record_layers(rt, run);
      rt->run_cursor = right ? right : run;
      return;
    }
    record_layers(rt, run);
    run = run->next;
  }
  rt->run_cursor = run;
}

void sample_run_pixel(const CoverageRun* run, int32_t x, int32_t py, uint32_t* w0, uint32_t* w1) {
  if (run->uniform) {
    // The composite is computed once and multiplied by count; this equals summing count identical
    // rows.
    const Rgbi c = composite(run, run->count - 1, x, py);
    *w0 = rgbi_word0(c) * run->count;
    *w1 = rgbi_word1(c) * run->count;
    return;
  }
  uint32_t s0 = 0, s1 = 0;
  for (int r = 0; r < run->count; ++r) {
    const Rgbi c = composite(run, r, x, py);
    s0 += rgbi_word0(c);
    s1 += rgbi_word1(c);
  }
  *w0 = s0;
  *w1 = s1;
}

void resolve_coverage_row(RasterTarget* rt, int32_t py, bool keep_runs) {
  raster_select_row(rt, py);
  PixelAcc acc{rt};
  CoverageRun* run = rt->runs;
  if (!keep_runs) rt->runs = rt->run_cursor = nullptr;
  while (run) {
    CoverageRun* next = run->next;
    if (run->count > 0) {
      // Quarter units become a pixel index and a fraction. For example, x0 6 and x1 13 give pixel
      // 1 with weight 2, whole pixel 2, and pixel 3 with weight 1. A run [5, 7) inside pixel 1
      // gets weight 2.
      int32_t px0 = run->x0 >> 2;
      const int32_t f0 = run->x0 & 3, px1 = run->x1 >> 2, f1 = run->x1 & 3;
      uint32_t w0, w1;
      if (px0 == px1) {
        sample_run_pixel(run, px0, py, &w0, &w1);
        acc_add(&acc, px0, w0, w1, static_cast<uint32_t>(f1 - f0));
      } else {
        if (f0 != 0) {
          sample_run_pixel(run, px0, py, &w0, &w1);
          acc_add(&acc, px0, w0, w1, static_cast<uint32_t>(4 - f0));
          ++px0;
        }
        if (px0 < px1) paint_whole_pixels(rt, run, px0, px1, py);
        if (f1 != 0) {
          sample_run_pixel(run, px1, py, &w0, &w1);
          acc_add(&acc, px1, w0, w1, static_cast<uint32_t>(f1));
        }
      }
    }
    // Without keep_runs, each run goes back to the pool and the row's list is emptied for the next
    // row.
    if (!keep_runs) block_pool_free(rt->run_pool, run);
    run = next;
  }
  // The last partly covered pixel is still pending in the accumulator.
  acc_flush(&acc);
}

void blend_span(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  SpanBuffer dst_room;
  Rgbi* dst = dst_room.get();
  rt->read_span(rt, x0, x1, dst);
  blend_colours_over(buf, dst, x1 - x0);
  rt->write_span(rt, x0, x1, dst);
}

void blend_pixel(RasterTarget* rt, int32_t x, const Rgbi& c) {
  // An opaque colour replaces the destination, so the read is skipped.
  if (c.alpha == 255) {
    rt->write_span(rt, x, x + 1, &c);
    return;
  }
  Rgbi d;
  rt->read_span(rt, x, x + 1, &d);
  blend_over(c, &d);
  rt->write_span(rt, x, x + 1, &d);
}

}  // namespace kv::raster
