// Setting items on the wire: {group, item, 16-bit big-endian length, values}.
// Get requests hold heads with length 0; Set requests and Get replies hold
// complete entries. Requests are built into fixed, caller-owned areas.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::proto::settings {

constexpr size_t kItemHeadSize = 4;

// Appends entries to a cleared area of `cap` bytes. An entry that does not
// fit is not appended and marks the builder as overflowed.
class RequestBuilder {
 public:
  RequestBuilder(uint8_t* area, size_t cap) : area_(area), cap_(cap) {}
  // {group, item, 0, 0}
  bool head(uint8_t group, uint8_t item);
  // {group, item, n high, n low} and room for n value bytes (zeroed); the
  // value bytes, or nullptr when the entry does not fit.
  uint8_t* entry(uint8_t group, uint8_t item, uint16_t n);
  // Gives back value bytes reserved by entry() but not used (the last entry
  // only); its length field is rewritten to `n`.
  void shrink_last(uint16_t n);
  size_t size() const { return len_; }
  bool overflow() const { return overflow_; }
  bool empty() const { return len_ == 0; }
  const uint8_t* data() const { return area_; }

 private:
  uint8_t* area_;
  size_t cap_;
  size_t len_ = 0;
  size_t last_ = 0;  // start of the last entry
  bool overflow_ = false;
};

// One entry read from a reply area.
struct ItemView {
  uint8_t group = 0;
  uint8_t item = 0;
  uint16_t length = 0;              // the entry's own length field
  const uint8_t* values = nullptr;  // inside the area
  size_t available = 0;             // value bytes inside the area (may be below length)
};

// The entry at `pos` of an area of `cap` bytes; bytes beyond the area read
// as 0 (the areas are cleared before a transaction).
ItemView read_entry(const uint8_t* area, size_t cap, size_t pos);

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace kv::proto::settings
