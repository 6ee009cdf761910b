// PDF417 sheet builder: payload slots to exported pictures.
#include "sheets/pdf417_sheet.h"

#include "sheets/bitmap_export.h"
#include "sheets/bitmap_pages.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {

// Uses fixed options (5 columns, module width 1, row height 5, level 5) and returns 0, or 1 when
// preparation fails, or 2 when encoding fails. Lengths outside 1 .. 65535 become 0, which
// prepare_pdf417 rejects.
int encode_pdf417_slot(SheetGenerator& g, Pdf417Options* o, const uint8_t* data, int length) {
  *o = Pdf417Options{};
  o->columns = 5;
  o->module_width = 1;
  o->row_height = 5;
  o->level = 5;
  o->data = data;
  o->length = static_cast<uint16_t>(length > 0 && length <= 0xFFFF ? length : 0);
  select_bitmap_page(g.pages, 1, 1);
  if (prepare_pdf417(g, o) != 1) return 1;
  if (encode_pdf417_codewords(g.pdf, o) < 0) return 2;
  return 0;
}

// For each payload slot, encodes it, renders it at (2, 2), frees the work memory and exports the
// symbol size plus a 4-pixel margin. It returns the slot count, kSheetNothing for no slots, or
// kSheetUnencodable.
int build_pdf417_pictures(SheetGenerator& g, const uint8_t* payload, SheetPictures* out) {
  *out = SheetPictures{};
  const int n = payload_slot_count(payload);
  if (n == 0) return kSheetNothing;
  if (n > kPayloadMaxSlots) return kSheetUnencodable;
  PictureCollector pictures(g.pictures);
  for (int i = 0; i < n; ++i) {
    const uint8_t* data;
    int length;
    if (!payload_slot(payload, i, &data, &length)) return kSheetUnencodable;
    Pdf417Options o;
    // On failure, the work memory and the current page are released before returning.
    if (encode_pdf417_slot(g, &o, data, length) != 0 || !current_page_bits(g.pages)) {
      free_pdf417_work(g);
      release_bitmap_page(g.pages, current_page_bits(g.pages));
      return kSheetUnencodable;
    }
    render_pdf417(g, &o, 2, 2);
    free_pdf417_work(g);
    uint32_t written = 0;
    export_bitmap(g.pages, o.width + 4, o.height + 4, pictures.next(), pictures.room(), &written);
    // An export of zero bytes stops the whole build.
    if (written == 0) return kSheetUnencodable;
    pictures.add(written);
  }
  *out = pictures.pictures();
  return n;
}

int build_pdf417_sheet(SheetGenerator& g, const uint8_t* payload, const char* path, const char* line1,
                       const char* line2, const SheetWriter& writer) {
  SheetPictures pictures;
  const int rc = build_pdf417_pictures(g, payload, &pictures);
  // The writer runs only when at least one picture was built and a writer is set; otherwise the
  // build's result is returned as is.
  if (rc <= 0 || !writer) return rc;
  return writer(pictures, path, line1, line2);
}

}  // namespace kv::sheet
