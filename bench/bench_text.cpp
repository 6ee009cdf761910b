// Text on the 822 x 610 back buffer through the glyph cache and the canvas,
// against FreeType rendering the same glyphs in the same run (load, render,
// and copy into a buffer at the pen): 2000 Latin glyphs at 12 px (1-bit
// glyph bitmaps; FreeType's monochrome renderer), 2000 at 24 px (outlines
// with 4 x 4 anti-aliasing; FreeType's gray renderer) and 2000 CJK glyphs at
// 12 px. Cold runs start with an empty glyph cache (ours) or freshly opened
// faces (FreeType); warm runs repeat them.
//
// Figures: ms for the 2000 glyphs (best of the runs). Targets (RESULT
// lines, warm against warm): 12 px Latin and CJK at least 3x faster than
// FreeType, 24 px at most 1.5x FreeType gray.
//
//   bench_text [runs] [case] [ours] [--short]
//   (case: a number from 0 to run that case only; "ours": our warm runs
//    alone, for profiling; --short: one run of the first case)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_report.h"

#include "raster/canvas.h"
#include "text/canvas_text.h"
#include "text/font_service_freetype.h"
#include "text/glyph_cache.h"

using namespace kv::raster;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 822, kH = 610, kGlyphs = 2000;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::u16string latin() {
  const std::u16string pangram = u"The quick brown fox jumps over the lazy dog; SCANNER 0123456789 (Kestravon). ";
  std::u16string s;
  while (s.size() < kGlyphs) s += pangram;
  return s.substr(0, kGlyphs);
}

std::u16string cjk() {
  std::u16string s;
  for (int i = 0; i < kGlyphs; ++i) s.push_back(static_cast<char16_t>(0x4E00 + (i * 7919) % 3000));
  return s;
}

struct Target {
  std::vector<uint8_t> bytes;
  PixelBuffer pb;
  Canvas* canvas = nullptr;
  int owner = 0;
  Target() : bytes(size_t((kW * 3 + 3) & ~3) * kH, 0xFF) {
    pb.owner = &owner;
    pb.bottom_up = 1;
    pb.width = kW;
    pb.height = kH;
    pb.bits_per_pixel = 24;
    pb.stride = (kW * 3 + 3) & ~3;
    pb.pixels = bytes.data();
    pb.format = kFormat24;
    canvas = create_canvas(&pb);
  }
  ~Target() { destroy_canvas(canvas); }
};

// Lines of `per_line` glyphs down the buffer; ms.
double ours(Target& t, const std::u16string& text, const char16_t* face, int px, bool cold) {
  if (cold) glyph_cache_clear(glyph_cache_get(t.canvas));
  const Clock::time_point t0 = Clock::now();
  canvas_select_font(t.canvas, face, 0, 0);
  canvas_set_font_size(t.canvas, px * 4);
  canvas_set_text_color(t.canvas, 0, 0, 0, 255);
  const int per_line = px < 20 ? 100 : 50, line = px + px / 3;
  for (size_t at = 0, row = 0; at < text.size(); at += per_line, ++row) {
    const int n = static_cast<int>(std::min<size_t>(per_line, text.size() - at));
    const int y = (static_cast<int>(row) * line) % (kH - line) + px;
    canvas_draw_text(t.canvas, 4 * 4, 4 * y, text.data() + at, n);
  }
  return ms_since(t0);
}

