// Text on the 822 x 610 back buffer (24 bits, bottom-up) through the canvas
// and its glyph cache, against FreeType as an application would use it: the
// cache subsystem (FTC_Manager with an FTC_CMapCache for character codes and
// an FTC_SBitCache for the rendered glyphs, room enough for every scene's
// glyphs), its bitmaps blended into a buffer of the same format, at the
// same pens, in the same colour, with the same arithmetic (an opaque colour
// stored where a pixel is fully covered, the colour scaled by the coverage
// blended over it elsewhere). Small plain text is drawn by both from hinted 1-bit glyphs
// (FreeType's monochrome renderer), larger or bold text by ours from
// outlines with 4 x 4 anti-aliasing and by FreeType's gray renderer.
//
// Scenes: 2000 Latin glyphs at 12 px, 2000 CJK glyphs at 12 px (3000
// different characters, so the caches hold many), 2000 Latin glyphs at
// 24 px, and a page of mixed text (headings at 24 px, bold labels and
// Latin and CJK body text at 12 px). Warm figures are the best of the runs
// after a warm-up; cold ones start from an empty glyph cache (ours) or a
// reset cache manager (FreeType), and are printed with their ratio.
//
// RESULT lines: warm, ours against FreeType in the same run; every scene's
// goal is at most 1.0x.
//
//   bench_text [runs] [scene] [ours|freetype] [--short]
//   (scene: a number from 0 to run that scene only; "ours" or "freetype":
//    that side's warm runs alone, for profiling; --short: every scene once
//    after one warm-up, no cold runs)
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "pixel_buffer24.h"

#include "raster/canvas.h"
#include "text/canvas_text.h"
#include "text/font_service_freetype.h"
#include "text/glyph_cache.h"

using namespace kv::raster;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 822, kH = 610, kStride = (kW * 3 + 3) & ~3;
constexpr int kGlyphs = 2000;
constexpr uint8_t kRed = 24, kGreen = 40, kBlue = 96;  // the text colour, opaque

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

const char16_t* const kLatinFace = u"Arial";
const char16_t* const kCjkFace = u"\u51BC\u6781";

// One line of text: face, style, size in pixels, baseline origin in pixels.
struct Line {
  const char16_t* face;
  int bold;
  int px;
  int x, y;
  std::u16string text;
};

struct Scene {
  const char* name;
  const char* figure;
  std::vector<Line> lines;
};

std::u16string repeat_to(const std::u16string& base, size_t n, size_t from = 0) {
  std::u16string s;
  while (s.size() < n + from) s += base;
  return s.substr(from, n);
}

const std::u16string kPangram = u"The quick brown fox jumps over the lazy dog; SCANNER 0123456789 (Kestravon). ";

std::u16string cjk(size_t n, size_t seed) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(0x4E00 + ((seed + i) * 7919) % 3000));
  return s;
}

// kGlyphs characters in lines of `per_line`, down the buffer and round
// again from the top.
std::vector<Line> block(const char16_t* face, int px, int per_line, bool chinese) {
  std::vector<Line> lines;
  const int step = px + px / 3;
  for (int at = 0, row = 0; at < kGlyphs; at += per_line, ++row) {
    const size_t n = static_cast<size_t>(std::min(per_line, kGlyphs - at));
    const int y = (row * step) % (kH - step) + px;
    lines.push_back({face, 0, px, 4, y, chinese ? cjk(n, static_cast<size_t>(at)) : repeat_to(kPangram, n, at)});
  }
  return lines;
}

// A settings page: a heading at 24 px, then groups of a bold 12 px label
// and body lines of Latin and CJK text at 12 px.
std::vector<Line> page() {
  static const char16_t* const kBody[] = {
      u"Transmit the code identifier before the data; the suffix follows the check digit.",
      u"Scanning mode: trigger, presentation or continuous (timeout 5000 ms, 9600 baud).",
      u"Add prefix \"AIM\" and terminator CR+LF to every barcode of the selected symbologies.",
      u"Code 128, GS1-128, EAN-13/UPC-A with add-on 2 or 5, Data Matrix and PDF417 enabled.",
  };
  std::vector<Line> lines;
  int y = 28, n = 0;
  lines.push_back({kLatinFace, 0, 24, 8, y, u"Kestravon A334 configuration: symbologies and output"});
  y += 14;
  for (int group = 0; y < kH - 20; ++group) {
    y += 18;
    lines.push_back({kLatinFace, 1, 12, 8, y, u"Group " + std::u16string(1, u'A' + group % 26) + u": data format"});
    for (int k = 0; k < 4 && y < kH - 20; ++k, ++n) {
      y += 15;
      if (n % 3 == 2)
        lines.push_back({kCjkFace, 0, 12, 20, y, cjk(48, static_cast<size_t>(97 * n))});
      else
        lines.push_back({kLatinFace, 0, 12, 20, y, kBody[n % 4]});
    }
  }
  return lines;
}

