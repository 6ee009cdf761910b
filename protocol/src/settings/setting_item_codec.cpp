// Building setting requests and reading reply entries.
#include "setting_item_codec.h"

#include <cstring>

namespace kv::proto::settings {

bool RequestBuilder::head(uint8_t group, uint8_t item) { return entry(group, item, 0) != nullptr; }

uint8_t* RequestBuilder::entry(uint8_t group, uint8_t item, uint16_t n) {
  // Once overflowed, every later entry is refused as well, so no later entry lands after a skipped
  // one; e.g. cap 10, len_ 8: a head needs 4 bytes, 12 > 10, refused.
  if (overflow_ || len_ + kItemHeadSize + n > cap_) {
    overflow_ = true;
    return nullptr;
  }
  uint8_t* p = area_ + len_;
  p[0] = group;
  p[1] = item;
  put_be16(p + 2, n);
  std::memset(p + kItemHeadSize, 0, n);
  // Recorded so shrink_last can find this entry's length field.
  last_ = len_;
  len_ += kItemHeadSize + n;
  return p + kItemHeadSize;
}

void RequestBuilder::shrink_last(uint16_t n) {
  if (len_ == 0) return;
  // Only shrinking is done: e.g. an entry of 8 reserved bytes at last_ 4 with n 3 gets length 3
  // and len_ 11; n 8 or more changes nothing.
  const size_t have = len_ - last_ - kItemHeadSize;
  if (n >= have) return;
  put_be16(area_ + last_ + 2, n);
  len_ = last_ + kItemHeadSize + n;
}

ItemView read_entry(const uint8_t* area, size_t cap, size_t pos) {
  ItemView v;
  auto at = [&](size_t i) -> uint8_t { return i < cap ? area[i] : 0; };
  v.group = at(pos);
  v.item = at(pos + 1);
  v.length = static_cast<uint16_t>(at(pos + 2) << 8 | at(pos + 3));
  const size_t start = pos + kItemHeadSize;
  // values stays null and available 0 when the values would start at or past the area's end.
  if (start < cap) {
    v.values = area + start;
    v.available = cap - start;
  }
  return v;
}

}  // namespace kv::proto::settings
