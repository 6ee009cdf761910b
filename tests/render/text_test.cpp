// The glyph cache over the fake font service, text on the canvas, and the
// FreeType service against FreeType's own renderings.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "text/canvas_text.h"
#include "text/font_service_fake.h"
#include "text/font_service_freetype.h"
#include "text/glyph_cache.h"

namespace kv::raster {
namespace {

using test::Rgb;
using test::Surface;

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0};

// One test's fonts: a service and the glyph cache its surfaces draw with.
template <class Service>
struct Fonts {
  Service service;
  GlyphCache cache{&service};
  void attach(Surface& s) { s.canvas->glyph_cache = &cache; }
};
using FakeFonts = Fonts<FakeFontService>;

// Text in pixels on a surface: face, size, colour, then the run.
int32_t draw(Surface& s, const char16_t* face, int px, bool bold, const std::u16string& text, int x, int y,
             Rgb colour = kBlack, int alpha = 255) {
  canvas_select_font(s.canvas, face, 0, bold ? 1 : 0);
  canvas_set_font_size(s.canvas, px * 4);
  canvas_set_text_color(s.canvas, colour.r, colour.g, colour.b, alpha);
  return canvas_draw_text(s.canvas, 4 * x, 4 * y, text.data(), static_cast<int32_t>(text.size()));
}

// Whether (x, y) lies in one of the fake's 5 x 7 boxes of a run starting at pen x0 on baseline y0.
bool in_fake_box(int x, int y, int x0, int y0, int glyphs) {
  for (int i = 0; i < glyphs; ++i) {
    const int left = x0 + 7 * i + 1;
    if (x >= left && x < left + 5 && y >= y0 - 7 && y < y0) return true;
  }
  return false;
}

TEST(GlyphCache, SlotsAreReusedAndTheThirtyThirdReplacesSlotZero) {
  FakeFonts fonts;
  GlyphCache* c = &fonts.cache;
  glyph_cache_select_font(c, u"Arial", 12, 0, 0);
  glyph_cache_select_font(c, u"Arial", 12, 0, 0);
  EXPECT_EQ(c->slot_count, 1);
  glyph_cache_select_font(c, u"arial", 12, 0, 0);  // case counts
  EXPECT_EQ(c->slot_count, 2);
  EXPECT_EQ(fonts.service.fonts_created, 2);

  // Slot 0 is current after a size change to its own height: its requested height is 30.
  glyph_cache_clear(c);
  glyph_cache_select_font(c, u"F", 30, 0, 0);
  glyph_cache_set_size(c, 30);
  ASSERT_EQ(c->current, 0);
  EXPECT_EQ(c->requested_height[0], 30);
  GlyphInfo g;
  glyph_cache_glyph_metrics(c, u'A', &g);
  ASSERT_NE(c->slots[0].glyphs[u'A'], nullptr);
  for (int h = 40; h <= 70; ++h) glyph_cache_select_font(c, u"F", h, 0, 0);
  EXPECT_EQ(c->slot_count, 32);
  glyph_cache_select_font(c, u"G", 12, 0, 0);  // the 33rd
  EXPECT_EQ(c->slot_count, 32);
  EXPECT_EQ(c->current, 0);
  EXPECT_EQ(c->slots[0].height, 12);
  EXPECT_EQ(c->slots[0].glyphs[u'A'], nullptr);
  EXPECT_EQ(fonts.service.fonts_alive, 32);
  // The recycled slot's requested height went with its old font, so asking
  // for 30 really selects G at 30.
  EXPECT_EQ(c->requested_height[0], 0);
  glyph_cache_set_size(c, 30);
  EXPECT_EQ(c->slots[c->current].height, 30);
  EXPECT_EQ(std::u16string(c->slots[c->current].face), u"G");
  // Asking again for the height already requested changes nothing.
  const int created = fonts.service.fonts_created, current = c->current;
  glyph_cache_set_size(c, 30);
  EXPECT_EQ(fonts.service.fonts_created, created);
  EXPECT_EQ(c->current, current);
}

TEST(GlyphCache, BucketsAndKindsRebuildTheirRecords) {
  FakeFonts fonts;
  GlyphCache* c = &fonts.cache;
  glyph_cache_select_font(c, u"Arial", 12, 0, 0);
  GlyphInfo g;
  glyph_cache_glyph_metrics(c, 0x41, &g);
  const int after_first = fonts.service.glyph_calls;
  glyph_cache_glyph_metrics(c, 0x41, &g);
  EXPECT_EQ(fonts.service.glyph_calls, after_first);  // kept
  // 0x41 and 0xC1 share bucket 0x41 and both stay.
  glyph_cache_glyph_metrics(c, 0xC1, &g);
  EXPECT_GT(fonts.service.glyph_calls, after_first);
  const int after_c1 = fonts.service.glyph_calls;
  glyph_cache_glyph_metrics(c, 0x41, &g);
  glyph_cache_glyph_metrics(c, 0xC1, &g);
  EXPECT_EQ(fonts.service.glyph_calls, after_c1);
  // A full bucket drops the record used least recently: 0x41 goes, 0xC1
  // (used again on the way) stays.
  for (int k = 2; k <= kGlyphChain; ++k) {
    glyph_cache_glyph_metrics(c, static_cast<uint16_t>(0x41 + 0x80 * k), &g);
    glyph_cache_glyph_metrics(c, 0xC1, &g);
  }
  const int full = fonts.service.glyph_calls;
  glyph_cache_glyph_metrics(c, 0xC1, &g);
  EXPECT_EQ(fonts.service.glyph_calls, full);
  glyph_cache_glyph_metrics(c, 0x41, &g);
  EXPECT_GT(fonts.service.glyph_calls, full);
  int chained = 0;
  for (const GlyphRecord* r = c->slots[c->current].glyphs[0x41]; r; r = r->next) ++chained;
  EXPECT_EQ(chained, kGlyphChain);
  glyph_cache_clear(c);
  glyph_cache_select_font(c, u"Arial", 12, 0, 0);

  // A record made as a bitmap is not read as an outline.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  glyph_cache_glyph_bitmap(c, u'A', &data, &size, &g);
  EXPECT_EQ(c->slots[c->current].glyphs[u'A']->format, kGlyphBitmap);
  EXPECT_EQ(size, 4u * 7);  // seven rows of one 32-bit word
  glyph_cache_draw_outline(c, u'A', &g);
  const GlyphRecord* r = c->slots[c->current].glyphs[u'A'];
  EXPECT_EQ(r->format, kGlyphNative);
  PolygonHeader h;
  std::memcpy(&h, const_cast<GlyphRecord*>(r)->data(), sizeof h);
  EXPECT_EQ(h.type, kPolygonType);
  EXPECT_EQ(h.size, r->data_size);
  // Metrics in 16.16: left 1, box 5 x 7 with its bottom on the baseline, advance 7.
  EXPECT_EQ(g.left, 1 << 16);
  EXPECT_EQ(g.bottom, 0);
  EXPECT_EQ(g.width, 5 << 16);
  EXPECT_EQ(g.height, 7 << 16);
  EXPECT_EQ(g.advance_x, 7 << 16);
}

TEST(GlyphCache, FacesAreCutAt63Units) {
  FakeFonts fonts;
  const std::u16string longer(100, u'x');
  glyph_cache_select_font(&fonts.cache, longer.c_str(), 12, 0, 0);
  EXPECT_EQ(fonts.service.last_face, std::u16string(63, u'x'));
  glyph_cache_select_font(&fonts.cache, std::u16string(63, u'x').c_str(), 12, 0, 0);
  EXPECT_EQ(fonts.cache.slot_count, 1);
}

TEST(GlyphCache, BitmapsBelow24PixelsForPlainTextOnly) {
  FakeFonts fonts;
  struct Case {
    int px;
    int italic, bold;
    int bitmaps;
  } cases[] = {{23, 0, 0, 1}, {24, 0, 0, 0}, {10, 0, 1, 0}, {10, 1, 0, 0}, {12, 0, 0, 1}};
  for (const Case& k : cases) {
    glyph_cache_select_font(&fonts.cache, u"Arial", 12, k.italic, k.bold);
    glyph_cache_set_size(&fonts.cache, k.px);
    EXPECT_EQ(glyph_cache_uses_bitmaps(&fonts.cache), k.bitmaps) << k.px << " " << k.bold;
  }
  // Without a font nothing is made.
  glyph_cache_clear(&fonts.cache);
  GlyphInfo g;
  g.advance_x = 99;
  glyph_cache_glyph_metrics(&fonts.cache, u'A', &g);
  EXPECT_EQ(g.advance_x, 99);
}

TEST(CanvasText, MetricsAndAdvances) {
  FakeFonts fonts;
  Surface s(20, 20);
  fonts.attach(s);
  canvas_select_font(s.canvas, u"Scans", 0, 0);
  EXPECT_EQ(fonts.service.last_height, 12);
  int32_t ascent = 0, descent = 0, extent = 0;
  canvas_font_metrics(s.canvas, &ascent, &descent);
  EXPECT_EQ(ascent, 10);
  EXPECT_EQ(descent, 3);
  EXPECT_EQ(canvas_char_advance(s.canvas, u'A', &extent), 7);
  EXPECT_EQ(extent, 6);  // left 1 + width 5
  canvas_set_font_size(s.canvas, 4 * 30);
  EXPECT_EQ(fonts.service.last_height, 30);
  EXPECT_EQ(canvas_draw_text(s.canvas, 8, 40, u"A", 0), 0);
  EXPECT_EQ(s.at(3, 8), kWhite);
}

// Both ways of drawing put the fake's boxes at (pen + left, baseline - top).
TEST(CanvasText, BitmapAndOutlineRunsPlaceGlyphsAlike) {
  FakeFonts fonts;
  for (int px : {12, 30}) {
    Surface s(60, 30);
    fonts.attach(s);
    const int32_t width = draw(s, u"Arial", px, false, u"AB D", 10, 20);
    // One x offset (4 quarter pixels) apart, as the two ways answer.
    EXPECT_EQ(width, px < 24 ? 4 * 32 + 6 - 40 : 4 * 31 + 6 - 40) << px;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool ink = (in_fake_box(x, y, 10, 20, 2) || in_fake_box(x, y, 31, 20, 1));
        ASSERT_EQ(s.at(x, y), ink ? kBlack : kWhite) << px << " px at " << x << "," << y;
      }
  }
}

