/*
 * Computes the reflected CRC-32 from a 256-entry table built at compile time; Crc32 starts a fresh
 * CRC and gives 0 for a null buffer.
 */
#include "crc32.h"

#include <array>

namespace kv {

namespace {

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

}  // namespace

const uint32_t* crc32_table() { return kTable.data(); }

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count) {
  // Inverting on entry undoes the previous result's final inversion, so passing that result
  // continues the same CRC, while 0 starts from an all-ones register.
  uint32_t r = ~crc;
  for (size_t i = 0; i < count; ++i) r = (r >> 8) ^ kTable[(r ^ bytes[i]) & 0xFF];
  return ~r;
}

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  if (!bytes) return 0;
  return crc32_update(0, bytes, count);
}

}  // namespace kv
