// Path flattening on Anti-Grain Geometry: quadratic and cubic curves of a
// path become line points (recursive subdivision), every point through an
// affine transform. The canvas owns one; the application never asks it to
// flatten.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "raster/curve.h"

namespace kv::raster {

struct Flattener;

// Path point commands.
enum PathCommand : int32_t {
  kPathEnd = 0,
  kPathMove = 1,
  kPathLine = 2,
  kPathQuad = 3,   // this point is the control; the next one ends the curve
  kPathCubic = 4,  // this point and the next are controls; the one after ends it
  kPathClose = 79,  // end of polygon, closed
};

// Null when memory is short.
Flattener* create_flattener();
void destroy_flattener(Flattener* f);
// x' = sx * x + shx * y + tx, y' = shy * x + sy * y + ty; the identity until set.
void set_flattener_transform(Flattener* f, const double m[6]);
// Reads PathVertex points (16.16) from in and appends the flattened polygon
// to out: moves and lines as they come, curves as line points; a move after
// a polygon of more than two points closes it first; the output ends with a
// close and an end point.
void flatten_path(Flattener* f, const ui::DynArray* in, ui::DynArray* out);

}  // namespace kv::raster
