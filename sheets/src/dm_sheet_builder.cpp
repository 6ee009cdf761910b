// Data Matrix sheet builder: payload slots to exported pictures.
#include "sheets/dm_sheet.h"

#include "sheets/bitmap_export.h"
#include "sheets/bitmap_pages.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {

// The small format gives 1, the large format 2, and any other format 3.
int data_matrix_module_size(int format) {
  if (format == kFormatDmSmall) return 1;
  if (format == kFormatDmLarge) return 2;
  return 3;
}

// The page width is rounded up to a multiple of 32 past the symbol's right edge. For example x 1
// and width 20 give 53 & ~31 = 32. Page defaults are restored whatever placement returns.
int render_data_matrix(SheetGenerator& g, const DataMatrixSymbol* symbol, int x, int y) {
  const int width = (x + symbol->width + 32) & ~31;
  set_page_width(g.pages, width);
  set_clip_rect(g.pages, 0, width, 0, y + symbol->height + 1);
  const int rc = place_data_matrix_modules(g, symbol, x, y);
  restore_page_defaults(g.pages);
  return rc;
}

// Returns 0 on success, or 1 with the selected page released. The symbol is reset on each call, so
// no field from the previous slot carries over.
int encode_data_matrix_slot(SheetGenerator& g, const uint8_t* data, int length, int rows, int columns, int shape,
                            int reader_programming, int module_size) {
  uint8_t* page = select_bitmap_page(g.pages, 1, 1);
  if (!page) return 1;
  DataMatrixSymbol& s = g.dm.symbol;
  s = DataMatrixSymbol{};
  s.data = data;
  s.length = static_cast<uint16_t>(length);
  s.rows = static_cast<uint16_t>(rows);
  s.columns = static_cast<uint16_t>(columns);
  s.shape = shape;
  s.reader_programming = reader_programming;
  s.module_size = static_cast<uint16_t>(module_size);
  // The encoder never reads past `length`, so no terminating byte is stored
  // after the caller's data.
  if (length < 0 || length > 0xFFFF || encode_data_matrix_codewords(g.dm, &s) < 0 ||
      render_data_matrix(g, &s, 1, 1) < 0) {
    release_bitmap_page(g.pages, page);
    return 1;
  }
  return 0;
}

// Every slot is asked for 72 x 72, square shape and reader programming. The exported bitmap is two
// pixels wider and taller than the symbol, which is drawn at (1, 1). Returns the slot count or a
// kSheet code. out stays empty unless every slot succeeds.
int build_data_matrix_pictures(SheetGenerator& g, const uint8_t* payload, int format, SheetPictures* out) {
  *out = SheetPictures{};
  const int n = payload_slot_count(payload);
  if (n == 0) return kSheetNothing;
  if (n > kPayloadMaxSlots) return kSheetUnencodable;
  const int module = data_matrix_module_size(format);
  PictureCollector pictures(g.pictures);
  for (int i = 0; i < n; ++i) {
    const uint8_t* data;
    int length;
    if (!payload_slot(payload, i, &data, &length)) return kSheetUnencodable;
    if (encode_data_matrix_slot(g, data, length, 72, 72, 0, kDmReaderProgramming, module) != 0)
      return kSheetUnencodable;
    const DataMatrixSymbol& s = g.dm.symbol;
    uint32_t written = 0;
    // The picture is written into the collector's free space, and a zero written count means it
    // did not fit or failed.
    export_bitmap(g.pages, s.width + 2, s.height + 2, pictures.next(), pictures.room(), &written);
    if (written == 0) return kSheetUnencodable;
    pictures.add(written);
  }
  *out = pictures.pictures();
  return n;
}

int build_data_matrix_sheet(SheetGenerator& g, const uint8_t* payload, int format, const char* path,
                            const char* line1, const char* line2, const SheetWriter& writer) {
  SheetPictures pictures;
  const int rc = build_data_matrix_pictures(g, payload, format, &pictures);
  // The writer runs only when pictures were built. Otherwise rc, or the slot count when there is
  // no writer, is returned unchanged.
  if (rc <= 0 || !writer) return rc;
  return writer(pictures, path, line1, line2);
}

}  // namespace kv::sheet
