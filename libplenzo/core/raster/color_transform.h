// The canvas's colour transform (per channel a multiplier, 256 = 1.0, and an
// offset in channel units) and the process-wide sampling tables of the fill
// samplers: sub-pixel bilinear weights and a table of squares.
#pragma once
#include <cstdint>

#include "raster/rgbi.h"

namespace kv::raster {

struct RColorTransform {
  uint32_t flags = 0;  // bit 0: a multiplier is not 256; bit 1: an offset is not 0
  int16_t alpha_mult = 256, alpha_add = 0;
  int16_t red_mult = 256, red_add = 0;
  int16_t green_mult = 256, green_add = 0;
  int16_t blue_mult = 256, blue_add = 0;
};

constexpr uint32_t kCtfMultipliers = 1;
constexpr uint32_t kCtfOffsets = 2;

// clamp((v * mult) >> 8 + add) and clamp(v + add), clamped to 0..255.
int32_t channel_scale_add(int32_t v, int32_t mult, int32_t add);
int32_t channel_add(int32_t v, int32_t add);

// Flags 0, multipliers 256, offsets 0.
void ctf_identity(RColorTransform* t);
int ctf_is_active(const RColorTransform& t);
void ctf_update_flags(RColorTransform* t);
// 1 when the transform can lower alpha (alpha_mult < 256 or alpha_add < 0).
int ctf_may_add_transparency(const RColorTransform& t);
// 1 when the transform changes alpha at all (alpha_mult != 256 or alpha_add != 0).
int ctf_changes_alpha(const RColorTransform& t);
// t becomes the transform that applies other first, then t. Products and
// sums are stored back in 16 bits.
void ctf_concat(RColorTransform* t, const RColorTransform& other);
// A packed colour (red bits 0-7, green 8-15, blue 16-23, alpha 24-31), each
// channel through channel_scale_add; the colour itself when inactive.
uint32_t ctf_apply_packed(const RColorTransform& t, uint32_t colour);
// Every stop colour of a gradient, four bytes {red, green, blue, alpha} each,
// through channel_scale_add. Nothing when the transform is inactive.
void ctf_apply_table(const RColorTransform& t, uint8_t* rgba_stops, int count);
// Wide colours (a solid fill's colour): with a multiplier set every channel
// through channel_scale_add, else through channel_add only. Nothing when the
// transform is inactive.
void ctf_apply_wide(const RColorTransform& t, Rgbi* colours, int count);

struct SamplingTables {
  // [x eighth][y eighth] -> weights of (x, y), (x+1, y), (x, y+1), (x+1, y+1), summing to 8.
  int32_t weights[8][8][4];
  // i * i, capped at 0xFFFF (entries 256 and 257).
  uint16_t squares[258];
};

// Weight (x, y) of each texel is its area share in eighths, (8 - x)(8 - y),
// x(8 - y), (8 - x)y and xy over 8 rounded; the largest takes what the
// rounding lost.
constexpr SamplingTables make_sampling_tables() {
  SamplingTables t{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      int32_t w[4] = {(8 - i) * (8 - j), i * (8 - j), (8 - i) * j, i * j};
      int sum = 0, largest = 0;
      for (int k = 0; k < 4; ++k) {
        w[k] = (w[k] + 4) / 8;
        sum += w[k];
        if (w[k] > w[largest]) largest = k;
      }
      w[largest] += 8 - sum;
      for (int k = 0; k < 4; ++k) t.weights[i][j][k] = w[k];
    }
  }
  for (int i = 0; i < 258; ++i) t.squares[i] = static_cast<uint16_t>(i * i <= 0xFFFF ? i * i : 0xFFFF);
  return t;
}
// Built by the compiler.
inline constexpr SamplingTables kSamplingTables = make_sampling_tables();

// The scan converter's set-up; the tables need none.
void sampling_tables_init();
const SamplingTables& sampling_tables();

}  // namespace kv::raster
