// Anti-aliasing of a paint whose styles are all opaque solid colours on a
// 24-bit destination (fills and outlines of shapes): each sub-scan-line keeps
// its spans with the style on top, and a pixel row is resolved from the four
// span lists. The lists cut the row where the coverage runs (coverage.h)
// would be cut, or where nothing changes, so the pixels are the runs' bytes:
// the same sums of colours, the same 16-weight accumulator and the same span
// painters for pixels one style covers on all four sub-scan-lines, without
// the runs' style stacks and the per-pixel routine calls. A fast path: off
// when the others are (fast_paths.h).
#pragma once
#include <cstdint>

#include "raster/fill_style.h"
#include "raster/raster_target.h"

namespace kv::raster {

struct SolidSpan {
  int32_t x0, x1;    // quarter pixels, half-open, inside the clip
  FillStyle* style;  // the top style
};

// Called with the edges bucketed, before the scan: whether the paint takes
// this path (every style an edge names opaque, solid, unclipped and without
// highlight; anti-aliasing on; 24-bit destination; fast paths on; room for
// the spans). Sets rt->solid_rows.
bool solid_rows_begin(RasterTarget* rt);
// Frees the span room.
void solid_rows_free(RasterTarget* rt);

// Sub-scan-line y is scanned next; the first of a pixel row empties the
// row's lists.
void solid_rows_start_line(RasterTarget* rt, int32_t y);
// The current sub-scan-line's first line stands for the pixel row's others.
void solid_rows_repeat(RasterTarget* rt);
// Paints pixel row py from the lists; without keep the row is done.
void solid_rows_resolve(RasterTarget* rt, int32_t py, bool keep = false);

// More room for the current sub-scan-line's spans; false when memory is short.
bool solid_rows_grow(RasterTarget* rt);

// [start, end) of the current sub-scan-line under the top style (the head of
// the active styles). Joins the span before it when that one ends at start
// under the same style. Without room the span is dropped, as a coverage run
// that cannot be split is.
inline void solid_rows_record(RasterTarget* rt, int32_t start, int32_t end) {
  if (start < rt->clip.xmin) start = rt->clip.xmin;
  if (end > rt->clip.xmax) end = rt->clip.xmax;
  if (start >= end) return;
  FillStyle* top = rt->styles;
  const int32_t line = rt->solid_line;
  if (rt->solid_end[line] > rt->solid_begin[line]) {
    SolidSpan& last = rt->solid_spans[rt->solid_end[line] - 1];
    if (last.x1 == start && last.style == top) {
      last.x1 = end;
      return;
    }
  }
  if (rt->solid_end[line] == rt->solid_capacity && !solid_rows_grow(rt)) return;
  rt->solid_spans[rt->solid_end[line]++] = {start, end, top};
}

}  // namespace kv::raster