TEST(CanvasText, OutlinesFollowTheirRecords) {
  FakeFonts fonts;
  // 'O': two overlapping squares filled once by the winding rule; 'C': its
  // lines and the closing line, the cubic run left out.
  Surface s(40, 20);
  fonts.attach(s);
  draw(s, u"Arial", 30, false, u"OC", 2, 15);
  for (int x = 2; x < 9; ++x) EXPECT_EQ(s.at(x, 11), kBlack) << x;
  EXPECT_EQ(s.at(9, 11), kWhite);
  // Triangle (0, 0), (6, 0), (6, 7) after pen 9: above the diagonal only.
  EXPECT_EQ(s.at(9 + 5, 14), kBlack);
  EXPECT_EQ(s.at(9 + 1, 9), kWhite);
  EXPECT_EQ(s.at(9 + 5, 12), kBlack);

  // 'Q': control B0 to mid(B0, B1), then control B1 to B2, closed: compared with cairo.
  Surface q(24, 24);
  fonts.attach(q);
  draw(q, u"Arial", 30, false, u"Q", 4, 16);
  using Op = test::PathOp;
  const double ox = 16, oy = 64;  // quarter pixels
  const test::Path p = {{Op::kMove, ox, oy},
                        {Op::kQuad, ox + 16, oy - 32, ox, oy - 32},
                        {Op::kQuad, ox + 32, oy, ox + 32, oy - 32},
                        {Op::kLine, ox, oy}};
  const test::CairoImage ref = test::cairo_fill(p, 24, 24, CAIRO_FILL_RULE_WINDING);
  // A glyph this small is mostly edge: the mean difference is bounded loosely.
  test::expect_close(q, ref, "glyph_q", 0.02, -1, 8.0);
}

