// The render state the frame pass and the drawing calls share, kept in the
// render part of the UI context.
#pragma once
#include <cstdint>
#include <memory>

#include "array/dyn_array.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/host.h"
#include "raster/canvas.h"
#include "text/font_service_freetype.h"
#include "text/glyph_cache.h"

namespace kv::ui::render {

struct BackBufferRecord {
  kv::host::Host* window;
  raster::PixelBuffer pb;
  int32_t width, height;
  uint8_t* dib;  // header, palette, rows
  uint8_t* bits;
  raster::Canvas* canvas;
};
// Frees the canvas, the bitmap and the record.
void free_back_buffer(BackBufferRecord* b);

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

// The installed context's frame state; null outside render_init .. render_exit.
RenderContext* context();

// Drawing one instance under its stage matrix.
void draw_shape(raster::Canvas* canvas, const Instance* instance, const Matrix& m);
void draw_container_paths(raster::Canvas* canvas, const Container* container, const Matrix& m);

}  // namespace kv::ui::render

namespace kv::ui {

// The render part of the UI context.
struct RenderPart {
  render::RenderContext* frame = nullptr;  // render_init .. render_exit
  DynArray dirty{};                       // Rect, twips
  Rect dirty_union = kEmptyRect;
  DrawTextFieldFn draw_text_field = nullptr;
  render::BackBufferRecord* back = nullptr;  // create_back_buffer .. destroy_back_buffer
  DynArray font_aliases{};                    // FontAlias, render_init .. render_exit
  // The back buffer's text: the FreeType service when the Config names no
  // fonts, and the glyph cache (declared after the service it gives fonts
  // back to), made with the first back buffer.
  std::unique_ptr<raster::FreeTypeFontService> freetype;
  std::unique_ptr<raster::GlyphCache> glyphs;
};

// The part's glyph cache, made at its first use with the Config's fonts
// (none: the part's own FreeType service); null when memory is short.
raster::GlyphCache* render_glyphs(RenderPart* part);

// The installed context's part, made at its first use; null when no context
// is installed.
RenderPart* render_part();

}  // namespace kv::ui