// FreeType: load, render and copy each glyph into an 8-bit buffer; ms.
double freetype(FT_Library lib, const std::string& file, int index, const std::u16string& text, int px, bool mono,
                std::vector<uint8_t>& out, FT_Face* keep) {
  const Clock::time_point t0 = Clock::now();
  FT_Face face = *keep;
  if (!face) {
    if (FT_New_Face(lib, file.c_str(), index, &face) != 0) return -1;
    FT_Set_Pixel_Sizes(face, 0, px);
  }
  const int per_line = px < 20 ? 100 : 50, line = px + px / 3;
  int pen = 4, row = 0, count = 0;
  for (char16_t ch : text) {
    if (count++ % per_line == 0) {
      pen = 4;
      ++row;
    }
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : 0);
    if (FT_Load_Char(face, ch, flags) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    const int y0 = (row * line) % (kH - line) + px - g->bitmap_top;
    for (unsigned r = 0; r < b.rows; ++r) {
      const int y = y0 + static_cast<int>(r);
      if (y < 0 || y >= kH) continue;
      const uint8_t* src = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
      for (unsigned c = 0; c < b.width; ++c) {
        const int x = pen + g->bitmap_left + static_cast<int>(c);
        if (x < 0 || x >= kW) continue;
        const uint8_t v = mono ? ((src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0) : src[c];
        if (v) out[size_t(y) * kW + x] = v;
      }
    }
    pen += static_cast<int>((g->advance.x + 32) >> 6);
  }
  *keep = face;
  return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) != "--short") args.push_back(argv[i]);
  const int runs = quick ? 1 : !args.empty() ? std::max(1, std::atoi(args[0].c_str())) : 20;
  const int only = quick ? 0 : args.size() > 1 ? std::atoi(args[1].c_str()) : -1;
  const bool ours_only = args.size() > 2 && args[2] == "ours";
  set_font_service(nullptr);
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  struct Case {
    const char* name;
    const char16_t* face;
    std::u16string text;
    int px;
    bool mono;
    const char* figure;
    double goal;  // largest ratio ours warm / FreeType warm that meets it
  };
  const Case cases[] = {
      {"Latin 12 px", u"Arial", latin(), 12, true, "text: 12 px Latin warm vs FreeType mono", 0.33},
      {"Latin 24 px", u"Arial", latin(), 24, false, "text: 24 px outlines warm vs FreeType gray", 1.5},
      {"CJK 12 px", u"\u51BC\u6781", cjk(), 12, true, "text: 12 px CJK warm vs FreeType mono", 0.33}};
  bool measured = true;
  std::printf("%-12s %10s %10s %10s %10s %8s\n", "2000 glyphs", "ours cold", "ours warm", "FT cold", "FT warm",
              "warm x");
  Target t;
  for (const Case& k : cases) {
    if (only >= 0 && &k != &cases[only]) continue;
    FontChoice choice;
    if (!freetype_resolve_font(k.face, 0, 0, &choice)) {
      std::printf("%s: no font\n", k.name);
      measured = false;
      continue;
    }
    double cold = 1e9, warm = 1e9, ft_cold = 1e9, ft_warm = 1e9;
    std::vector<uint8_t> ft_out(size_t(kW) * kH);
    if (ours_only) {
      for (int r = 0; r < runs; ++r) warm = std::min(warm, ours(t, k.text, k.face, k.px, false));
      std::printf("%-12s %10s %10.3f\n", k.name, "", warm);
      continue;
    }
    for (int r = 0; r < runs; ++r) {
      cold = std::min(cold, ours(t, k.text, k.face, k.px, true));
      warm = std::min(warm, ours(t, k.text, k.face, k.px, false));
      FT_Face face = nullptr;
      ft_cold = std::min(ft_cold, freetype(lib, choice.file, choice.index, k.text, k.px, k.mono, ft_out, &face));
      ft_warm = std::min(ft_warm, freetype(lib, choice.file, choice.index, k.text, k.px, k.mono, ft_out, &face));
      FT_Done_Face(face);
    }
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f %8.2f\n", k.name, cold, warm, ft_cold, ft_warm, ft_warm / warm);
    if (!(warm > 0 && warm < 1e9) || !(ft_warm > 0 && ft_warm < 1e9)) measured = false;
    kv::bench::report_ratio(k.figure, warm, ft_warm, "ms", k.goal);
  }
  FT_Done_FreeType(lib);
  return measured ? 0 : 1;
}
