// Text painted straight into the buffer against the scan that paints it in
// general (fast paths off): outline glyphs from their cached coverage counts,
// 1-bit glyphs blended bit by bit instead of through bitmap fills. The same
// bytes, widths and canvas matrix and pen for random runs, faces, sizes,
// styles, colours, pen phases and clips, on bottom-up and top-down buffers
// with an x offset, with glyphs that share pixels, touch the buffer's edges
// or lie partly or wholly outside the clip, and under a colour transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pixel_buffer24.h"
#include "raster/fast_paths.h"
#include "text/canvas_text.h"
#include "text/font_service_fake.h"
#include "text/font_service_freetype.h"
#include "text/glyph_cache.h"
#include "text/glyph_coverage.h"

namespace kv::raster {
namespace {

const char16_t* const kFaces[] = {u"Arial", u"Times New Roman", u"\u51BC\u6781"};

struct TextRun {
  std::u16string text;
  int face, px, italic, bold, x, y, r, g, b, a;
  bool clipped;
  int cx0, cx1, cy0, cy1;  // pixels
  bool transformed;        // the canvas's colour transform is set
};

struct Case {
  const char* name;
  int px_lo, px_hi;
  bool styles;  // italic and bold drawn too (outlines at every size)
  bool fixed;   // the fixed glyphs of the fake font service (a 100 x 40 'W' among them)
};

// Combining marks have no advance: they pile up on the glyph before them.
const std::u16string kChars =
    u"AVAWTofiffl.,;:!?()[]{}/\\|@#%&*gjpqyQWCO0123456789 \u00C9\u00E5\u00DF\u4E2D\u6587\u5B57\u0301\u0308\u0332";
const std::u16string kFixedChars = u"WWQCO x";

std::vector<TextRun> random_runs(const Case& k, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::u16string& chars = k.fixed ? kFixedChars : kChars;
  std::vector<TextRun> runs;
  for (int i = pick(1, 4); i > 0; --i) {
    TextRun r;
    for (int n = pick(1, 40); n > 0; --n) r.text.push_back(chars[static_cast<size_t>(pick(0, int(chars.size()) - 1))]);
    r.face = pick(0, 2);
    r.px = pick(k.px_lo, k.px_hi);
    r.italic = k.styles && pick(0, 3) == 0;
    r.bold = k.styles && pick(0, 3) == 0;
    r.x = pick(-200, 900);  // quarter pixels: every pen phase
    r.y = pick(-40, 480);
    r.r = pick(0, 255);
    r.g = pick(0, 255);
    r.b = pick(0, 255);
    r.a = pick(0, 2) ? 255 : pick(0, 255);
    r.clipped = pick(0, 2) != 0;
    r.cx0 = pick(-10, 150);
    r.cx1 = r.cx0 + pick(0, 120);
    r.cy0 = pick(-10, 80);
    r.cy1 = r.cy0 + pick(0, 60);
    r.transformed = pick(0, 5) == 0;
    runs.push_back(r);
  }
  return runs;
}

// A 24-bit buffer of the given row order whose pixels start `x_offset`
// pixels into each row, filled with one colour.
struct Target {
  static constexpr int kW = 200, kH = 100;
  std::vector<uint8_t> bytes;
  int owner = 0;
  PixelBuffer pb;
  Canvas* canvas = nullptr;
  Target(bool bottom_up, int x_offset, GlyphCache* glyphs) {
    const int stride = ((kW + x_offset) * 3 + 3) & ~3;
    bytes.assign(static_cast<size_t>(stride) * kH, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 3 == 0 ? 90 : i % 3 == 1 ? 200 : 30);
    pb = test::pixel_buffer24(&owner, kW, kH, stride, bottom_up, bytes.data());
    pb.x_offset = x_offset;
    canvas = create_canvas(&pb);
    canvas->glyph_cache = glyphs;
  }
  ~Target() { destroy_canvas(canvas); }
};

// What a run leaves behind: its width and the canvas's matrix and pen.
struct After {
  int32_t width;
  RMatrix matrix;
  RPoint pen, pen_device;
  bool operator==(const After& o) const {
    return width == o.width && matrix.a == o.matrix.a && matrix.b == o.matrix.b && matrix.c == o.matrix.c &&
           matrix.d == o.matrix.d && matrix.tx == o.matrix.tx && matrix.ty == o.matrix.ty && pen.x == o.pen.x &&
           pen.y == o.pen.y && pen_device.x == o.pen_device.x && pen_device.y == o.pen_device.y;
  }
};

std::vector<uint8_t> draw_runs(GlyphCache& glyphs, const std::vector<TextRun>& runs, bool fast, bool bottom_up,
                               int x_offset, std::vector<After>* after) {
  Target t(bottom_up, x_offset, &glyphs);
  Canvas* c = t.canvas;
  canvas_set_fast_paths(c, fast);
  after->clear();
  for (const TextRun& r : runs) {
    canvas_reset_clip(c);
    if (r.clipped) canvas_set_clip(c, r.cx0, r.cx1, r.cy0, r.cy1);
    ctf_identity(&c->ctf);
    if (r.transformed) {
      // No positive alpha offset: the bitmap fill would then divide by a
      // zero alpha.
      c->ctf.red_mult = 128;
      c->ctf.green_add = 40;
      c->ctf.alpha_mult = 200;
      ctf_update_flags(&c->ctf);
    }
    canvas_select_font(c, kFaces[r.face], r.italic, r.bold);
    canvas_set_font_size(c, r.px * 4);
    canvas_set_text_color(c, r.r, r.g, r.b, r.a);
    After a;
    a.width = canvas_draw_text(c, r.x, r.y, r.text.data(), static_cast<int32_t>(r.text.size()));
    a.matrix = c->matrix;
    a.pen = c->pen;
    a.pen_device = c->pen_device;
    after->push_back(a);
  }
  return t.bytes;
}

// Whether any cached record holds coverage.
bool coverage_made(const GlyphCache* c) {
  for (int i = 0; i < c->slot_count; ++i)
    for (const GlyphRecord* head : c->slots[i].glyphs)
      for (const GlyphRecord* r = head; r; r = r->next)
        for (const GlyphCoverage* g : r->coverage)
          if (g) return true;
  return false;
}

TEST(TextFastPaths, DirectRunsPaintTheScannedBytes) {
  FreeTypeFontService freetype;
  FakeFontService fixed;
  GlyphCache glyphs(&freetype);
  const Case cases[] = {
      {"outlines", 24, 60, true, false},
      {"1-bit glyphs", 6, 23, false, false},
      {"small sizes in every style", 8, 16, true, false},
      {"fixed glyphs", 8, 30, true, true},
  };
  struct Layout {
    bool bottom_up;
    int x_offset;
  };
  const Layout layouts[] = {{true, 0}, {false, 5}};
  for (const Case& k : cases) {
    glyph_cache_set_service(&glyphs, k.fixed ? static_cast<FontService*>(&fixed) : &freetype);
    for (const Layout& l : layouts)
      for (unsigned seed = 1; seed <= 60; ++seed) {
        const std::vector<TextRun> runs = random_runs(k, seed);
        std::vector<After> fast_after, scan_after;
        const std::vector<uint8_t> fast = draw_runs(glyphs, runs, true, l.bottom_up, l.x_offset, &fast_after);
        const std::vector<uint8_t> scanned = draw_runs(glyphs, runs, false, l.bottom_up, l.x_offset, &scan_after);
        ASSERT_EQ(fast, scanned) << k.name << " seed " << seed << " bottom-up " << l.bottom_up;
        for (size_t i = 0; i < runs.size(); ++i)
          ASSERT_TRUE(fast_after[i] == scan_after[i]) << k.name << " seed " << seed << " run " << i;
      }
    if (k.styles || k.px_hi >= 24) {
      EXPECT_TRUE(coverage_made(&glyphs)) << k.name;  // outlines painted from coverage
    }
  }
}

// Italic and bold runs whose glyphs reach over their neighbours, and marks
// piled on one glyph, at every pen phase and in every size from 40 pixels,
// then again in one size at every phase (the glyph pairs kept from the
// first phase must not serve another): shared pixels are summed by the
// scan.
TEST(TextFastPaths, GlyphsSharingPixelsPaintTheScannedBytes) {
  FreeTypeFontService freetype;
  GlyphCache glyphs(&freetype);
  for (const char16_t* text : {u"ffffjjjj////", u"AVAVWAVATyTy", u"rvrvrv\\\\xx", u"e\u0301\u0308\u0332o\u0332\u0332"})
    for (int italic : {0, 1})
      for (int same_size : {0, 1})
        for (int phase = 0; phase < 16; ++phase) {
          const std::vector<TextRun> runs = {{text, 0, same_size ? 44 : 40 + phase, italic, 1 - italic,
                                              8 + (phase & 3), 200 + (phase >> 2), 10, 20, 30, phase & 1 ? 255 : 150,
                                              phase >= 8, 3, 60 + phase, 20, 45, false}};
          std::vector<After> fast_after, scan_after;
          ASSERT_EQ(draw_runs(glyphs, runs, true, true, 0, &fast_after),
                    draw_runs(glyphs, runs, false, true, 0, &scan_after))
              << "italic " << italic << " phase " << phase << " same size " << same_size;
          ASSERT_TRUE(fast_after[0] == scan_after[0]);
        }
}

// Pairs are kept by pen phase, distance, second glyph and rectangle: each
// ask made after the others gets the counts it gets from an empty cache,
// and asking again gives the kept pair.
TEST(TextFastPaths, GlyphPairsAreKeptByPhaseDistanceAndSecondGlyph) {
  FreeTypeFontService freetype;
  GlyphCache glyphs(&freetype);
  Target t(true, 0, &glyphs);
  struct Ask {
    char16_t second;
    int phase_x, phase_y, dx, x0, y0, w, h;
  };
  const Ask asks[] = {
      {u'j', 0, 0, 40, -3, -40, 30, 55}, {u'j', 2, 0, 40, -3, -40, 30, 55}, {u'j', 0, 3, 40, -3, -40, 30, 55},
      {u'j', 0, 0, 47, -3, -40, 30, 55}, {u'y', 0, 0, 40, -3, -40, 30, 55}, {u'j', 0, 0, 40, -2, -40, 30, 55},
      {u'j', 0, 0, 40, -3, -40, 31, 55},
  };
  // 'f' with the ask's second glyph in bold italic 40 px, from a cache
  // emptied first or not.
  auto ask = [&t, &glyphs](const Ask& k, bool empty) {
    if (empty) glyph_cache_clear(&glyphs);
    canvas_select_font(t.canvas, u"Arial", 1, 1);
    canvas_set_font_size(t.canvas, 40 * 4);
    GlyphCache* cache = &glyphs;
    GlyphRecord* f = glyph_cache_outline_record(cache, u'f', nullptr);
    GlyphRecord* second = glyph_cache_outline_record(cache, k.second, nullptr);
    return f && second ? pair_coverage(cache, f, k.phase_x, k.phase_y, second, k.dx, k.x0, k.y0, k.x0 + k.w, k.y0 + k.h)
                       : nullptr;
  };
  std::vector<std::vector<uint8_t>> fresh;
  for (const Ask& k : asks) {
    PairCoverage* p = ask(k, true);
    ASSERT_NE(p, nullptr);
    fresh.emplace_back(p->counts(), p->counts() + k.w * k.h);
  }
  glyph_cache_clear(&glyphs);
  std::vector<PairCoverage*> kept;
  for (size_t i = 0; i < std::size(asks); ++i) {
    PairCoverage* p = ask(asks[i], false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p->counts(), p->counts() + asks[i].w * asks[i].h), fresh[i]) << "ask " << i;
    kept.push_back(p);
  }
  // The asks differ from one another, or the test would not tell keys apart.
  for (size_t i = 1; i < fresh.size(); ++i) EXPECT_NE(fresh[i], fresh[0]) << "ask " << i;
  for (size_t i = 0; i < std::size(asks); ++i) EXPECT_EQ(ask(asks[i], false), kept[i]) << "ask " << i;
}

}  // namespace
}  // namespace kv::raster
