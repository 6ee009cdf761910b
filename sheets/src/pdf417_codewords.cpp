// PDF417 codeword list: work memory, compaction walk, dimensions, padding
// and check words.
#include <cstring>

#include "dovover/pdf417.h"
#include "dovover/symbol_arena.h"

namespace kv::sheet {
namespace {

struct Work {
  uint8_t* block = nullptr;  // arena block of 4 x length + 384 bytes
  uint16_t* codewords = nullptr;
  int capacity = 0;          // codewords that fit before the class buffer
  char* classes = nullptr;
  int count = 0;
};
Work g_work;

}  // namespace

int prepare_pdf417(const Pdf417Options* o) {
  if (!o || !o->data || o->length == 0 || o->length > kPdfMaxLength) return -1;
  if ((o->rows != 0 && o->rows < 3) || o->rows > 90 || o->level > 8 || o->columns > 30) return -2;
  arena_reset();
  g_work = Work{};
  const uint32_t n = o->length;
  auto* block = static_cast<uint8_t*>(arena_alloc(4 * n + 384));
  if (!block) return -1;
  // Codeword list (2n + 128 bytes), text value buffer (n + 128), class buffer (n + 128).
  // Text values are paired as they come, so the codewords may use the text
  // buffer's room as well.
  g_work.block = block;
  g_work.codewords = reinterpret_cast<uint16_t*>(block);
  g_work.capacity = static_cast<int>((3 * n + 256) / 2);
  g_work.classes = reinterpret_cast<char*>(block + 3 * n + 256);
  return 1;
}

void free_pdf417_work() {
  if (g_work.block) arena_free(g_work.block);
  g_work = Work{};
}

const uint16_t* pdf417_codewords() { return g_work.codewords; }
int pdf417_codeword_count() { return g_work.count; }

int encode_pdf417_codewords(Pdf417Options* o) {
  if (!g_work.block) return -2;
  uint16_t* cw = g_work.codewords;
  const int cap = g_work.capacity;
  int n = 0;
  cw[n++] = 0;  // length descriptor, filled below
  cw[n++] = kPdfReaderInit;
  const uint8_t* data = o->data;
  int length = o->length;
  if (length > 0 && data[0] == 234) {
    ++data;
    --length;
  }
  analyse_pdf417_modes(data, length, g_work.classes);
  Pdf417Cursor cursor{data, g_work.classes, 0, length};
  while (cursor.pos < length && n >= 0) {
    const char k = g_work.classes[cursor.pos];
    if (k == 'N') n = pdf417_numeric_compaction(cursor, cw, n, cap);
    else if (k == 'B') n = pdf417_byte_compaction(cursor, cw, n, cap);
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
  g_work.count = total;
  o->columns = static_cast<uint16_t>(columns);
  o->rows = static_cast<uint16_t>(rows);
  o->width = static_cast<uint16_t>((17 * columns + 69) * o->module_width);
  o->height = static_cast<uint16_t>(rows * o->row_height);
  return total;
}

}  // namespace kv::sheet
