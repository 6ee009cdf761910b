// Colours of the 1-bit pages. With bit 24 set a colour is a palette index
// (only 0 light and 1 dark exist); otherwise it is 0x00BBGGRR.
#pragma once
#include <cstdint>

namespace kv::sheet {

inline constexpr uint32_t kPaletteFlag = 0x1000000;
inline constexpr uint32_t kPaletteLight = 0x1000000;
inline constexpr uint32_t kPaletteDark = 0x1000001;

// 1 for dark, 0 for light.
int colour_to_mono(uint32_t colour);
// The same reduction as a palette index (kPaletteLight or kPaletteDark).
uint32_t colour_to_index(uint32_t colour);
// False for a palette index other than 0 or 1.
bool colour_is_valid(uint32_t colour);

}  // namespace kv::sheet
