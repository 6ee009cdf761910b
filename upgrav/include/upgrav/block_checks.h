// The three block checks of the file transfer, all sent most significant byte first.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::upg {

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t ym_crc16(const uint8_t* data, size_t len);
// CRC-32 of IEEE 802.3 (sent big-endian, unlike the usual append).
uint32_t ym_crc32(const uint8_t* data, size_t len);
// This system's 64-bit check over the CRC-32 table.
uint64_t ym_check64(const uint8_t* data, size_t len);
// Writes the check of `len` bytes right after them: 32 -> CRC-32, 64 -> the
// 64-bit check, anything else -> CRC-16. Returns the bytes written.
size_t ym_append_check(uint8_t* data, size_t len, int check_bits);

}  // namespace kv::upg
