// PDF417 drawing: start pattern, row indicators, codewords and stop pattern,
// row by row onto the current page.
#include <cstring>

#include "sheets/bitmap_pages.h"
#include "sheets/colour_mono.h"
#include "sheets/fill_1bpp.h"
#include "sheets/pdf417.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {
namespace {

constexpr uint8_t kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
constexpr uint8_t kStop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};

// Draws the bars of alternating bar and space widths; returns the new x.
int draw_bars(const SolidRects& dark, const uint8_t* widths, int count, int x, int y, int module, int height) {
  for (int i = 0; i < count; ++i) {
    const int w = widths[i] * module;
    if (i % 2 == 0) dark.fill(x, y, x + w - 1, y + height - 1);
    x += w;
  }
  return x;
}

int draw_codeword(const SolidRects& dark, int cluster_index, int codeword, int x, int y, int module, int height) {
  uint8_t widths[8];
  pdf417_codeword_bars(pdf417_pattern(cluster_index, codeword), widths);
  return draw_bars(dark, widths, 8, x, y, module, height);
}

// A pattern of 17 modules that starts with a bar and has four bars and four
// spaces: its bars are its set bits, one pixel each at module width 1.
bool plain_pattern(uint32_t pattern) {
  return (pattern >> 16) == 1 && __builtin_popcount((pattern ^ (pattern >> 1)) & 0xFFFF) == 7;
}

// Sets the 17 module bits of `pattern` into `row` from pixel x on; answers x + 17.
int put_pattern(uint8_t* row, uint32_t pattern, int x) {
  const uint32_t bits = pattern << (15 - (x & 7));  // the first module at bit 31
  uint8_t* p = row + (x >> 3);
  p[0] |= static_cast<uint8_t>(bits >> 24);
  p[1] |= static_cast<uint8_t>(bits >> 16);
  p[2] |= static_cast<uint8_t>(bits >> 8);
  p[3] |= static_cast<uint8_t>(bits);
  return x + 17;
}

}  // namespace

void pdf417_codeword_bars(uint32_t pattern, uint8_t* widths) {
  int element = 0;
  int bit = 1;  // bar first
  for (int i = 0; i < 8; ++i) widths[i] = 0;
  for (int m = 16; m >= 0 && element < 8; --m) {
    const int v = (pattern >> m) & 1;
    if (v != bit) {
      ++element;
      bit = v;
      if (element == 8) break;
    }
    ++widths[element];
  }
}

void pdf417_row_indicators(int row, int rows, int columns, int level, int* left, int* right) {
  const int b = 30 * (row / 3), a = (rows - 1) / 3, c = 3 * level + (rows - 1) % 3, d = columns - 1;
  switch (row % 3) {
    case 0: *left = b + a; *right = b + d; break;
    case 1: *left = b + c; *right = b + a; break;
    default: *left = b + d; *right = b + c; break;
  }
}

void draw_pdf417_rows(SheetGenerator& g, const Pdf417Options* o, int x, int y) {
  const uint16_t* cw = g.pdf.codewords;
  if (!cw) return;
  // Locals: the scratch row's byte stores may alias anything reached through a pointer.
  const int m = o->module_width, h = o->row_height, rows = o->rows, columns = o->columns, level = o->level;
  const SolidRects dark(g.pages, kPaletteDark);
  // Every pixel row of a symbol row is the same: its bars are drawn once into
  // a scratch row laid out as a page row, then stamped h times.
  uint8_t* scratch = g.pdf.row;
  const int stride = dark.stride();
  for (int r = 0; r < rows; ++r) {
    const int k = r % 3;
    const int top = y + r * h;
    int left, right;
    pdf417_row_indicators(r, rows, columns, level, &left, &right);
    const auto bars = [&](const SolidRects& to, int bar_top, int bar_height) {
      int px = draw_bars(to, kStart, 8, x, bar_top, m, bar_height);
      px = draw_codeword(to, k, left, px, bar_top, m, bar_height);
      for (int c = 0; c < columns; ++c) px = draw_codeword(to, k, cw[r * columns + c], px, bar_top, m, bar_height);
      px = draw_codeword(to, k, right, px, bar_top, m, bar_height);
      return draw_bars(to, kStop, 9, px, bar_top, m, bar_height);
    };
    if (stride > 0 && x >= 0 && h > 0) {
      std::memset(scratch, 0, static_cast<size_t>(stride) + 4);
      const SolidRects row(scratch, stride, kPaletteDark);
      int end;
      if (m == 1) {
        // -1 once a pattern is of another shape or would leave the row.
        const auto put = [&](int codeword, int px) {
          const uint32_t pattern = pdf417_pattern(k, codeword);
          return px >= 0 && px + 17 <= stride * 8 && plain_pattern(pattern) ? put_pattern(scratch, pattern, px) : -1;
        };
        int px = put(left, draw_bars(row, kStart, 8, x, 0, 1, 1));
        for (int c = 0; c < columns; ++c) px = put(cw[r * columns + c], px);
        px = put(right, px);
        end = px >= 0 && px + 18 <= stride * 8 ? draw_bars(row, kStop, 9, px, 0, 1, 1) : -1;
        if (end < 0) {  // a pattern of another shape: the bars one by one
          std::memset(scratch, 0, static_cast<size_t>(stride) + 4);
          end = bars(row, 0, 1);
        }
      } else {
        end = bars(row, 0, 1);
      }
      if (end > x && dark.stamp(scratch, x, top, end - 1, top + h - 1)) continue;
    }
    bars(dark, top, h);  // the rectangles one by one, clipped
  }
}

void render_pdf417(SheetGenerator& g, const Pdf417Options* o, int x, int y) {
  const int width = (x + o->width + 33) & ~31;
  set_page_width(g.pages, width);
  set_clip_rect(g.pages, 0, width, 0, y + o->height + 2);
  draw_pdf417_rows(g, o, x, y);
  restore_page_defaults(g.pages);
}

}  // namespace kv::sheet
