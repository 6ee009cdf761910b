// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320, initial value and
// final inversion all ones. Firmware packages carry it over bytes 12 to the end;
// the upgrade library's block checks reuse its table.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

uint32_t Crc32(const uint8_t* bytes, size_t count);
// Continues a CRC: pass 0 to start, the previous result to go on.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count);
// The 256-entry table: entry i is the register after eight reflected shifts of i.
const uint32_t* crc32_table();

}  // namespace kv
