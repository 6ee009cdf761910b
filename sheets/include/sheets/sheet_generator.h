// The generator's working state: the two drawing pages with the current page
// and clip, the symbol arena, the Data Matrix and PDF417 work records and the
// picture buffer of one sheet. Whoever builds symbols holds one and passes it
// in: the sheet flow keeps the program's one, tests and benchmarks make their
// own. About 380 KB, so it belongs on the heap or in static storage rather
// than on a thread's stack; one symbol at a time per generator.
#pragma once
#include <cstdint>

#include "sheets/bitmap_pages.h"
#include "sheets/data_matrix.h"
#include "sheets/pdf417.h"
#include "sheets/sheet_pictures.h"
#include "sheets/symbol_arena.h"

namespace kv::sheet {

class SheetGenerator {
 public:
  SheetGenerator() = default;
  SheetGenerator(const SheetGenerator&) = delete;
  SheetGenerator& operator=(const SheetGenerator&) = delete;

  BitmapPages pages;
  SymbolArena arena;
  DataMatrixWork dm;
  Pdf417Work pdf;
  alignas(4) uint8_t pictures[kPictureBufferBytes]{};
};

}  // namespace kv::sheet
