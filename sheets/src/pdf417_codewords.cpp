// PDF417 codeword list: work memory, compaction walk, dimensions, padding
// and check words.
#include <cstring>

#include "sheets/pdf417.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {
namespace {

// No block and no codewords; the scratch row stays as it is.
void clear_work(Pdf417Work& work) {
  work.block = nullptr;
  work.codewords = nullptr;
  work.capacity = 0;
  work.classes = nullptr;
  work.count = 0;
}

}  // namespace

int prepare_pdf417(SheetGenerator& g, const Pdf417Options* o) {
  if (!o || !o->data || o->length == 0 || o->length > kPdfMaxLength) return -1;
  if ((o->rows != 0 && o->rows < 3) || o->rows > 90 || o->level > 8 || o->columns > 30) return -2;
  arena_reset(g.arena);
  Pdf417Work& work = g.pdf;
  clear_work(work);
  const uint32_t n = o->length;
  auto* block = static_cast<uint8_t*>(arena_alloc(g.arena, 4 * n + 384));
  if (!block) return -1;
  // Codeword list (2n + 128 bytes), text value buffer (n + 128), class buffer (n + 128).
  // Text values are paired as they come, so the codewords may use the text
  // buffer's room as well.
  work.block = block;
  work.codewords = reinterpret_cast<uint16_t*>(block);
  work.capacity = static_cast<int>((3 * n + 256) / 2);
  work.classes = reinterpret_cast<char*>(block + 3 * n + 256);
  return 1;
}

void free_pdf417_work(SheetGenerator& g) {
  if (g.pdf.block) arena_free(g.arena, g.pdf.block);
  clear_work(g.pdf);
}

int encode_pdf417_codewords(Pdf417Work& work, Pdf417Options* o) {
  if (!work.block) return -2;
  uint16_t* cw = work.codewords;
  const int cap = work.capacity;
  int n = 0;
  cw[n++] = 0;  // length descriptor, filled below
  cw[n++] = kPdfReaderInit;
  const uint8_t* data = o->data;
  int length = o->length;
  if (length > 0 && data[0] == 234) {
    ++data;
    --length;
  }
  analyse_pdf417_modes(data, length, work.classes);
  Pdf417Cursor cursor{data, work.classes, 0, length};
  while (cursor.pos < length && n >= 0) {
    const char k = work.classes[cursor.pos];
    if (k == kPdfClassNumeric) n = pdf417_numeric_compaction(cursor, cw, n, cap);
    else if (k == kPdfClassByte) n = pdf417_byte_compaction(cursor, cw, n, cap);
    else n = pdf417_text_compaction(cursor, cw, n, cap);
  }
  if (n < 0) return -2;

  const int e = 2 << o->level;
  int columns = o->columns, rows = o->rows;
  if (!columns && !rows) columns = 4;
  if (!rows) {
    rows = (n + e + columns - 1) / columns;
    if (rows > 90) return -2;
    if (rows < 3) rows = 3;
  } else if (!columns) {
    columns = (n + e + rows - 1) / rows;
    if (columns > 30) return -2;
  } else if (columns * rows < n + e) {
    return -2;
  }
  const int total = columns * rows;
  if (total > cap) return -2;
  while (n < total - e) cw[n++] = kPdfTextLatch;
  cw[0] = static_cast<uint16_t>(total - e);
  pdf417_reed_solomon(cw, n, o->level, cw + n);
  work.count = total;
  o->columns = static_cast<uint16_t>(columns);
  o->rows = static_cast<uint16_t>(rows);
  o->width = static_cast<uint16_t>((17 * columns + 69) * o->module_width);
  o->height = static_cast<uint16_t>(rows * o->row_height);
  return total;
}

}  // namespace kv::sheet
