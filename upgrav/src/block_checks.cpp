/*
 * Computes the block checks of the file transfer. CRC-16 and CRC-32 come from shared routines, and
 * the 64-bit check is built here over the CRC-32 table. ym_append_check picks one by bit count and
 * writes it big-endian after the data.
 */
#include "upgrav/block_checks.h"

#include "crc32.h"
#include "protocol/frame_codec.h"

namespace kv::upg {

uint16_t ym_crc16(const uint8_t* data, size_t len) { return proto::crc16(data, len); }

uint32_t ym_crc32(const uint8_t* data, size_t len) { return Crc32(data, len); }

uint64_t ym_check64(const uint8_t* data, size_t len) {
  const uint32_t* table = crc32_table();
  uint64_t r = ~0ull;
  for (size_t i = 0; i < len; ++i) {
    // The top byte of the register, XORed with the data byte, picks the table entry. The entries
    // are 32-bit, so each step mixes only into the low half of the shifted register.
    uint8_t idx = static_cast<uint8_t>((r >> 56) ^ data[i]);
    r = (r << 8) ^ static_cast<uint64_t>(table[idx]);
  }
  return ~r;
}

size_t ym_append_check(uint8_t* data, size_t len, int check_bits) {
  uint8_t* out = data + len;
  if (check_bits == 64) {
    uint64_t c = ym_check64(data, len);
    // Most significant byte first: shift 56 for out[0], down to 0 for out[7].
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(c >> (56 - 8 * i));
    return 8;
  }
  if (check_bits == 32) {
    uint32_t c = ym_crc32(data, len);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(c >> (24 - 8 * i));
    return 4;
  }
  // Any value other than 32 or 64, 0 included, falls through to CRC-16.
  uint16_t c = ym_crc16(data, len);
  out[0] = static_cast<uint8_t>(c >> 8);
  out[1] = static_cast<uint8_t>(c);
  return 2;
}

}  // namespace kv::upg
