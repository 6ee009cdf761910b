// Outline glyphs as the rasterizer paints them alone: per pixel, how many of
// its 16 sub-samples (4 x 4) the glyph covers, for one quarter-pixel phase
// of the pen. Painting a pixel depends on that count alone (a solid text
// colour), so glyphs that share no pixel paint from their counts the same
// bytes as scanning their outlines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/glyph_cache.h"

namespace kv::raster {

struct GlyphCoverage {
  // The box, in pixels from the pen's pixel (x >> 2, y >> 2); it holds the
  // outline's points with a margin, so that no edge of the glyph meets a
  // clip that contains the box.
  int32_t x0 = 0, y0 = 0, width = 0, height = 0;
  // The pixels with a count, within the box (half-open; empty when the
  // glyph covers nothing).
  int32_t ink_x0 = 0, ink_y0 = 0, ink_x1 = 0, ink_y1 = 0;
  uint8_t* counts() { return reinterpret_cast<uint8_t*>(this + 1); }  // width x height, rows top down
  // Per row, the columns [first, end) from the first to the last pixel with
  // a count (first == end: none).
  uint16_t* row_ink() {
    return reinterpret_cast<uint16_t*>(counts() + ((static_cast<size_t>(width) * height + 1) & ~size_t{1}));
  }
};

// The record's coverage at pen phase (phase_x, phase_y) (0 to 3 each),
// made and kept in the record on first use; null when it cannot be made.
// The cache's scratch canvas paints it.
GlyphCoverage* glyph_coverage(GlyphCache* cache, GlyphRecord* record, int phase_x, int phase_y);

// Two glyphs of a run painted together, as one paint of the scan does:
// the counts of their union over a rectangle where both cover pixels. The
// first glyph's pen has phase `phase` ((y & 3) * 4 + (x & 3)), the second's
// lies dx quarter pixels further on the same baseline; the rectangle is in
// pixels from the first pen's pixel (x >> 2, y >> 2).
struct PairCoverage {
  PairCoverage* next = nullptr;  // the first glyph's next pair
  uint16_t code = 0;             // the second glyph's
  uint8_t phase = 0;
  int32_t dx = 0;
  int32_t x0 = 0, y0 = 0, width = 0, height = 0;
  uint8_t* counts() { return reinterpret_cast<uint8_t*>(this + 1); }  // width x height, rows top down
};

// The pair's coverage over [x0, x1) x [y0, y1), kept in the first record
// (at most kPairsKept pairs and rectangles a record); null when it cannot
// be made or kept. Both records belong to one font.
constexpr int kPairsKept = 32;
PairCoverage* pair_coverage(GlyphCache* cache, GlyphRecord* first, int phase_x, int phase_y, GlyphRecord* second,
                            int32_t dx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Frees a record's list of pairs.
void free_pair_coverage(PairCoverage* list);
// Frees a cache's scratch canvas (null is accepted).
void free_glyph_scratch(GlyphScratch* scratch);

}  // namespace kv::raster
