// A container's own drawing: path records (move, line, curve, fill style,
// line style, end) in twips, with the running bounds that hit testing and
// the dirty-rectangle pass use. The render front end turns them into
// rasterizer calls.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum PathType : int32_t {
  kPathHead = 0,  // the PathList itself: ends every walk
  kPathMoveTo = 1,
  kPathLineTo = 2,
  kPathCurveTo = 3,
  kPathFillStyle = 4,
  kPathEndFill = 6,
  kPathLineStyle = 7,
  kPathEndLine = 8,
};

// Colours as four bytes red, green, blue, alpha.
struct Rgba {
  uint8_t r, g, b, a;
};

// The links and type that records and their list head share: the records
// form a circular list through the head, so a walk ends on type 0.
struct PathNode {
  PathNode* next;
  PathNode* prev;
  int32_t type;
};

// One record (40 bytes): move/line x, y; curve cx, cy, x, y; fill style the
// colour in v[0]; line style the colour in v[0] and the width (twips) in v[1].
struct PathRecord : PathNode {
  int32_t v[4];
};

struct PathList : PathNode {  // next = first record, prev = last record, type 0
  Rect bounds;  // grows with every drawn point
  int32_t line_width;  // twips; 0 after an end-line record
  PathRecord* first() const { return next == this ? nullptr : static_cast<PathRecord*>(next); }
  PathRecord* last() const { return prev == this ? nullptr : static_cast<PathRecord*>(prev); }
};
constexpr Rect kEmptyPathBounds{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};

// Appends one record to the instance's container, in pixels relative to
// the owner: op 1 (x, y) move to; 2 (x, y) line to; 3 (cx, cy, x, y) curve
// to; 4 (const Rgba*) fill style; 6 and 8 end fill; 7 (const Rgba*, width
// in pixels, below 1 counts as 1) line style; other ops append nothing.
// 2 for a null instance or a leaf, else 0.
int32_t draw_path(Instance* instance, int32_t op, ...);
// Fill, move to (x, y), lines to (x + w - 1, y), (x + w - 1, y + h - 1),
// (x, y + h - 1), (x, y), end fill: w x h pixels.
void draw_rect(Instance* instance, int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour);
// Line style, move, line, end line.
void draw_line(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba colour, int32_t width);
// The outline of draw_rect's rectangle with a line style.
void draw_frame(Instance* instance, int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour, int32_t width);
// Frees the records. 2 for a null instance or a leaf, else 0.
int32_t clear_drawing(Instance* instance);
// Marks the container for redraw, frees its records and the list.
void free_path_records(Stage* stage, Container* container);

// What a container shows under `m` (its own matrix included): the clip
// when enabled; else the union of its path bounds, its shape children and
// its visible child containers. False when nothing contributed.
bool content_bounds(const Container* container, const Matrix& m, Rect* out);

}  // namespace kv::ui
