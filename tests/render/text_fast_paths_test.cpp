// Outline text painted from cached glyph coverage against the scan of the
// same outlines (fast paths off): the same bytes for random runs, sizes,
// styles, colours and pen phases, with glyphs that share pixels, touch the
// surface's edges or lie partly outside it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "raster/fast_paths.h"
#include "text/canvas_text.h"
#include "text/glyph_cache.h"
#include "text/glyph_coverage.h"

namespace kv::raster {
namespace {

using test::Surface;

struct TextRun {
  std::u16string text;
  int px, italic, bold, x, y, r, g, b, a;
};

std::vector<TextRun> random_runs(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::u16string chars = u"AVAWTofiffl.,;:!?()[]{}/\\|@#%&*gjpqyQW0123456789 \u00C9\u00E5\u00DF\u4E2D";
  std::vector<TextRun> runs;
  for (int i = pick(1, 4); i > 0; --i) {
    TextRun r;
    for (int n = pick(1, 40); n > 0; --n) r.text.push_back(chars[static_cast<size_t>(pick(0, int(chars.size()) - 1))]);
    r.px = pick(24, 60);
    r.italic = pick(0, 3) == 0;
    r.bold = pick(0, 3) == 0;
    r.x = pick(-200, 900);  // quarter pixels: every pen phase
    r.y = pick(-40, 480);
    r.r = pick(0, 255);
    r.g = pick(0, 255);
    r.b = pick(0, 255);
    r.a = pick(0, 2) ? 255 : pick(0, 255);
    runs.push_back(r);
  }
  return runs;
}

std::vector<uint8_t> draw_runs(const std::vector<TextRun>& runs, bool fast, int32_t* widths) {
  Surface s(200, 100, {30, 200, 90});
  set_fast_paths_enabled(fast);
  for (size_t i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs[i];
    canvas_select_font(s.canvas, u"Arial", r.italic, r.bold);
    canvas_set_font_size(s.canvas, r.px * 4);
    canvas_set_text_color(s.canvas, r.r, r.g, r.b, r.a);
    widths[i] = canvas_draw_text(s.canvas, r.x, r.y, r.text.data(), static_cast<int32_t>(r.text.size()));
  }
  set_fast_paths_enabled(true);
  return s.bytes;
}

// Whether any cached record of the current font holds coverage.
bool coverage_made() {
  const GlyphCache* c = glyph_cache_get(nullptr);
  for (int i = 0; i < c->slot_count; ++i)
    for (const GlyphRecord* head : c->slots[i].glyphs)
      for (const GlyphRecord* r = head; r; r = r->next)
        for (const GlyphCoverage* g : r->coverage)
          if (g) return true;
  return false;
}

TEST(TextFastPaths, CoverageRunsPaintTheScannedBytes) {
  set_font_service(nullptr);
  for (unsigned seed = 1; seed <= 150; ++seed) {
    const std::vector<TextRun> runs = random_runs(seed);
    int32_t fast_widths[8], scan_widths[8];
    const std::vector<uint8_t> fast = draw_runs(runs, true, fast_widths);
    const std::vector<uint8_t> scanned = draw_runs(runs, false, scan_widths);
    ASSERT_EQ(fast, scanned) << "seed " << seed;
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(fast_widths[i], scan_widths[i]) << "seed " << seed;
  }
  EXPECT_TRUE(coverage_made());
}

// Italic and bold runs whose glyphs reach over their neighbours, at every
// pen phase: shared pixels are summed by the scan.
TEST(TextFastPaths, GlyphsSharingPixelsPaintTheScannedBytes) {
  set_font_service(nullptr);
  for (const char16_t* text : {u"ffffjjjj////", u"AVAVWAVATyTy", u"rvrvrv\\\\xx"})
    for (int italic : {0, 1})
      for (int phase = 0; phase < 16; ++phase) {
        const std::vector<TextRun> runs = {
            {text, 40 + phase, italic, 1 - italic, 8 + (phase & 3), 200 + (phase >> 2), 10, 20, 30, phase & 1 ? 255 : 150}};
        int32_t fast_width, scan_width;
        ASSERT_EQ(draw_runs(runs, true, &fast_width), draw_runs(runs, false, &scan_width))
            << "italic " << italic << " phase " << phase;
        ASSERT_EQ(fast_width, scan_width);
      }
}

}  // namespace
}  // namespace kv::raster
