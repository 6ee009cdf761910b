// A glyph cache: up to 32 fonts (face, height, style), each
// with 128 buckets by character code & 0x7F. A bucket chains up to
// kGlyphChain records, the last used first, so that the codes of a large
// script (CJK) that share a bucket stay cached side by side. Small
// plain text (below 24 pixels, neither bold nor italic) is drawn from 1-bit
// glyph bitmaps, everything else from the glyph outlines, which the cache
// issues as path commands to the canvas. Metrics are 16.16 pixels (whole
// pixels shifted left by 16). The fonts come from the cache's FontService.
// Its owner (the UI context's render part, a test, a benchmark) points the
// canvases that draw text at it (Canvas::glyph_cache).
#pragma once
#include <cstddef>
#include <cstdint>

#include "raster/fixed.h"
#include "raster/geometry.h"
#include "text/font_service.h"

namespace kv::raster {

struct Canvas;
struct GlyphCoverage;
struct PairCoverage;
struct GlyphScratch;  // glyph_coverage.cpp's scratch canvas

constexpr int kFontSlots = 32;
constexpr int kGlyphBuckets = 128;
constexpr int kGlyphChain = 64;  // records a bucket keeps; the least recently used goes
constexpr int kFaceUnits = 64;  // with the terminator; longer faces are cut

struct GlyphRecord {
  Fixed left;       // pen to the black box
  Fixed bottom;     // bottom of the black box, upwards from the baseline
  Fixed width, height;
  Fixed advance_x;
  Fixed advance_y;  // negated: downwards positive
  uint16_t code;
  int32_t format;      // kGlyphBitmap or kGlyphNative: the kind it was made in
  uint32_t data_size;  // bytes of data as the service reported them
  GlyphRecord* next;   // the bucket's next record, less recently used
  // Outline coverage by pen phase (y & 3) * 4 + (x & 3), made on first use
  // (glyph_coverage.h) and freed with the record.
  GlyphCoverage* coverage[16];
  // The union coverage of this glyph with others where both cover pixels
  // (glyph_coverage.h), made on first use and freed with the record.
  PairCoverage* pairs;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct FontSlot {
  FontHandle* font = nullptr;
  int32_t height = 0;
  int32_t italic = 0, bold = 0;
  char16_t face[kFaceUnits]{};
  Fixed ascent = 0, descent = 0;
  Fixed line_height = 0;  // height + external leading
  Fixed max_char_width = 0;
  GlyphRecord* glyphs[kGlyphBuckets]{};  // chain heads
};

struct GlyphCache {
  // The service must outlive the cache, which gives its fonts back to it.
  explicit GlyphCache(FontService* fonts = nullptr) : service(fonts) {}
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  Canvas* canvas = nullptr;  // receives outline commands
  FontService* service = nullptr;
  FontSlot slots[kFontSlots];
  int32_t slot_count = 0;
  int32_t current = -1;
  int32_t requested_height[kFontSlots]{};
  // Scratch kept between draws, grown for large glyphs: 1-bit glyphs
  // expanded to 32-bit pixels (canvas_text.cpp) and the canvas outline
  // coverage is painted on (glyph_coverage.cpp).
  uint32_t* glyph_pixels = nullptr;
  std::size_t glyph_capacity = 0;
  GlyphScratch* scratch = nullptr;
};

// The six metrics of a glyph record.
struct GlyphInfo {
  Fixed left = 0, bottom = 0, width = 0, height = 0, advance_x = 0, advance_y = 0;
};

struct FontMetricsFx {
  Fixed ascent = 0, descent = 0, line_height = 0, max_char_width = 0;
};

// Empties every slot and forgets the current font (fonts are given back to
// the service that made them).
void glyph_cache_clear(GlyphCache* cache);
// Clears the cache (its fonts go back to the service that made them), then
// takes its fonts from `service`.
void glyph_cache_set_service(GlyphCache* cache, FontService* service);
void glyph_cache_select_font(GlyphCache* cache, const char16_t* face, int32_t height, int32_t italic, int32_t bold);
void glyph_cache_set_size(GlyphCache* cache, int32_t height);
void glyph_cache_font_metrics(GlyphCache* cache, FontMetricsFx* out);
int32_t glyph_cache_uses_bitmaps(GlyphCache* cache);
// Nothing is written when no font is current or the glyph cannot be made.
void glyph_cache_glyph_metrics(GlyphCache* cache, uint16_t code, GlyphInfo* out);
void glyph_cache_glyph_bitmap(GlyphCache* cache, uint16_t code, const uint8_t** out_data, uint32_t* out_size,
                              GlyphInfo* out_metrics);
void glyph_cache_draw_outline(GlyphCache* cache, uint16_t code, GlyphInfo* out_metrics);
// The outline glyph's record and metrics without drawing it; null (metrics
// untouched) where glyph_cache_draw_outline draws nothing.
GlyphRecord* glyph_cache_outline_record(GlyphCache* cache, uint16_t code, GlyphInfo* out_metrics);
Fixed glyph_cache_scale(GlyphCache* cache);

// Issues a native outline (polygon headers and curve records) as canvas
// path commands in quarter pixels, y growing downwards.
void draw_outline_records(Canvas* canvas, const uint8_t* data, uint32_t size);
// Where draw_outline_records leaves the pen: the start of the last polygon
// (quarter pixels, y downwards); false when there is none.
bool outline_records_end(const uint8_t* data, uint32_t size, RPoint* out);

}  // namespace kv::raster
