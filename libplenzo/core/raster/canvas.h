// The drawing context of the software rasterizer. The render front end hands
// it tables of fill and line styles, selects styles, moves a pen with move,
// line and quadratic-curve commands in shape units, and asks it to paint.
// The canvas builds the styles, turns every path segment into y-monotonic
// edges in device units (through the canvas matrix), hands stroked segments
// to the stroke builder, and on paint gives everything to the scan
// converter of its RasterTarget.
//
// Device units are quarter pixels with anti-aliasing on (the default) and
// pixels with it off. Per drawing: canvas_begin, canvas_set_styles,
// optionally canvas_set_matrix, path commands, canvas_end_path, canvas_paint.
// Styles capture the canvas matrix current when canvas_set_styles runs.
//
// Device coordinates are clipped coarsely to +-32000 so that they fit the
// edges' 16 bits: drawing within +-16000 is exact, beyond that edges are
// dropped or moved to the clip lines.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "raster/bitmap.h"
#include "raster/color_transform.h"
#include "raster/edges.h"
#include "raster/fill_style.h"
#include "raster/flattener.h"
#include "raster/geometry.h"
#include "raster/raster_target.h"
#include "raster/stroke.h"

namespace kv::raster {

struct GlyphCache;

enum FillType : int32_t {
  kFillLinearGradient = 0,
  kFillRadialGradient = 1,
  kFillBitmapRepeat = 2,
  kFillBitmapClipped = 3,
  kFillBitmapRepeatNoSmooth = 4,
  kFillSolid = 5,
};

// One fill as the front end describes it; the member for its type is read.
struct FillStyleDef {
  int32_t type = kFillSolid;
  struct {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  } solid;
  struct {
    uint8_t stop_count = 0;  // 1 to 8 (more count as 8; 0 builds no style)
    uint8_t ratios[8]{};     // 0 to 255, ascending
    uint8_t colours[8][4]{};  // red, green, blue, alpha
    RMatrix matrix{};         // gradient space (-16384 to 16384) to shape units
  } gradient;
  struct {
    Bitmap* bitmap = nullptr;
    RMatrix matrix{};  // bitmap pixels to shape units
  } bitmap;
};

struct LineStyleDef {
  int32_t width = 0;  // shape units
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct LineEntry {
  FillStyle* style = nullptr;
  int32_t width = 0;  // device units
};

struct Canvas {
  PixelBuffer* buffer = nullptr;
  RasterTarget raster;
  BlockPool* edge_pool = nullptr;   // Edge, 600 a chunk
  BlockPool* style_pool = nullptr;  // FillStyle, 64 a chunk
  const FillStyleDef* fill_defs = nullptr;
  int32_t fill_count = 0;  // at most 255
  const LineStyleDef* line_defs = nullptr;
  int32_t line_count = 0;  // at most 255
  // Index 0 reads none; index i holds the style of input entry i - 1.
  FillStyle* fills[256]{};
  FillStyle* built = nullptr;  // every style built since the last paint
  FillStyle* fill0 = nullptr;
  FillStyle* fill1 = nullptr;
  Edge* edges = nullptr;  // built since the last paint
  LineEntry lines[256]{};
  // Entries below these may be set; the rest of both tables reads none.
  int32_t fills_set = 0, lines_set = 0;
  RColorTransform ctf{};  // applied to every style built; inactive
  RMatrix matrix{};
  RPoint pen{};         // shape units
  RPoint pen_device{};  // device units
  int32_t line_index = 0, fill0_index = 0, fill1_index = 0;
  int32_t stroke_active = 0;  // a line style is selected
  int32_t stroke_open = 0;    // the builder has a stroke whose end is still due
  int32_t fill_active = 0;
  uint8_t edge_rule = kRuleOneStyle;
  int32_t glyph_mode = 0;  // single fills get the winding rule
  int32_t clip_test = 1;   // coarse clip of fill edges
  StrokeBuilder stroker;
  Flattener* flattener = nullptr;
  ui::DynArray path_in, path_out;  // PathVertex
  FillStyle* text_style = nullptr;
  GlyphCache* glyph_cache = nullptr;  // its owner's, for text drawing; none: no text
};

// Null when memory is short.
Canvas* create_canvas(PixelBuffer* pb);
void destroy_canvas(Canvas* c);

void canvas_begin(Canvas* c);
// Builds the fill table, then the line table. Counts are clamped to 255.
void canvas_set_styles(Canvas* c, const FillStyleDef* fills, int32_t fill_count, const LineStyleDef* lines,
                       int32_t line_count);
void canvas_set_matrix(Canvas* c, const RMatrix& m);
// -1 keeps an index; 0 means none. Only fill 1 set moves it to fill 0. Ends
// an open stroke and opens one when the line has a style.
void canvas_select_styles(Canvas* c, int32_t fill0, int32_t fill1, int32_t line);
void canvas_move_to(Canvas* c, int32_t x, int32_t y);
void canvas_line_to(Canvas* c, int32_t dx, int32_t dy);
void canvas_hline_to(Canvas* c, int32_t dx);
void canvas_vline_to(Canvas* c, int32_t dy);
// Control = pen + (cdx, cdy); the new pen = control + (adx, ady).
void canvas_curve_to(Canvas* c, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
// The same curve through the path flattener, as lines.
void canvas_flat_curve_to(Canvas* c, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
void canvas_end_path(Canvas* c);
// Paints everything built since canvas_begin, then frees edges and styles
// (the style tables read none afterwards).
void canvas_paint(Canvas* c);
// Frees what was built since canvas_begin without painting it.
void canvas_discard(Canvas* c);
// Pixels; the clip only shrinks until canvas_reset_clip.
void canvas_set_clip(Canvas* c, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
void canvas_reset_clip(Canvas* c);
void canvas_antialias_off(Canvas* c);
// Runs the fast paths (fast_paths.h) or, off, the general paths alone
// (tests and benchmarks compare the two); on from creation.
void canvas_set_fast_paths(Canvas* c, bool on);
void canvas_antialias_on(Canvas* c);
// The text style's colour (low 8 bits of each), opaque red at creation;
// premultiplied, and transparent below alpha 255.
void canvas_set_text_color(Canvas* c, int32_t red, int32_t green, int32_t blue, int32_t alpha);
// Glyph mode; fill 1 is the text style, filled by the winding rule.
void canvas_begin_text(Canvas* c);

// Internals.
void canvas_build_fill_styles(Canvas* c);
void canvas_build_line_styles(Canvas* c);
// The style's inverse sampling matrix, its transparency, then preparation.
void canvas_prepare_style_transform(Canvas* c, FillStyle* s);
// A segment in device units as monotonic edges of the current fills.
void canvas_add_edge(Canvas* c, const QuadCurve& q);
FillStyle* alloc_fill_style(Canvas* c);
void free_fill_style(Canvas* c, FillStyle* s);

}  // namespace kv::raster
