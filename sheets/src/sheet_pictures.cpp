// Payload slots as the builders read them, and the shared picture buffer.
#include "dovover/sheet_pictures.h"

#include "dovover/bitmap_pages.h"
#include "dovover/pdf417.h"
#include "dovover/raster_kit.h"
#include "dovover/symbol_arena.h"

namespace kv::sheet {
namespace {

// The pictures of one sheet; static, as only one sheet is built at a time.
alignas(4) uint8_t g_pictures[kPictureBufferBytes];

}  // namespace

int payload_slot_count(const uint8_t* payload) { return payload ? payload[0] : 0; }

bool payload_slot(const uint8_t* payload, int index, const uint8_t** data, int* length) {
  if (!payload || index < 0 || index >= kPayloadMaxSlots) return false;
  const int n = payload[1 + 2 * index] | (payload[2 + 2 * index] << 8);
  if (n > kPayloadSlotBytes) return false;
  *data = payload + kPayloadSlotOffset + kPayloadSlotBytes * index;
  *length = n;
  return true;
}

void reset_sheet_generator() {
  free_pdf417_work();
  reset_bitmap_pages();
  arena_reset();
  reset_text_attributes();
}

PictureCollector::PictureCollector() = default;

uint8_t* PictureCollector::next() const { return g_pictures + used_; }
uint32_t PictureCollector::room() const { return kPictureBufferBytes - used_; }
void PictureCollector::add(uint32_t written) {
  used_ += written;
  ++count_;
}
SheetPictures PictureCollector::pictures() const { return {g_pictures, used_, count_}; }

}  // namespace kv::sheet
