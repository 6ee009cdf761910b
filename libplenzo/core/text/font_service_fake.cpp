/*
 * Serves the fake service's fonts and glyphs. Each font is a small heap record of the height and
 * style asked for, and every glyph call rebuilds the code's fixed shape from scratch: a 1-bit
 * bitmap of its box, or outline records built by Outline. The public counters record fonts made,
 * fonts alive and glyph calls. A size query (no buffer) and a later fill give the same bytes, so
 * callers can ask the size, then fill.
 */
#include "text/font_service_fake.h"

#include <cstring>
#include <new>
#include <vector>

namespace kv::raster {

namespace {

struct FakeFont {
  int32_t height, italic, bold;
};

constexpr int32_t kOne = 0x10000;

// Builds native outline bytes.
class Outline {
 public:
  // The header's size is written as 0 here. close_polygon patches it, and each record patches it
  // again, so it always covers every byte appended since start_.
  void polygon(int32_t x, int32_t y) {
    start_ = bytes_.size();
    PolygonHeader h{0, kPolygonType, x * kOne, y * kOne};
    append(&h, sizeof h);
    close_polygon();
  }
  // Coordinates are whole pixels scaled to 16.16. A record takes 4 + 8 * count bytes, so a square
  // (header and three lines) takes 16 + 28 = 44 bytes.
  void record(uint16_t type, std::initializer_list<std::pair<int32_t, int32_t>> points) {
    CurveHeader ch{type, static_cast<uint16_t>(points.size())};
    append(&ch, sizeof ch);
    for (const auto& [x, y] : points) {
      const int32_t p[2] = {x * kOne, y * kOne};
      append(p, sizeof p);
    }
    close_polygon();
  }
  void square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    polygon(x0, y0);
    // The line from (x0, y1) back to the start is implied.
    record(kCurveLine, {{x1, y0}, {x1, y1}, {x0, y1}});
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void close_polygon() {
    const uint32_t size = static_cast<uint32_t>(bytes_.size() - start_);
    std::memcpy(bytes_.data() + start_, &size, sizeof size);
  }
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
};

struct FakeGlyph {
  GlyphMetrics metrics;
  std::vector<uint8_t> bitmap;
  std::vector<uint8_t> outline;
};

FakeGlyph make_glyph(char16_t code) {
  FakeGlyph g;
  GlyphMetrics& m = g.metrics;
  m.cell_x = 7;
  Outline o;
  uint32_t w = 5, h = 7;
  int32_t ox = 1, oy = 7;
  switch (code) {
    // Returns before the outline and bitmap are made, so its data size is 0 and its origin is (0,
    // 0).
    case u' ':
      m.box_width = m.box_height = 1;
      return g;
    case u'Q':
      w = h = 8;
      ox = 0;
      oy = 8;
      o.polygon(0, 0);
      o.record(kCurveQuadratic, {{0, 8}, {8, 8}, {8, 0}});
      break;
    case u'C':
      w = 6;
      ox = 0;
      o.polygon(0, 0);
      o.record(kCurveLine, {{6, 0}, {6, 7}});
      o.record(kCurveCubic, {{4, 7}, {0, 5}, {0, 3}});
      break;
    case u'O':
      w = 7;
      ox = 0;
      o.square(0, 0, 5, 7);
      o.square(2, 0, 7, 7);
      break;
    case u'W':
      w = 100;
      h = 40;
      ox = 0;
      oy = 40;
      m.cell_x = 100;
      o.square(0, 0, 100, 40);
      break;
    default:
      o.square(1, 0, 6, 7);
      break;
  }
  m.box_width = w;
  m.box_height = h;
  m.origin_x = ox;
  m.origin_y = oy;
  g.outline = o.bytes();
  // Rows are padded to 32 bits: w = 5 gives 4 bytes, w = 100 gives 16.
  const uint32_t row_bytes = ((w + 31) >> 5) * 4;
  g.bitmap.assign(static_cast<size_t>(row_bytes) * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) g.bitmap[y * row_bytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return g;
}

}  // namespace

FontHandle* FakeFontService::create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) {
  auto* f = new (std::nothrow) FakeFont{height, italic, bold};
  // A failed allocation answers null without touching the counters.
  if (!f) return nullptr;
  ++fonts_created;
  ++fonts_alive;
  last_face = face ? face : u"";
  last_height = height;
  return reinterpret_cast<FontHandle*>(f);
}

void FakeFontService::delete_font(FontHandle* font) {
  if (!font) return;
  --fonts_alive;
  delete reinterpret_cast<FakeFont*>(font);
}

bool FakeFontService::text_metrics(FontHandle* font, TextMetrics* out) {
  *out = TextMetrics{};
  if (!font) return false;
  out->ascent = 10;
  out->descent = 3;
  out->height = 13;
  out->max_char_width = 7;
  return true;
}

uint32_t FakeFontService::glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics,
                                uint32_t size, void* buffer) {
  // Checked before counting, so rejected calls leave glyph_calls unchanged.
  if (!font || (format != kGlyphBitmap && format != kGlyphNative)) return kGlyphError;
  ++glyph_calls;
  const FakeGlyph g = make_glyph(code);
  if (metrics) *metrics = g.metrics;
  const std::vector<uint8_t>& data = format == kGlyphBitmap ? g.bitmap : g.outline;
  const uint32_t n = static_cast<uint32_t>(data.size());
  if (buffer) {
    // Metrics are already written when a too-small buffer is refused; nothing is copied.
    if (size < n) return kGlyphError;
    if (n) std::memcpy(buffer, data.data(), n);
  }
  return n;
}

}  // namespace kv::raster
