// Canvas colour transforms and the sampling tables.
#include <gtest/gtest.h>

#include <cstring>

#include "raster/color_transform.h"

namespace kv::raster {
namespace {

// Each case matches (value * multiplier >> 8) + offset, clamped to 0..255; for example, 200 at
// multiplier 128 gives 200 * 128 >> 8 = 100, and 100 at -256 plus 300 gives -100 + 300 = 200.
TEST(ColorTransform, Channels) {
  struct Case {
    int32_t got, want;
  } cases[] = {
      {channel_scale_add(255, 256, 10), 255}, {channel_scale_add(0, 256, -10), 0},
      {channel_scale_add(200, 128, 0), 100},  {channel_scale_add(100, -256, 0), 0},
      {channel_scale_add(100, -256, 300), 200}, {channel_scale_add(3, 255, 0), 2},  // arithmetic shift
      {channel_add(250, 10), 255},            {channel_add(5, -10), 0},
      {channel_add(5, 10), 15},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// ctf_identity sets every multiplier to 256 and every offset to 0, and clears flags that were set
// beforehand.
TEST(ColorTransform, FlagsAndTransparency) {
  RColorTransform t;
  t.red_mult = 3;
  t.flags = 1;
  ctf_identity(&t);
  EXPECT_EQ(t.flags, 0u);
  EXPECT_EQ(t.red_mult, 256);
  EXPECT_EQ(t.alpha_mult, 256);
  EXPECT_EQ(t.blue_add, 0);
  ctf_update_flags(&t);
  EXPECT_EQ(t.flags, 0u);
  EXPECT_EQ(ctf_is_active(t), 0);
  // The queries read only the flags, so changing a field without calling ctf_update_flags leaves
  // the transform inactive.
  t.alpha_mult = 128;
  EXPECT_EQ(ctf_may_add_transparency(t), 0);  // flags not updated yet: inactive
  ctf_update_flags(&t);
  EXPECT_EQ(t.flags, kCtfMultipliers);
  EXPECT_EQ(ctf_may_add_transparency(t), 1);
  EXPECT_EQ(ctf_changes_alpha(t), 1);
  t = RColorTransform{};
  t.alpha_add = 5;
  ctf_update_flags(&t);
  EXPECT_EQ(t.flags, kCtfOffsets);
  EXPECT_EQ(ctf_may_add_transparency(t), 0);
  EXPECT_EQ(ctf_changes_alpha(t), 1);
  // The flags stay kCtfOffsets from the update above; only the sign of the alpha offset decides,
  // and a negative offset may add transparency.
  t.alpha_add = -5;
  EXPECT_EQ(ctf_may_add_transparency(t), 1);
  t = RColorTransform{};
  t.red_add = 5;
  ctf_update_flags(&t);
  EXPECT_EQ(ctf_changes_alpha(t), 0);
  EXPECT_EQ(ctf_may_add_transparency(t), 0);
}

// Multipliers combine as a product shifted down by 8, so 128 and 128 give 64.
TEST(ColorTransform, Concat) {
  RColorTransform t, other;
  t.red_mult = 128;
  other.red_mult = 128;
  ctf_update_flags(&t);
  ctf_update_flags(&other);
  ctf_concat(&t, other);
  EXPECT_EQ(t.red_mult, 64);
  EXPECT_EQ(t.flags, kCtfMultipliers);

  // Offsets combine as t's offset plus t's multiplier times the other offset, shifted down by 8.
  t = RColorTransform{};
  t.red_mult = 128;
  t.red_add = 10;
  other = RColorTransform{};
  other.red_add = 20;
  ctf_update_flags(&t);
  ctf_update_flags(&other);
  ctf_concat(&t, other);
  EXPECT_EQ(t.red_add, 20);  // 10 + (128 * 20) >> 8
  EXPECT_EQ(t.red_mult, 128);

  // An inactive other changes nothing; an inactive t becomes a copy.
  const RColorTransform before = t;
  ctf_concat(&t, RColorTransform{});
  EXPECT_EQ(t.red_add, before.red_add);
  RColorTransform empty;
  ctf_update_flags(&empty);
  ctf_concat(&empty, before);
  EXPECT_EQ(empty.red_add, 20);
  EXPECT_EQ(empty.red_mult, 128);
  EXPECT_EQ(empty.flags, before.flags);

  // Products are stored back in 16 bits.
  t = RColorTransform{};
  // 32767 * 32767 >> 8 is 4194048, and the int16_t cast wraps this to -256.
  t.green_mult = 32767;
  other = RColorTransform{};
  other.green_mult = 32767;
  ctf_update_flags(&t);
  ctf_update_flags(&other);
  ctf_concat(&t, other);
  EXPECT_EQ(t.green_mult, static_cast<int16_t>((32767 * 32767) >> 8));
}

// No flags have been computed yet, so both the packed and the table calls must leave colours
// unchanged.
TEST(ColorTransform, ApplyToStopsAndWideColours) {
  RColorTransform t;
  t.red_mult = 128;
  t.blue_add = 10;
  t.alpha_mult = 0;
  EXPECT_EQ(ctf_apply_packed(t, 0xFF14C8FAu), 0xFF14C8FAu);  // inactive: the colour itself
  uint8_t stops[2][4] = {{200, 50, 250, 255}, {100, 60, 20, 128}};
  ctf_apply_table(t, &stops[0][0], 2);  // inactive: unchanged
  EXPECT_EQ(stops[0][0], 200);
  ctf_update_flags(&t);
  // After the flags update, stop {200, 50, 250, 255} becomes {100, 50, 255, 0}: red is halved,
  // blue is 250 + 10 clamped to 255, and alpha is multiplied by 0.
  ctf_apply_table(t, &stops[0][0], 2);
  // Packed: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  EXPECT_EQ(ctf_apply_packed(t, 0xFFFA32C8u), 0x00FF3264u);
  const uint8_t want[2][4] = {{100, 50, 255, 0}, {50, 60, 30, 0}};
  EXPECT_EQ(0, std::memcmp(stops, want, sizeof stops));

  Rgbi c;
  c.red = 200;
  c.green = 50;
  c.blue = 250;
  c.alpha = 255;
  ctf_apply_wide(t, &c, 1);
  EXPECT_EQ(c.red, 100);
  EXPECT_EQ(c.green, 50);
  EXPECT_EQ(c.blue, 255);
  EXPECT_EQ(c.alpha, 0);

  // Offsets only: the channels are only offset.
  RColorTransform add;
  add.green_add = -60;
  add.alpha_add = 10;
  ctf_update_flags(&add);
  Rgbi d[2];
  d[0].green = 50;
  d[0].alpha = 250;
  d[1].green = 100;
  d[1].alpha = 100;
  // 50 - 60 clamps to 0 and 250 + 10 clamps to 255; the other entries shift freely.
  ctf_apply_wide(add, d, 2);
  EXPECT_EQ(d[0].green, 0);
  EXPECT_EQ(d[0].alpha, 255);
  EXPECT_EQ(d[1].green, 40);
  EXPECT_EQ(d[1].alpha, 110);
}

TEST(SamplingTables, WeightsAndSquares) {
  // The table is filled here, before it is read.
  sampling_tables_init();
  const SamplingTables& t = sampling_tables();
  EXPECT_EQ(&t, &sampling_tables());  // one process-wide table
  struct Case {
    int i, j;
    int32_t w[4];
  } cases[] = {
      {0, 0, {8, 0, 0, 0}}, {4, 4, {2, 2, 2, 2}}, {1, 0, {7, 1, 0, 0}}, {3, 5, {2, 1, 3, 2}}, {7, 7, {0, 1, 1, 6}},
  };
  for (const auto& c : cases)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.weights[c.i][c.j][k], c.w[k]) << c.i << "," << c.j << " w" << k;
  // Each of the 8 x 8 positions splits a total weight of 8 among its four taps.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const int32_t* w = t.weights[i][j];
      EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 8) << i << "," << j;
    }
  // squares[i] is i * i through 255, and the entries at 256 and 257 hold 0xFFFF.
  EXPECT_EQ(t.squares[0], 0);
  EXPECT_EQ(t.squares[255], 65025);
  EXPECT_EQ(t.squares[256], 0xFFFF);
  EXPECT_EQ(t.squares[257], 0xFFFF);
}

}  // namespace
}  // namespace kv::raster
