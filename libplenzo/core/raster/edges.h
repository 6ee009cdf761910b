// The y-monotonic edges the scan converter fills between, and their
// emission: a segment is oriented downwards, split at its vertical extremum
// and into pieces at most 256 units tall (so that forward-difference
// stepping stays precise), and optionally clipped coarsely so that its
// coordinates fit the edge's 16 bits.
#pragma once
#include <cstdint>

#include "raster/curve.h"

namespace kv::raster {

struct Canvas;
struct FillStyle;

enum EdgeRule : uint8_t {
  kRuleTwoStyles = 0,  // crossing toggles both styles
  kRuleOneStyle = 1,   // crossing toggles fill 0 (even-odd)
  kRuleWinding = 2,    // fill 0 counted by direction (non-zero winding)
};

struct Edge {
  Edge* next = nullptr;         // in the canvas's edge list
  Edge* bucket_next = nullptr;  // in a scan-line bucket
  FillStyle* fill0 = nullptr;
  FillStyle* fill1 = nullptr;
  // Device units, y0 < y2.
  int16_t x0 = 0, y0 = 0, cx = 0, cy = 0, x2 = 0, y2 = 0;
  int32_t line = 0;  // stepped as a straight line
  uint8_t rule = kRuleOneStyle;
  int8_t direction = 1;  // +1 drawn downwards, -1 when its ends were swapped
};

// Taken from and given back to the canvas's edge pool; null when it is empty.
Edge* alloc_edge(Canvas* canvas);
void free_edge(Canvas* canvas, Edge* e);

// The six coordinates as 16-bit values; the line flag when the curve's
// flatness is at most 1.
void edge_pack_curve(Edge* e, const QuadCurve& q);
// A vertical line at x over the curve's y range limited to +-32000.
void curve_clamp_x(QuadCurve* q, int32_t x);

// Where emitted edges go and what they carry.
struct EdgeSink {
  Canvas* canvas = nullptr;
  Edge** list = nullptr;  // edges are pushed at the head
  FillStyle* fill0 = nullptr;
  FillStyle* fill1 = nullptr;
  uint8_t rule = kRuleOneStyle;
  // Coarse clip: pieces wholly above -16000 or below 16000 are dropped;
  // pieces reaching beyond +-32000 are halved, or become vertical lines at
  // +-32000 when they lie wholly left or right of +-16000.
  int32_t clip = 0;
};

// Splits deeper than this drop the piece.
constexpr int32_t kMaxEdgeSplitDepth = 16;

// Emits q (device units) as monotonic edges. depth counts the splits above
// this call and is back at its value on return. Returns the number of edges
// added.
int emit_monotonic_edges(const EdgeSink& sink, const QuadCurve& q, int32_t* depth);

}  // namespace kv::raster