TEST(CanvasText, TranslucentTextIsBlendedPremultiplied) {
  FakeFonts fonts;
  for (int px : {12, 30}) {
    Surface s(30, 20, kRed);
    fonts.attach(s);
    draw(s, u"Arial", px, false, u"AA", 2, 15, kRed, 128);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(s.at(x, y), kRed) << px << " px at " << x << "," << y;
    Surface w(30, 20);
    fonts.attach(w);
    draw(w, u"Arial", px, false, u"A", 2, 15, kBlack, 128);
    EXPECT_EQ(w.at(4, 12), (Rgb{127, 127, 127})) << px;
  }
}

TEST(CanvasText, LargeGlyphBitmapsDrawWhole) {
  FakeFonts fonts;
  Surface s(130, 60);
  fonts.attach(s);
  const int32_t width = draw(s, u"Arial", 12, false, u"W", 10, 50);
  EXPECT_EQ(width, 4 * 10 + 2 - 40);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 130; ++x) {
      const bool ink = x >= 10 && x < 110 && y >= 10 && y < 50;
      ASSERT_EQ(s.at(x, y), ink ? kBlack : kWhite) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// FreeType

struct FaceCase {
  const char16_t* face;
  int italic, bold;
  const char* file;  // file name
  bool synthetic_bold, synthetic_italic;
};

TEST(FreeTypeFonts, FacesResolveThroughTheProgramsOwnConfiguration) {
  const FaceCase cases[] = {
      {u"arial", 0, 0, "LiberationSans-Regular.ttf", false, false},
      {u"Arial", 0, 1, "LiberationSans-Bold.ttf", false, false},
      {u"Arial", 1, 1, "LiberationSans-BoldItalic.ttf", false, false},
      {u"Times New Roman", 0, 0, "LiberationSerif-Regular.ttf", false, false},
      {u"\u51BC\u6781", 0, 0, "wqy-microhei.ttc", false, false},
      {u"\u51BC\u6781", 1, 1, "wqy-microhei.ttc", true, true},
      {u"Scans", 0, 0, "LiberationSans-Regular.ttf", false, false},
      {u"DejaVu Sans", 0, 0, "LiberationSans-Regular.ttf", false, false},
      {u"", 0, 0, "LiberationSans-Regular.ttf", false, false},
  };
  FreeTypeFontService freetype;
  for (const FaceCase& k : cases) {
    FontChoice choice;
    ASSERT_TRUE(freetype.resolve(k.face, k.italic, k.bold, &choice)) << freetype_config_path();
    EXPECT_EQ(choice.file.substr(choice.file.rfind('/') + 1), k.file);
    EXPECT_EQ(choice.synthetic_bold, k.synthetic_bold) << k.file;
    EXPECT_EQ(choice.synthetic_italic, k.synthetic_italic) << k.file;
  }
}

class FreeTypeReference : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    for (FT_Face f : faces_) FT_Done_Face(f);
    FT_Done_FreeType(library_);
  }
  FT_Face face(const char16_t* name, int px) {
    FontChoice choice;
    EXPECT_TRUE(fonts.service.resolve(name, 0, 0, &choice));
    FT_Face f = nullptr;
    EXPECT_EQ(FT_New_Face(library_, choice.file.c_str(), choice.index, &f), 0);
    FT_Set_Pixel_Sizes(f, 0, px);
    faces_.push_back(f);
    return f;
  }
  // FreeType's hinted monochrome glyphs at (pen + left, baseline - top),
  // the pen moving by the rounded advances: 1 for ink.
  std::vector<uint8_t> mono_line(FT_Face f, const std::u16string& text, int w, int h, int x, int y) {
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    int pen = x;
    for (char16_t ch : text) {
      EXPECT_EQ(FT_Load_Char(f, ch, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
      FT_GlyphSlot g = f->glyph;
      if (g->outline.n_points > 0) {
        EXPECT_EQ(FT_Render_Glyph(g, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& b = g->bitmap;
        for (unsigned r = 0; r < b.rows; ++r)
          for (unsigned c = 0; c < b.width; ++c)
            if (b.buffer[r * b.pitch + (c >> 3)] & (0x80 >> (c & 7))) {
              const int px = pen + g->bitmap_left + int(c), py = y - g->bitmap_top + int(r);
              if (px >= 0 && px < w && py >= 0 && py < h) mask[size_t(py) * w + px] = 1;
            }
      }
      pen += int((g->advance.x + 32) >> 6);
    }
    return mask;
  }
  Fonts<FreeTypeFontService> fonts;
  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
};

void expect_mono_equal(const Surface& s, const std::vector<uint8_t>& mask, const std::string& name) {
  int differ = 0, ink = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const bool want = mask[size_t(y) * s.width + x] != 0;
      ink += want;
      if (s.at(x, y) != (want ? kBlack : kWhite)) ++differ;
    }
  EXPECT_GT(ink, 50) << name;
  EXPECT_EQ(differ, 0) << name << ": " << test::dump_surface(s, name);
}

TEST_F(FreeTypeReference, TwelvePixelLatinMatchesFreeTypeMonoGlyphs) {
  const std::u16string text = u"Kestravon Scanner: Hamburgefonstiv 0123456789, (AVWy) j!";
  Surface s(420, 24);
  fonts.attach(s);
  draw(s, u"Arial", 12, false, text, 5, 16);
  expect_mono_equal(s, mono_line(face(u"Arial", 12), text, 420, 24, 5, 16), "liberation_12");
  // The text metrics follow the Windows rule from the OS/2 and hhea tables.
  int32_t ascent = 0, descent = 0;
  canvas_font_metrics(s.canvas, &ascent, &descent);
  FT_Face f = face(u"Arial", 12);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(ascent, int(os2->usWinAscent * 12.0 / f->units_per_EM + 0.5));
  EXPECT_EQ(descent, int(os2->usWinDescent * 12.0 / f->units_per_EM + 0.5));
}

TEST_F(FreeTypeReference, CjkTextUsesWenQuanYiMicroHei) {
  const std::u16string text = u"\u4E2D\u6587\u626B\u63CF\u5668";
  const std::vector<uint8_t> mask = mono_line(face(u"\u51BC\u6781", 12), text, 120, 24, 4, 16);
  Surface aliased(120, 24);
  fonts.attach(aliased);
  draw(aliased, u"\u51BC\u6781", 12, false, text, 4, 16);
  expect_mono_equal(aliased, mask, "cjk_alias");
  // A face without these characters borrows them from the same font.
  Surface fallback(120, 24);
  fonts.attach(fallback);
  draw(fallback, u"Scans", 12, false, text, 4, 16);
  expect_mono_equal(fallback, mask, "cjk_fallback");
}

// Western text in the East Asian face (the text buffer hands it every
// character of 256 and above, Help's curly quotes and bullets among them)
// is drawn from the Western face, narrow, plain and bold; the face's own
// metrics stay, so line heights do not move.
TEST_F(FreeTypeReference, WesternTextInTheEastAsianFaceStaysWestern) {
  const std::u16string text = u"\u201COn-line diagnostic\u201D \u2018it\u2019s\u2019 \u25CF \u00E9\u0151";
  for (const bool bold : {false, true}) {
    Surface aliased(240, 24), western(240, 24);
    fonts.attach(aliased);
    fonts.attach(western);
    draw(aliased, u"\u51BC\u6781", 12, bold, text, 4, 16);
    draw(western, u"Arial", 12, bold, text, 4, 16);
    int differ = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 240; ++x) differ += aliased.at(x, y) != western.at(x, y);
    EXPECT_EQ(differ, 0) << (bold ? "bold: " : "plain: ") << test::dump_surface(aliased, "western_in_alias");
  }
  Surface s(40, 40);
  fonts.attach(s);
  canvas_select_font(s.canvas, u"\u51BC\u6781", 0, 0);
  canvas_set_font_size(s.canvas, 4 * 16);
  int32_t ascent = 0, descent = 0, right = 0;
  canvas_font_metrics(s.canvas, &ascent, &descent);
  FT_Face wqy = face(u"\u51BC\u6781", 16);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(wqy, FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(ascent, int(os2->usWinAscent * 16.0 / wqy->units_per_EM + 0.5));
  EXPECT_EQ(descent, int(os2->usWinDescent * 16.0 / wqy->units_per_EM + 0.5));
  // A quote is a third of an ideograph's width.
  const int32_t quote = canvas_char_advance(s.canvas, 0x201C, &right);
  const int32_t ideograph = canvas_char_advance(s.canvas, 0x4E2D, &right);
  EXPECT_LT(3 * quote, ideograph + 4 * 2) << quote << " " << ideograph;
}

// A face without bold or italic files gets them made: more ink, and a slant.
TEST_F(FreeTypeReference, BoldAndItalicAreSynthesisedWhereMissing) {
  const std::u16string text = u"\u4E2D\u6587";
  auto ink = [&](int italic, int bold, int* top_left) {
    Surface s(80, 40);
    fonts.attach(s);
    canvas_select_font(s.canvas, u"\u51BC\u6781", italic, bold);
    canvas_set_font_size(s.canvas, 4 * 30);
    canvas_set_text_color(s.canvas, 0, 0, 0, 255);
    canvas_draw_text(s.canvas, 4 * 4, 4 * 32, text.data(), 2);
    double sum = 0;
    *top_left = 80;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) {
        sum += 255 - s.at(x, y).r;
        if (y < 10 && s.at(x, y).r < 128) *top_left = std::min(*top_left, x);
      }
    return sum;
  };
  int plain_left = 0, italic_left = 0, bold_left = 0;
  const double plain = ink(0, 0, &plain_left), bold = ink(0, 1, &bold_left), italic = ink(1, 0, &italic_left);
  EXPECT_GT(bold, plain * 1.1);
  EXPECT_NEAR(italic, plain, plain * 0.05);
  EXPECT_GT(italic_left, plain_left);  // the top leans to the right
}

// Our anti-aliased outlines against FreeType's gray rendering of the same
// outlines cut to quarter pixels.
TEST_F(FreeTypeReference, ThirtyPixelOutlinesMatchFreeTypeGray) {
  const std::u16string text = u"Scan Rawg 86%";
  const int w = 260, h = 44, x0 = 6, base = 34;
  Surface s(w, h);
  fonts.attach(s);
  draw(s, u"Arial", 30, false, text, x0, base);

  FT_Face f = face(u"Arial", 30);
  std::vector<uint8_t> gray(size_t(w) * h, 0);
  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.rows = h;
  target.width = w;
  target.pitch = w;
  target.buffer = gray.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  int pen = x0;
  for (char16_t ch : text) {
    ASSERT_EQ(FT_Load_Char(f, ch, FT_LOAD_NO_BITMAP), 0);
    FT_Outline& o = f->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      // 16.16 >> 14 as the cache converts (y measured downwards), back to
      // 26.6 with y measured upwards from the bitmap's bottom edge.
      const int64_t qx = (int64_t{o.points[i].x} * 1024) >> 14;
      const int64_t qy = (-int64_t{o.points[i].y} * 1024) >> 14;
      o.points[i].x = FT_Pos((qx + 4 * pen) * 16);
      o.points[i].y = FT_Pos((h - base) * 64 - qy * 16);
    }
    FT_Raster_Params params{};
    params.target = &target;
    params.source = &o;
    params.flags = FT_RASTER_FLAG_AA;
    FT_Outline_Render(library_, &o, &params);
    pen += int((f->glyph->advance.x + 32) >> 6);
  }
  // A positive pitch puts the top row first.
  auto ref = [&](int x, int y) { return int(gray[size_t(y) * w + x]); };
  double ink_ours = 0, ink_ref = 0;
  int differ_away = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int ours = 255 - s.at(x, y).r, theirs = ref(x, y);
      ink_ours += ours;
      ink_ref += theirs;
      bool flat = true;  // every neighbour fully in or fully out
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int v = x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h ? ref(x + dx, y + dy) : 0;
          if (v != theirs || (v != 0 && v != 255)) flat = false;
        }
      if (flat && ours != theirs) ++differ_away;
    }
  EXPECT_GT(ink_ref, 255.0 * 400);
  RecordProperty("ink_ratio", std::to_string(ink_ours / ink_ref));
  EXPECT_NEAR(ink_ours / ink_ref, 1.0, 0.02) << test::dump_surface(s, "outline_30");
  EXPECT_EQ(differ_away, 0) << test::dump_surface(s, "outline_30");
}

}  // namespace
}  // namespace kv::raster
