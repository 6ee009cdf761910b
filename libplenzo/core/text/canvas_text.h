// The canvas's text calls: the text font and size through the glyph cache,
// metrics and advances in whole pixels, and text runs drawn either from
// glyph outlines (filled with the text colour by the winding rule, 16 glyphs
// a paint) or from 1-bit glyph bitmaps painted as bitmap fills with
// anti-aliasing off. The text colour is the canvas's text style
// (canvas_set_text_color).
//
// On a 24-bit buffer (fast paths on) the glyphs go straight into the
// pixels with the bytes those paints make: 1-bit glyphs bit by bit,
// outlines from their cached coverage counts, and the pixels two outlines
// of a batch share from the cached coverage of the pair or, where none is
// kept, from a scan narrowed to them. The canvas is left as the paints
// leave it.
#pragma once
#include <cstdint>

#include "raster/canvas.h"

namespace kv::raster {

// Size in quarter pixels; the cache gets whole pixels.
void canvas_set_font_size(Canvas* c, int32_t size);
// The face at 12 pixels until a size is set.
void canvas_select_font(Canvas* c, const char16_t* face, int32_t italic, int32_t bold);
// Whole pixels; zeros without a font.
void canvas_font_metrics(Canvas* c, int32_t* ascent, int32_t* descent);
// The advance in pixels; right_extent gets left bearing + box width.
int32_t canvas_char_advance(Canvas* c, uint16_t code, int32_t* right_extent);
// Draws `count` UTF-16 units with the baseline origin (x, y) in quarter
// pixels; answers the run's width in quarter pixels (0 for no characters).
int32_t canvas_draw_text(Canvas* c, int32_t x, int32_t y, const char16_t* text, int32_t count);
// The bitmap branch of canvas_draw_text.
int32_t canvas_draw_bitmap_glyphs(Canvas* c, int32_t x, int32_t y, const char16_t* text, int32_t count);

}  // namespace kv::raster
