// The render state the frame pass and the drawing calls share.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/render/render.h"
#include "raster/canvas.h"

namespace kv::ui::render {

struct RenderContext {
  DynArray fills;  // FillStyleDef, built while converting container paths
  DynArray lines;  // LineStyleDef
  raster::FillStyleDef box_fill;  // text boxes, highlights, underlines
  raster::LineStyleDef box_line;
  int32_t fill_count, line_count;  // of box_fill and box_line in use
  Rect clip;                       // twips
  DynArray clip_stack;             // Rect
  DynArray commands;               // PathCommand
};

struct PathCommand {
  int32_t op, a, b, c;
};

RenderContext* context();

// Drawing one instance under its stage matrix.
void draw_shape(raster::Canvas* canvas, const Instance* instance, const Matrix& m);
void draw_container_paths(raster::Canvas* canvas, const Container* container, const Matrix& m);

}  // namespace kv::ui::render
