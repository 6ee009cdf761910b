// Payload slots as the builders read them, and the picture buffer's collector.
#include "sheets/sheet_pictures.h"

namespace kv::sheet {

// Byte 0 holds the slot count; a null payload has none.
int payload_slot_count(const uint8_t* payload) { return payload ? payload[0] : 0; }

bool payload_slot(const uint8_t* payload, int index, const uint8_t** data, int* length) {
  if (!payload || index < 0 || index >= kPayloadMaxSlots) return false;
  // Slot lengths are 16-bit little-endian values starting at byte 1. Each slot's data sits at a
  // fixed offset, kPayloadSlotBytes apart, and a length above that width is rejected.
  const int n = payload[1 + 2 * index] | (payload[2 + 2 * index] << 8);
  if (n > kPayloadSlotBytes) return false;
  *data = payload + kPayloadSlotOffset + kPayloadSlotBytes * index;
  *length = n;
  return true;
}

PictureCollector::PictureCollector(uint8_t* buffer) : buffer_(buffer) {}

// The builder writes its picture at next(), within room() bytes, and then calls add with the byte
// count, which advances used_ and counts one picture.
uint8_t* PictureCollector::next() const { return buffer_ + used_; }
uint32_t PictureCollector::room() const { return kPictureBufferBytes - used_; }
void PictureCollector::add(uint32_t written) {
  used_ += written;
  ++count_;
}
SheetPictures PictureCollector::pictures() const { return {buffer_, used_, count_}; }

}  // namespace kv::sheet
