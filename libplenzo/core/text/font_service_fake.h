// A font service of fixed glyphs for tests: every font, whatever its face and
// height, has ascent 10, descent 3 and advance 7, and these glyphs (pixels,
// y growing upwards from the baseline):
//   ' '  no ink (size 0, a 1 x 1 box);
//   'Q'  a quadratic record of three points from (0, 0): controls (0, 8)
//        and (8, 8), anchor (8, 0);
//   'C'  lines to (6, 0) and (6, 7), then a cubic record;
//   'O'  two overlapping squares turning the same way, x 0-5 and 2-7, y 0-7;
//   'W'  a 100 x 40 box, its top-left at (0, 40), advance 100;
//   any other code: a 5 x 7 box, its top-left at (1, 7), as one square.
// Bitmaps are the boxes filled with ink.
#pragma once
#include <cstdint>
#include <string>

#include "text/font_service.h"

namespace kv::raster {

class FakeFontService : public FontService {
 public:
  FontHandle* create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) override;
  void delete_font(FontHandle* font) override;
  bool text_metrics(FontHandle* font, TextMetrics* out) override;
  uint32_t glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics, uint32_t size,
                 void* buffer) override;

  // What was asked of the service.
  int fonts_created = 0;
  int fonts_alive = 0;
  int glyph_calls = 0;  // calls that filled a buffer or answered a size
  std::u16string last_face;
  int32_t last_height = 0;
};

}  // namespace kv::raster
