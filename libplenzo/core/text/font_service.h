// Where the glyph cache gets its fonts: the few font calls it needs of the
// system, as one interface. Fonts are made by face name, character height
// in pixels and style; metrics are whole pixels; glyphs come as 1-bit
// bitmaps (rows padded to 32 bits, most significant bit first, top row
// first) or as outlines in the record form below. font_service_freetype
// serves them from FreeType and fontconfig, font_service_fake from a fixed
// table for tests.
#pragma once
#include <cstdint>

namespace kv::raster {

struct FontHandle;  // a font made by a service; only that service reads it

// Whole pixels.
struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;  // height - character height
  int32_t external_leading = 0;
  int32_t max_char_width = 0;
};

// Whole pixels. The origin is the top-left of the black box, measured from
// the pen position on the baseline with y growing upwards.
struct GlyphMetrics {
  uint32_t box_width = 0, box_height = 0;
  int32_t origin_x = 0, origin_y = 0;
  int16_t cell_x = 0, cell_y = 0;  // pen increments
};

enum GlyphFormat : int32_t {
  kGlyphBitmap = 1,  // 1 bit a pixel
  kGlyphNative = 2,  // outline records
};

// Outlines: per contour a polygon header, then curve records up to the
// header's byte size. Points are 16.16 pixels, y growing upwards.
constexpr uint32_t kPolygonType = 24;
struct PolygonHeader {
  uint32_t size;  // bytes of the polygon, this header included
  uint32_t type;  // kPolygonType
  int32_t start_x, start_y;
};
static_assert(sizeof(PolygonHeader) == 16);

enum CurveType : uint16_t {
  kCurveLine = 1,       // lines to each point
  kCurveQuadratic = 2,  // control points; the anchors between them are their midpoints, the last point is an anchor
  kCurveCubic = 3,      // control, control, anchor triples
};
// Followed by `count` points {x, y}: 4 + 8 * count bytes in all.
struct CurveHeader {
  uint16_t type;
  uint16_t count;
};
static_assert(sizeof(CurveHeader) == 4);

constexpr uint32_t kGlyphError = 0xFFFFFFFFu;

class FontService {
 public:
  virtual ~FontService();
  // A font of this character height (the em, in pixels); null when none
  // can be made.
  virtual FontHandle* create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) = 0;
  virtual void delete_font(FontHandle* font) = 0;
  // False (and zeros) for a null font.
  virtual bool text_metrics(FontHandle* font, TextMetrics* out) = 0;
  // The glyph of one UTF-16 unit in the format. With no buffer it answers
  // the byte size of the data; with one of at least that size it fills it
  // and answers the size. A glyph without ink has size 0 and a 1 x 1 box.
  // kGlyphError for a null font or an unknown format.
  virtual uint32_t glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics, uint32_t size,
                         void* buffer) = 0;
};

}  // namespace kv::raster
