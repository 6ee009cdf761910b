// Data Matrix module placement (ISO/IEC 16022 Annex F) and drawing.
#include <cstring>

#include "sheets/colour_mono.h"
#include "sheets/data_matrix.h"
#include "sheets/fill_1bpp.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {
namespace {

// Fills the mapping matrix: cell = codeword number (from 1) x 8 + bit
// (7 the most significant), 1 for a fixed dark module, 0 for none.
class Placement {
 public:
  Placement(uint16_t* cells, int nrow, int ncol) : a_(cells), nrow_(nrow), ncol_(ncol) {
    std::memset(a_, 0, sizeof(uint16_t) * nrow * ncol);
  }

  void run() {
    int chr = 1, row = 4, col = 0;
    do {
      if (row == nrow_ && col == 0) corner1(chr++);
      if (row == nrow_ - 2 && col == 0 && ncol_ % 4) corner2(chr++);
      if (row == nrow_ - 2 && col == 0 && ncol_ % 8 == 4) corner3(chr++);
      if (row == nrow_ + 4 && col == 2 && !(ncol_ % 8)) corner4(chr++);
      do {  // up and to the right
        if (row < nrow_ && col >= 0 && !a_[row * ncol_ + col]) utah(row, col, chr++);
        row -= 2;
        col += 2;
      } while (row >= 0 && col < ncol_);
      row += 1;
      col += 3;
      do {  // down and to the left
        if (row >= 0 && col < ncol_ && !a_[row * ncol_ + col]) utah(row, col, chr++);
        row += 2;
        col -= 2;
      } while (row < nrow_ && col >= 0);
      row += 3;
      col += 1;
    } while (row < nrow_ || col < ncol_);
    // Fixed pattern in the bottom-right corner when those modules are left over.
    if (!a_[nrow_ * ncol_ - 1]) a_[nrow_ * ncol_ - 1] = a_[(nrow_ - 1) * ncol_ - 2] = 1;
  }

 private:
  // `bit` counts 1 (most significant) to 8 as in the standard's walk.
  void module(int row, int col, int chr, int bit) {
    if (row < 0) {
      row += nrow_;
      col += 4 - ((nrow_ + 4) % 8);
    }
    if (col < 0) {
      col += ncol_;
      row += 4 - ((ncol_ + 4) % 8);
    }
    a_[row * ncol_ + col] = static_cast<uint16_t>(chr * 8 + (8 - bit));
  }
  void utah(int row, int col, int chr) {
    module(row - 2, col - 2, chr, 1);
    module(row - 2, col - 1, chr, 2);
    module(row - 1, col - 2, chr, 3);
    module(row - 1, col - 1, chr, 4);
    module(row - 1, col, chr, 5);
    module(row, col - 2, chr, 6);
    module(row, col - 1, chr, 7);
    module(row, col, chr, 8);
  }
  void corner1(int chr) {
    module(nrow_ - 1, 0, chr, 1);
    module(nrow_ - 1, 1, chr, 2);
    module(nrow_ - 1, 2, chr, 3);
    module(0, ncol_ - 2, chr, 4);
    module(0, ncol_ - 1, chr, 5);
    module(1, ncol_ - 1, chr, 6);
    module(2, ncol_ - 1, chr, 7);
    module(3, ncol_ - 1, chr, 8);
  }
  void corner2(int chr) {
    module(nrow_ - 3, 0, chr, 1);
    module(nrow_ - 2, 0, chr, 2);
    module(nrow_ - 1, 0, chr, 3);
    module(0, ncol_ - 4, chr, 4);
    module(0, ncol_ - 3, chr, 5);
    module(0, ncol_ - 2, chr, 6);
    module(0, ncol_ - 1, chr, 7);
    module(1, ncol_ - 1, chr, 8);
  }
  void corner3(int chr) {
    module(nrow_ - 3, 0, chr, 1);
    module(nrow_ - 2, 0, chr, 2);
    module(nrow_ - 1, 0, chr, 3);
    module(0, ncol_ - 2, chr, 4);
    module(0, ncol_ - 1, chr, 5);
    module(1, ncol_ - 1, chr, 6);
    module(2, ncol_ - 1, chr, 7);
    module(3, ncol_ - 1, chr, 8);
  }
  void corner4(int chr) {
    module(nrow_ - 1, 0, chr, 1);
    module(nrow_ - 1, ncol_ - 1, chr, 2);
    module(0, ncol_ - 3, chr, 3);
    module(0, ncol_ - 2, chr, 4);
    module(0, ncol_ - 1, chr, 5);
    module(1, ncol_ - 3, chr, 6);
    module(1, ncol_ - 2, chr, 7);
    module(1, ncol_ - 1, chr, 8);
  }

  uint16_t* a_;
  int nrow_, ncol_;
};

}  // namespace

int place_data_matrix_modules(SheetGenerator& g, const DataMatrixSymbol* symbol, int x, int y) {
  const int index = g.dm.size_index;
  if (index < 0 || index >= kDmSizeCount) return -1;
  const DmSize& s = data_matrix_size(index);
  const int vregions = s.rows / s.region_rows, hregions = s.columns / s.region_columns;
  const int nrow = s.rows - 2 * vregions, ncol = s.columns - 2 * hregions;
  arena_reset(g.arena);
  auto* cells = static_cast<uint16_t*>(arena_alloc(g.arena, sizeof(uint16_t) * nrow * ncol));
  if (!cells) return -1;
  Placement(cells, nrow, ncol).run();

  const uint8_t* cw = g.dm.codewords;
  const int m = symbol->module_size;
  // Dark modules side by side in a row are drawn as one rectangle.
  const SolidRects dark_rects(g.pages, kPaletteDark);
  // li, lj: position within the region; mr, mc: mapping-matrix cell of a data module.
  for (int i = 0, li = 0, mr = -1; i < s.rows; ++i) {
    if (li != 0 && li != s.region_rows - 1) ++mr;
    int run = -1;  // first column of the dark run going on, -1 none
    for (int j = 0, lj = 0, mc = -1; j < s.columns; ++j) {
      if (lj != 0 && lj != s.region_columns - 1) ++mc;
      bool dark;
      if (lj == 0 || li == s.region_rows - 1) {
        dark = true;  // finder: left column and bottom row
      } else if (li == 0) {
        dark = lj % 2 == 0;  // clock track on top
      } else if (lj == s.region_columns - 1) {
        dark = li % 2 == 1;  // clock track on the right
      } else {
        const int v = cells[mr * ncol + mc];
        dark = v == 1 || (v >= 8 && ((cw[(v >> 3) - 1] >> (v & 7)) & 1));
      }
      if (dark && run < 0) run = j;
      if (!dark && run >= 0) {
        dark_rects.fill(x + run * m, y + i * m, x + j * m - 1, y + (i + 1) * m - 1);
        run = -1;
      }
      if (++lj == s.region_columns) lj = 0;
    }
    if (run >= 0) dark_rects.fill(x + run * m, y + i * m, x + s.columns * m - 1, y + (i + 1) * m - 1);
    if (++li == s.region_rows) li = 0;
  }
  arena_free(g.arena, cells);
  return 1;
}

}  // namespace kv::sheet
