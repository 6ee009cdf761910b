// The scan converter of a RasterTarget: y-monotonic edges in, filled rows
// out. Crossing an edge toggles or counts the styles it names (by its rule);
// the styles inside at an x stay sorted by depth, and each span between two
// crossings is painted with the topmost visible style, or the visible stack
// composed when the top is transparent. Spans are painted only when the
// visible top may change.
//
// With anti-aliasing on, coordinates are quarter pixels: every pixel row is
// scanned on four sub-scan-lines whose spans are recorded as coverage runs
// (coverage.h) and resolved into pixels after the fourth.
#pragma once
#include <cstdint>

#include "raster/edges.h"
#include "raster/fill_style.h"
#include "raster/raster_target.h"

namespace kv::raster {

struct ActiveEdge;
using RuleFn = void (*)(RasterTarget* rt, ActiveEdge* e);
using StepFn = void (*)(ActiveEdge* e, int32_t row);

// An edge crossing the current row. Stepping is 64-bit: a line's 16.16 step
// overflows 32 bits from |dx| = 32768, and a curve's 8.24 differences do
// already for a few hundred units.
struct ActiveEdge {
  ActiveEdge* next = nullptr;
  ActiveEdge* prev = nullptr;
  int32_t x = 0;        // current x, device units
  int32_t end_row = 0;  // covers rows up to end_row - 1
  int64_t fx = 0, fy = 0;  // 16.16
  int64_t step = 0;        // line: x step per row, 16.16
  int64_t dx = 0, dy = 0, ddx = 0, ddy = 0;  // curve: 8.24 differences
  int32_t count = 0;                         // curve steps left
  FillStyle* fill0 = nullptr;
  FillStyle* fill1 = nullptr;
  int8_t direction = 1;
  RuleFn rule = nullptr;
  StepFn stepper = nullptr;
};

// Pools, sampling tables, defaults (anti-aliasing on, ordered dither,
// solid dither, smoothing allowed).
void raster_init(RasterTarget* rt);
void raster_destroy(RasterTarget* rt);
// Binds the buffer; the clip becomes the buffer, limited to rect when one is
// given (pixels), times 4 with anti-aliasing.
void raster_bind(RasterTarget* rt, PixelBuffer* pb, const RRect* rect, int antialias);
// Switch the flag and scale the clip; switching to the current state does nothing.
void raster_antialias_off(RasterTarget* rt);
void raster_antialias_on(RasterTarget* rt);
// The clip (device units, half-open) only shrinks.
void raster_intersect_clip(RasterTarget* rt, const RRect& r);
// Buckets cleared (grown to the clip's rows), lists emptied.
void raster_begin(RasterTarget* rt);
// Every edge of the list that reaches into the clip goes into the bucket of
// its first row there.
void raster_bucket_edges(RasterTarget* rt, Edge* list);
// Scans every row of the clip.
void raster_scan(RasterTarget* rt);

// Inside the scan: paint the span from the last x to x (or record it as
// coverage), and compose a stack of styles (front to back) over [start, end)
// of the current pixel row.
void paint_span(RasterTarget* rt, int32_t x);
void compose_layers(RasterTarget* rt, int32_t start, int32_t end, FillStyle* const* styles, int32_t n);

// A style counts when it has no clip chain, or when it is not a clip style
// and every style along its chain is inside.
inline bool style_visible(const FillStyle* s) {
  if (!s->clip) return true;
  if (s->kind == kKindClip) return false;
  for (const FillStyle* c = s->clip; c; c = c->clip)
    if (!c->inside) return false;
  return true;
}
// Hides everything behind it.
inline bool style_covers(const FillStyle* s) { return !s->transparent && !s->clip; }

}  // namespace kv::raster
