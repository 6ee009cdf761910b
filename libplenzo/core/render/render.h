// The render front end. After every event the frame pass finds what changed
// since the last frame (containers marked for redraw), repaints only that
// region of the 24-bit back buffer through the canvas, and copies the
// changed rectangle to the window through the host. It also converts shapes
// (anti-aliased, quarter pixels) and container paths (aliased, whole pixels,
// no curves) into canvas calls, draws text boxes and text runs for text
// fields, and loads image files into Bitmap records.
//
// Records hold twips; the canvas works in quarter pixels (twips / 5) with
// anti-aliasing on and in pixels with it off; the back buffer in pixels.
// Window thread only.
#pragma once
#include <cstdint>

#include "libplenzo/core/geometry/geometry.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::host {
class Host;
}

namespace kv::raster {
struct Bitmap;
struct Canvas;
}  // namespace kv::raster

namespace kv::ui {

// ---------------------------------------------------------------------------
// Frames

// The font alias table, the render state, and the stage hooks of the bitmap
// registry and the dirty list (installed before stage_init). 0, or -1 when
// memory is short.
int32_t render_init();
void render_exit();
// The per-frame pass: collect the dirty region, draw it, blit it.
void stage_render_frame();

// The dirty list (the stage's hooks) and what the last frame repainted.
void create_dirty_list();
void free_dirty_list();
// Adds a rectangle (twips) to the region the next frame repaints.
void add_dirty_rect(const Rect& r);

// How a text instance is drawn: the text field control installs it.
// `position` is the instance's matrix on the stage (twips).
using DrawTextFieldFn = void (*)(TextField* field, const Matrix& position);
void set_draw_text_field(DrawTextFieldFn draw);

// ---------------------------------------------------------------------------
// Drawing calls for text fields: pixels; colours as red, green, blue, alpha.

void render_text_box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t framed, const Rgba* background,
                     const Rgba* frame_colour, int32_t frame_width);
void render_set_font_size(int32_t px);
void render_set_text_color(const Rgba* colour);
void render_set_font(const char16_t* face, int32_t italic, int32_t bold);
void render_get_font_metrics(int32_t* ascent, int32_t* descent);
int32_t render_char_advance(uint16_t code, int32_t* right_extent);
// Draws count units with the baseline origin (x, y); answers the width in
// pixels. Underlined: a 1-pixel line from (x, y + underline_offset) over
// underline_length pixels in the underline colour.
int32_t render_text_run(const char16_t* text, int32_t x, int32_t y, int32_t count, int32_t ignored,
                        int32_t underline_offset, int32_t underline_length, int32_t underlined,
                        const Rgba* underline_colour);
// The highlight from (x, y - ascent), width x (ascent + descent), then the
// run in the text colour.
int32_t render_selected_text_run(const char16_t* text, int32_t x, int32_t y, int32_t ascent, int32_t descent,
                                 int32_t width, int32_t count, const Rgba* text_colour, const Rgba* highlight);

// ---------------------------------------------------------------------------
// Images

// A 32-bit Bitmap (format 5, rows of 4 x the width rounded up to 4 bytes)
// decoded from the file; null when it cannot be decoded.
raster::Bitmap* load_bitmap(const char16_t* path);
void free_bitmap(raster::Bitmap* bitmap);
// A new image file for the image class behind a bitmap instance's fill, and
// its size; the second decodes it at once (its answer as
// replace_and_load_bitmap's, -1 when the instance shows no bitmap class).
void replace_instance_bitmap(Instance* instance, const char16_t* path, int32_t* w, int32_t* h);
intptr_t replace_and_load_instance_bitmap(Instance* instance, const char16_t* path, int32_t* w, int32_t* h);

// ---------------------------------------------------------------------------
// The back buffer: 24-bit, bottom-up rows padded to 4 bytes, created white,
// of the client size (822 x 610), with the canvas on it.

// Row bytes by bits per pixel, and the palette entries (2^bits up to 8 bits).
int32_t dib_row_bytes(int32_t bits, int32_t width);
int32_t dib_palette_entries(int32_t bits);

// Frees an existing buffer first; 0, or -1 when memory is short.
int32_t create_back_buffer(kv::host::Host* window);
void destroy_back_buffer();
// Copies the whole buffer / one rectangle (pixels, clipped to the buffer) to the window.
void blit_back_buffer();
void blit_back_buffer_rect(int32_t x, int32_t y, int32_t w, int32_t h);
// For tests and the benchmarks: the canvas, the pixel rows (bottom row first) and the row size.
raster::Canvas* back_buffer_canvas();
const uint8_t* back_buffer_bits();
int32_t back_buffer_stride();

}  // namespace kv::ui
