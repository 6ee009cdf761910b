// Reduction of a colour to one bit by luminance.
#include "sheets/colour_mono.h"

#include <array>

namespace kv::sheet {
namespace {

// Entry i = round(w x i / 255): the weight of a component at darkness i.
constexpr std::array<uint8_t, 256> weight_table(int w) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((w * i * 2 + 255) / 510);
  return t;
}
constexpr auto kRed = weight_table(77);
constexpr auto kGreen = weight_table(150);
constexpr auto kBlue = weight_table(28);
static_assert(kRed[255] == 77 && kGreen[255] == 150 && kBlue[255] == 28 && kRed[0] == 0);

}  // namespace

int colour_to_mono(uint32_t colour) {
  if (colour & kPaletteFlag) return static_cast<int>(colour & 1);
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (r == g && g == b) return (255 - r) >> 7;
  return (kRed[255 - r] + kGreen[255 - g] + kBlue[255 - b]) >> 7;
}

uint32_t colour_to_index(uint32_t colour) {
  return colour_to_mono(colour) ? kPaletteDark : kPaletteLight;
}

bool colour_is_valid(uint32_t colour) {
  return !(colour & kPaletteFlag) || colour == kPaletteLight || colour == kPaletteDark;
}

}  // namespace kv::sheet
