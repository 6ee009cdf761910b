// Strokes as outlines: for every segment of a stroked path the builder emits
// the two offset sides as winding-rule edges painted with the line style,
// joins consecutive segments and closes open ends. Lines wider than 3 device
// units get round joins and caps (quadratic arcs of at most 45 degrees);
// thinner ones are copies displaced by whole units along the minor axis,
// with straight joins and square ends.
#pragma once
#include <cstdint>

#include "raster/curve.h"
#include "raster/edges.h"

namespace kv::raster {

struct StrokeBuilder {
  int32_t snap_mode = 0;  // 1: minimum width 4 and pixel snapping of straight segments
  int32_t clip_mode = 0;  // 1: coarse clip of emitted edges (edges.h)
  Canvas* canvas = nullptr;
  Edge** edge_list = nullptr;
  FillStyle* paint = nullptr;
  int32_t thick = 0;  // width > 3
  int32_t width = 0;  // device units
  int32_t started = 0;
  int32_t depth = 0;  // splits in progress
  RPoint first_left, first_point, first_right;
  RPoint prev_left_end, prev_end, prev_right_end;
  RPoint last;  // x = 0x80000000: none
  int32_t pieces = 0;  // calls of stroke_emit_edge since stroke_init (for figures and tests)
};

constexpr int32_t kNoPoint = INT32_MIN;

void stroke_init(StrokeBuilder* b, Canvas* canvas, Edge** edge_list);
// Starts a stroke of the width (device units; at least 1, 4 with snapping).
void stroke_begin(StrokeBuilder* b, int32_t width, FillStyle* paint);
// One segment of the path in device units; a segment whose three points
// coincide is ignored.
void stroke_segment(StrokeBuilder* b, const QuadCurve& s);
// Joins a closed subpath, caps an open one, or draws a dot.
void stroke_end(StrokeBuilder* b);
void stroke_edge_line(StrokeBuilder* b, const RPoint& p, const RPoint& q);
void stroke_emit_edge(StrokeBuilder* b, const QuadCurve& s);
// Arc from a to b around centre turning with decreasing angle, or a straight
// edge when they are close or the turn is at most 1 or over 180 degrees.
void stroke_round_join(StrokeBuilder* b, const RPoint& a, const RPoint& bp, const RPoint& centre);

}  // namespace kv::raster
