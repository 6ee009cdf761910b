// PDF417 drawing: start pattern, row indicators, codewords and stop pattern,
// row by row onto the current page.
#include "dovover/bitmap_pages.h"
#include "dovover/colour_mono.h"
#include "dovover/fill_1bpp.h"
#include "dovover/pdf417.h"

namespace kv::sheet {
namespace {

// Draws a PDF417 symbol onto the current page. render_pdf417 widens the page and clips it, draws
// every row, then restores the page defaults. Each row is the start pattern, a left row indicator,
// the row's data codewords, a right row indicator and the stop pattern, all drawn in cluster row %
// 3. pdf417_codeword_bars turns a codeword's pattern into eight run widths, and draw_bars fills
// only the even-indexed runs, which are the bars.
constexpr uint8_t kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
constexpr uint8_t kStop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};

// Draws the bars of alternating bar and space widths; returns the new x.
int draw_bars(const uint8_t* widths, int count, int x, int y, int module, int height) {
  for (int i = 0; i < count; ++i) {
    // Widths are in modules, so each is scaled to pixels; the start pattern spans 17 modules and
    // the stop pattern 18.
    const int w = widths[i] * module;
    if (i % 2 == 0) draw_filled_rect(x, y, x + w - 1, y + height - 1, kPaletteDark);
    x += w;
  }
  return x;
}

int draw_codeword(int cluster_index, int codeword, int x, int y, int module, int height) {
  uint8_t widths[8];
  pdf417_codeword_bars(pdf417_pattern(cluster_index, codeword), widths);
  return draw_bars(widths, 8, x, y, module, height);
}

}  // namespace

void pdf417_codeword_bars(uint32_t pattern, uint8_t* widths) {
  int element = 0;
  int bit = 1;  // bar first
  for (int i = 0; i < 8; ++i) widths[i] = 0;
  // Bits 16 down to 0 are read; each change of bit value starts the next run, and the loop stops
  // once eight runs are counted.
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
  // Example: with rows = 10 and row = 4, b = 30 and a = 3; row % 3 = 1 gives left = 30 + 3*level
  // and right = 33.
  const int b = 30 * (row / 3), a = (rows - 1) / 3, c = 3 * level + (rows - 1) % 3, d = columns - 1;
  switch (row % 3) {
    case 0: *left = b + a; *right = b + d; break;
    case 1: *left = b + c; *right = b + a; break;
    default: *left = b + d; *right = b + c; break;
  }
}

void draw_pdf417_rows(const Pdf417Options* o, int x, int y) {
  const uint16_t* cw = pdf417_codewords();
  // A null codeword table draws nothing.
  if (!cw) return;
  const int m = o->module_width, h = o->row_height;
  for (int r = 0; r < o->rows; ++r) {
    const int k = r % 3;
    const int top = y + r * h;
    int left, right;
    pdf417_row_indicators(r, o->rows, o->columns, o->level, &left, &right);
    int px = draw_bars(kStart, 8, x, top, m, h);
    px = draw_codeword(k, left, px, top, m, h);
    // cw is row-major and must hold rows * columns entries.
    for (int c = 0; c < o->columns; ++c) px = draw_codeword(k, cw[r * o->columns + c], px, top, m, h);
    px = draw_codeword(k, right, px, top, m, h);
    draw_bars(kStop, 9, px, top, m, h);
  }
}

void render_pdf417(const Pdf417Options* o, int x, int y) {
  // Rounds down to a multiple of 32; for x = 0 and width 100, 133 & ~31 gives 128.
  const int width = (x + o->width + 33) & ~31;
  set_page_width(width);
  set_clip_rect(0, width, 0, y + o->height + 2);
  draw_pdf417_rows(o, x, y);
  restore_page_defaults();
}

}  // namespace kv::sheet
