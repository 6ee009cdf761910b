// Anti-aliasing of a paint whose styles are all opaque solid colours on a
// 24-bit destination (fills and outlines of shapes). There the coverage runs
// (coverage.h) come down to a 4 x 4 box filter: a pixel receives the sum of
// the colours on top in its 16 sub-pixel cells, divided by 16, written when
// all 16 are covered and blended over the destination otherwise (a uniform
// run's span painter writes the same colour). So each span a sub-scan-line
// records goes straight into per-pixel sums, as a step up where it starts
// and a step down where it ends; the row is then resolved in one sweep over
// the pixels holding steps, the pixels between two of them sharing one
// colour. The same bytes as the runs; a fast path, off when the others are
// (fast_paths.h).
#pragma once
#include <cstdint>

#include "raster/fill_style.h"
#include "raster/raster_target.h"

namespace kv::raster {

// One pixel's steps, as Rgbi words (blue | red << 16, green | alpha << 16)
// that wrap: how much one sub-pixel column's sum changes from before the
// pixel to after it, and how much the pixel's own four columns gain over
// four times the sum before it.
struct SolidCell {
  uint32_t step0, step1, gain0, gain1;
};

// Called with the edges bucketed, before the scan: whether the paint takes
// this path (every style an edge names opaque, unclipped and solid with a
// solid span painter, paints_its_colour; anti-aliasing on; 24-bit
// destination; fast paths on; room for the row's sums). Sets
// rt->solid_rows.
bool solid_rows_begin(RasterTarget* rt);
// Frees the sums.
void solid_rows_free(RasterTarget* rt);

// Paints pixel row py from the sums; with keep they stay for the next row
// (whose sub-scan-lines repeat), else they are cleared.
void solid_rows_resolve(RasterTarget* rt, int32_t py, bool keep = false);
// Paints the `rows` pixel rows from py, whose sub-scan-lines all repeat,
// from the same sums, and clears them.
void solid_rows_resolve_rows(RasterTarget* rt, int32_t py, int32_t rows);
// Clears the sums of a row the scan left unfinished (a clip ending between
// pixel rows), which paints nothing, as its coverage runs would not.
void solid_rows_drop(RasterTarget* rt);

// Adds [start, end) of the current sub-scan-line under the top style (the
// head of the active styles), rt->solid_weight times.
[[gnu::always_inline]] inline void solid_rows_record(RasterTarget* rt, int32_t start, int32_t end) {
  if (start < rt->clip.xmin) start = rt->clip.xmin;
  if (end > rt->clip.xmax) end = rt->clip.xmax;
  if (start >= end) return;
  const Rgbi& c = rt->styles->colour;
  const uint32_t m = static_cast<uint32_t>(rt->solid_weight);
  const uint32_t w0 = (uint32_t{c.blue} | uint32_t{c.red} << 16) * m, w1 = (uint32_t{c.green} | 255u << 16) * m;
  const int32_t x0 = start - rt->solid_base, x1 = end - rt->solid_base;
  SolidCell& a = rt->solid_cells[x0 >> 2];
  SolidCell& b = rt->solid_cells[x1 >> 2];
  // Up from the start's column, down from the end's.
  const uint32_t ka = 4 - static_cast<uint32_t>(x0 & 3), kb = 4 - static_cast<uint32_t>(x1 & 3);
  a.step0 += w0;
  a.step1 += w1;
  a.gain0 += ka * w0;
  a.gain1 += ka * w1;
  b.step0 -= w0;
  b.step1 -= w1;
  b.gain0 -= kb * w0;
  b.gain1 -= kb * w1;
  uint64_t* marks = rt->solid_marks;
  marks[x0 >> 8] |= uint64_t{1} << ((x0 >> 2) & 63);
  marks[x1 >> 8] |= uint64_t{1} << ((x1 >> 2) & 63);
  if ((x0 >> 8) < rt->solid_low) rt->solid_low = x0 >> 8;
  if ((x1 >> 8) > rt->solid_high) rt->solid_high = x1 >> 8;
}

}  // namespace kv::raster
