// Fuzz target: any bytes as a payload slot through the Data Matrix and PDF417
// encoders (with drawn and exported pictures), and as a whole payload record
// through both sheet builders. Nothing may be read or written out of bounds,
// and both pages must be free afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sheets/bitmap_export.h"
#include "sheets/bitmap_pages.h"
#include "sheets/dm_sheet.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/sheet_generator.h"

using namespace kv::sheet;

namespace {

void require_pages_free(BitmapPages& pages) {
  uint8_t* a = acquire_bitmap_page(pages, 1, 0);
  uint8_t* b = acquire_bitmap_page(pages, 1, 0);
  if (!a || !b) std::abort();
  release_bitmap_page(pages, a);
  release_bitmap_page(pages, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A generator of its own per input, as large as it is: pages free, arena whole.
  const auto gen = std::make_unique<SheetGenerator>();
  static std::vector<uint8_t> picture(0x28000);
  if (size < 4) return 0;
  const int selector = data[0], size_choice = data[1], level = data[2] % 10;
  const uint8_t* slot = data + 3;
  const int length = static_cast<int>(size - 3 > 2000 ? 2000 : size - 3);

  // Data Matrix, at a requested or a free size.
  static const int kSizes[] = {0, 10, 12, 20, 32, 72, 144};
  const int rows = kSizes[size_choice % 7];
  const int module = 1 + selector % 3;
  if (encode_data_matrix_slot(*gen, slot, length, rows, rows, selector & 0x10 ? 2 : 0, selector & 0x20 ? 234 : 0,
                              module) == 0) {
    const DataMatrixSymbol& s = gen->dm.symbol;
    uint32_t written = 0;
    export_bitmap(gen->pages, s.width + 2, s.height + 2, picture.data(), static_cast<uint32_t>(picture.size()),
                  &written);
  }
  require_pages_free(gen->pages);

  // PDF417 with the slot's settings and with the options drawn from the input.
  Pdf417Options o;
  if (encode_pdf417_slot(*gen, &o, slot, length) == 0) {
    render_pdf417(*gen, &o, 2, 2);
    free_pdf417_work(*gen);
    uint32_t written = 0;
    export_bitmap(gen->pages, o.width + 4, o.height + 4, picture.data(), static_cast<uint32_t>(picture.size()),
                  &written);
  } else {
    free_pdf417_work(*gen);
    release_bitmap_page(gen->pages, current_page_bits(gen->pages));
  }
  require_pages_free(gen->pages);
  o = Pdf417Options{};
  o.columns = static_cast<uint16_t>(size_choice % 32);
  o.rows = static_cast<uint16_t>((selector * 7) % 96);
  o.level = static_cast<uint8_t>(level);
  o.module_width = 1;
  o.row_height = 2;
  o.data = slot;
  o.length = static_cast<uint16_t>(length);
  if (prepare_pdf417(*gen, &o) == 1) encode_pdf417_codewords(gen->pdf, &o);
  free_pdf417_work(*gen);

  // The bytes as a payload record (count, lengths and slots).
  std::vector<uint8_t> payload(kPayloadBytes, 0);
  std::memcpy(payload.data(), data, size < payload.size() ? size : payload.size());
  SheetPictures pictures;
  build_data_matrix_pictures(*gen, payload.data(), selector % 3, &pictures);
  require_pages_free(gen->pages);
  build_pdf417_pictures(*gen, payload.data(), &pictures);
  require_pages_free(gen->pages);
  return 0;
}