// Our side: the canvas on its own buffer, with its fonts and glyph cache.
struct Ours {
  FreeTypeFontService fonts;
  GlyphCache glyphs{&fonts};
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t{kStride} * kH, 0xFF);
  int owner = 0;
  PixelBuffer pb = kv::raster::test::pixel_buffer24(&owner, kW, kH, kStride, true, bytes.data());
  Canvas* canvas = with_glyphs(create_canvas(&pb), &glyphs);
  ~Ours() { destroy_canvas(canvas); }

  static Canvas* with_glyphs(Canvas* c, GlyphCache* glyphs) {
    if (c) c->glyph_cache = glyphs;
    return c;
  }

  void draw(const Scene& s) {
    for (const Line& l : s.lines) {
      canvas_select_font(canvas, l.face, 0, l.bold);
      canvas_set_font_size(canvas, l.px * 4);
      canvas_set_text_color(canvas, kRed, kGreen, kBlue, 255);
      canvas_draw_text(canvas, 4 * l.x, 4 * l.y, l.text.data(), static_cast<int32_t>(l.text.size()));
    }
  }
  void clear_cache() { glyph_cache_clear(&glyphs); }
};

// The anchor: FreeType's cache subsystem and a blit into the same format.
struct FaceFile {
  std::string path;
  int index;
};

FT_Error request_face(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
  const auto* f = static_cast<const FaceFile*>(id);
  const FT_Error e = FT_New_Face(lib, f->path.c_str(), f->index, face);
  if (e == 0) FT_Select_Charmap(*face, FT_ENCODING_UNICODE);
  return e;
}

struct Anchor {
  FT_Library lib = nullptr;
  FTC_Manager manager = nullptr;
  FTC_CMapCache cmaps = nullptr;
  FTC_SBitCache sbits = nullptr;
  std::map<std::pair<std::u16string, int>, FaceFile> faces;  // (face, bold): file
  FreeTypeFontService resolver;  // which file ours takes for a face
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t{kStride} * kH, 0xFF);
  bool ok = false;

  Anchor() {
    if (FT_Init_FreeType(&lib) != 0) return;
    // Room for every glyph of the scenes, as ours keeps them all.
    ok = FTC_Manager_New(lib, 8, 16, 16u << 20, request_face, nullptr, &manager) == 0 &&
         FTC_CMapCache_New(manager, &cmaps) == 0 && FTC_SBitCache_New(manager, &sbits) == 0;
  }
  ~Anchor() {
    if (manager) FTC_Manager_Done(manager);
    if (lib) FT_Done_FreeType(lib);
  }
  // The file our font service chooses for the face; null without one.
  FaceFile* face(const char16_t* name, int bold) {
    auto key = std::make_pair(std::u16string(name), bold);
    auto it = faces.find(key);
    if (it != faces.end()) return &it->second;
    FontChoice choice;
    if (!resolver.resolve(name, 0, bold, &choice)) return nullptr;
    return &faces.emplace(key, FaceFile{choice.file, choice.index}).first->second;
  }

  // The text colour, set at run time as an application sets it.
  uint8_t red = 0, green = 0, blue = 0;

  // The opaque text colour where the coverage is whole; elsewhere the
  // colour scaled by the coverage blended over the pixel, as ours blends
  // (d * (256 - a) >> 8 plus the premultiplied colour).
  void put(uint8_t* p, unsigned cover) const {
    if (cover >= 255) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
      return;
    }
    const unsigned k = 256 - cover;
    p[0] = static_cast<uint8_t>(((p[0] * k) >> 8) + ((blue * cover) >> 8));
    p[1] = static_cast<uint8_t>(((p[1] * k) >> 8) + ((green * cover) >> 8));
    p[2] = static_cast<uint8_t>(((p[2] * k) >> 8) + ((red * cover) >> 8));
  }

  void blit(const FTC_SBitRec& g, int pen_x, int base_y) {
    const int x0 = pen_x + g.left, y0 = base_y - g.top;
    const int c0 = std::max(0, -x0), c1 = std::min<int>(g.width, kW - x0);
    const int r0 = std::max(0, -y0), r1 = std::min<int>(g.height, kH - y0);
    for (int r = r0; r < r1; ++r) {
      const uint8_t* src = g.buffer + r * g.pitch;
      uint8_t* dst = bytes.data() + size_t(kH - 1 - (y0 + r)) * kStride + 3 * size_t(x0);  // bottom-up
      if (g.format == FT_PIXEL_MODE_MONO) {
        for (int c = c0; c < c1; ++c)
          if ((src[c >> 3] >> (7 - (c & 7))) & 1) put(dst + 3 * c, 255);
      } else {
        for (int c = c0; c < c1; ++c)
          if (src[c]) put(dst + 3 * c, src[c]);
      }
    }
  }

  bool draw(const Scene& s) {
    for (const Line& l : s.lines) {
      FaceFile* f = face(l.face, l.bold);
      if (!f) return false;
      FTC_ImageTypeRec type;
      type.face_id = f;
      type.width = 0;
      type.height = static_cast<FT_UInt>(l.px);
      // Our small plain text is 1-bit, everything else anti-aliased.
      const bool mono = l.px < 24 && !l.bold;
      type.flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
      red = kRed;
      green = kGreen;
      blue = kBlue;
      int pen = l.x;
      for (char16_t ch : l.text) {
        const FT_UInt index = FTC_CMapCache_Lookup(cmaps, f, -1, ch);
        FTC_SBit g = nullptr;
        if (FTC_SBitCache_Lookup(sbits, &type, index, &g, nullptr) != 0 || !g) continue;
        if (g->buffer) blit(*g, pen, l.y);
        pen += g->xadvance;
      }
    }
    return true;
  }
  void clear_cache() { FTC_Manager_Reset(manager); }
};

