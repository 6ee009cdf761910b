// The 48 symbology items that SetSymbology and GetSymbology accept, with the
// value length and the range of every value byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::proto {

struct SymbologyItemRow {
  uint16_t id;      // group * 256 + item
  uint16_t length;  // value bytes
  uint8_t range[6][2];  // {max, min} per value byte; zero beyond the length
};

constexpr size_t kSymbologyItemRows = 48;
extern const SymbologyItemRow SymbologyItemTable[kSymbologyItemRows];

}  // namespace kv::proto