// Pixels the text touched (not white).
size_t ink(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = bytes.data() + size_t(y) * kStride + 3 * x;
      n += (p[0] & p[1] & p[2]) != 0xFF;
    }
  return n;
}

template <typename F>
double best_ms(int runs, F&& f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point t0 = Clock::now();
    f();
    best = std::min(best, ms_since(t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) != "--short") args.push_back(argv[i]);
  const int runs = quick ? 1 : !args.empty() ? std::max(1, std::atoi(args[0].c_str())) : 30;
  const int only = args.size() > 1 ? std::atoi(args[1].c_str()) : -1;
  const std::string side = args.size() > 2 ? args[2] : "";

  const Scene scenes[] = {
      {"Latin 12 px", "text: 12 px Latin warm vs cached FreeType", block(kLatinFace, 12, 100, false)},
      {"CJK 12 px", "text: 12 px CJK warm vs cached FreeType", block(kCjkFace, 12, 60, true)},
      {"Latin 24 px", "text: 24 px Latin warm vs cached FreeType", block(kLatinFace, 24, 50, false)},
      {"page", "text: mixed page warm vs cached FreeType", page()},
  };
  Ours ours;
  Anchor ft;
  if (!ours.canvas || !ft.ok) {
    std::printf("no canvas or no FreeType cache\n");
    return 1;
  }
  bool measured = true;
  std::printf("%-12s %7s %10s %10s %7s %10s %10s %7s\n", "scene", "glyphs", "ours cold", "FT cold", "cold x",
              "ours warm", "FT warm", "warm x");
  for (size_t i = 0; i < std::size(scenes); ++i) {
    if (only >= 0 && static_cast<size_t>(only) != i) continue;
    const Scene& s = scenes[i];
    size_t glyphs = 0;
    for (const Line& l : s.lines) glyphs += l.text.size();
    if (side == "ours" || side == "freetype") {
      const bool mine = side == "ours";
      mine ? ours.draw(s) : (void)ft.draw(s);
      const double ms = best_ms(runs, [&] { mine ? ours.draw(s) : (void)ft.draw(s); });
      std::printf("%-12s %7zu %s warm %.3f ms\n", s.name, glyphs, side.c_str(), ms);
      continue;
    }
    // Cold: the first drawing after the caches were emptied.
    double cold = 0, ft_cold = 0;
    const int cold_runs = quick ? 0 : std::max(1, runs / 6);
    if (cold_runs > 0) {
      cold = best_ms(cold_runs, [&] {
        ours.clear_cache();
        ours.draw(s);
      });
      ft_cold = best_ms(cold_runs, [&] {
        ft.clear_cache();
        ft.draw(s);
      });
      // The cold runs timed the clearing too; take it out.
      cold -= best_ms(cold_runs, [&] { ours.clear_cache(); });
      ft_cold -= best_ms(cold_runs, [&] { ft.clear_cache(); });
    }
    // Warm-up, then runs taken in turns so that both see the same machine.
    for (int w = 0; w < 2; ++w) {
      ours.draw(s);
      if (!ft.draw(s)) measured = false;
    }
    double warm = 1e30, ft_warm = 1e30;
    for (int r = 0; r < runs; ++r) {
      warm = std::min(warm, best_ms(1, [&] { ours.draw(s); }));
      ft_warm = std::min(ft_warm, best_ms(1, [&] { ft.draw(s); }));
    }
    if (cold_runs > 0)
      std::printf("%-12s %7zu %10.3f %10.3f %7.2f %10.3f %10.3f %7.2f\n", s.name, glyphs, cold, ft_cold,
                  ft_cold > 0 ? cold / ft_cold : 0.0, warm, ft_warm, warm / ft_warm);
    else
      std::printf("%-12s %7zu %10s %10s %7s %10.3f %10.3f %7.2f\n", s.name, glyphs, "-", "-", "-", warm, ft_warm,
                  warm / ft_warm);
    if (!(warm > 0 && warm < 1e30) || !(ft_warm > 0 && ft_warm < 1e30)) measured = false;
    kv::bench::report_ratio(s.figure, warm, ft_warm, "ms", 1.0);
  }
  // Both sides must have drawn comparable text, or the ratios mean nothing.
  const size_t ours_ink = ink(ours.bytes), ft_ink = ink(ft.bytes);
  std::printf("ink: ours %zu pixels, FreeType %zu\n", ours_ink, ft_ink);
  if (side.empty() && (ours_ink == 0 || ft_ink == 0 || ours_ink > 2 * ft_ink || ft_ink > 2 * ours_ink)) {
    std::printf("the two sides drew different text\n");
    measured = false;
  }
  return measured ? 0 : 1;
}
