// 16.16 arithmetic and the table-driven trigonometry, against libm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "raster/fixed.h"

namespace kv::raster {
namespace {

// Pairs each computed value with its expected one, so a whole table of edge cases can be checked
// in one loop and each mismatch reported by its label.
struct ArithCase {
  const char* what;
  int32_t got, want;
};

// On a zero divisor the two dividers differ: fx_div gives 0, while fx_div_shift saturates by the
// dividend's sign, INT32_MAX for 5 and for 0 and INT32_MIN for -5.
TEST(Fixed, ArithmeticEdgeCases) {
  // Values are 16.16: 0x18000 times 0x20000 is 1.5 times 2, giving 0x30000. fx_round_shift rounds
  // halves upward, so 3 (1.5) gives 2, -3 (-1.5) gives -1 and -5 (-2.5) gives -2. A negative shift
  // moves left, so 1 shifted by -4 gives 16.
  const ArithCase cases[] = {
      {"fx_mul(-1, 1) rounds toward minus infinity", fx_mul(-1, 1), -1},
      {"fx_mul(0x18000, 0x20000)", fx_mul(0x18000, 0x20000), 0x30000},
      {"fx_mul keeps the low 32 bits", fx_mul(0x7FFFFFFF, 0x7FFFFFFF), -65536},
      {"fx_div(1, 0)", fx_div(1, 0), 0},
      {"fx_div(-1, 2) truncates toward zero", fx_div(-1, 2), -0x8000},
      {"fx_div(0x30000, 0x20000)", fx_div(0x30000, 0x20000), 0x18000},
      {"fx_div(INT32_MIN, -1) wraps", fx_div(INT32_MIN, -1), 0},
      {"fx_mul_shift(-3, 1, 1)", fx_mul_shift(-3, 1, 1), -2},
      {"fx_div_shift(5, 0, 16)", fx_div_shift(5, 0, 16), 0x7FFFFFFF},
      {"fx_div_shift(0, 0, 16)", fx_div_shift(0, 0, 16), 0x7FFFFFFF},
      {"fx_div_shift(-5, 0, 16)", fx_div_shift(-5, 0, 16), INT32_MIN},
      {"fx_div_shift(-7, 2, 0)", fx_div_shift(-7, 2, 0), -3},
      {"fx_div_shift(INT32_MIN, -1, 0) wraps", fx_div_shift(INT32_MIN, -1, 0), INT32_MIN},
      {"fx_round_shift(3, 1)", fx_round_shift(3, 1), 2},
      {"fx_round_shift(-3, 1)", fx_round_shift(-3, 1), -1},
      {"fx_round_shift(-5, 1)", fx_round_shift(-5, 1), -2},
      {"fx_round_shift(0x7FFFFFFF, 1) does not overflow", fx_round_shift(0x7FFFFFFF, 1), 0x40000000},
      {"fx_round_shift(5, 0)", fx_round_shift(5, 0), 5},
      {"fx_round_shift(1, -4)", fx_round_shift(1, -4), 16},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Fixed, TrigonometryExactValues) {
  // The second argument gives the fraction bits of the angle in degrees and the third those of the
  // result: 90<<8 with 8 and 0x5A0000 with 16 both mean 90 degrees and give 1.0 as 0x10000.
  // fx_atan2 takes y before x, returns 90 degrees at the origin and puts the negative x axis at
  // +180.
  const ArithCase cases[] = {
      {"sin 90", fx_sin(0x5A0000, 16, 16), 0x10000},
      {"cos 0", fx_cos(0, 16, 16), 0x10000},
      {"sin -90", fx_sin(-0x5A0000, 16, 16), -0x10000},
      {"sin -360 (a whole negative turn reads as 0)", fx_sin(-0x1680000, 16, 16), 0},
      {"sin 0", fx_sin(0, 16, 16), 0},
      {"sin 180", fx_sin(0xB40000, 16, 16), 0},
      {"cos 180", fx_cos(0xB40000, 16, 16), -0x10000},
      {"cos 90", fx_cos(0x5A0000, 16, 16), 0},
      {"cos 360", fx_cos(0x1680000, 16, 16), 0x10000},
      {"sin 30", fx_sin(30 << 16, 16, 16), 0x8000},
      {"sin 90 in 8.8 degrees", fx_sin(90 << 8, 8, 16), 0x10000},
      {"atan 1", fx_atan(0x10000, 16, 16), 0x2D0000},
      {"atan -1", fx_atan(-0x10000, 16, 16), -0x2D0000},
      {"atan 0", fx_atan(0, 16, 16), 0},
      {"atan2(-1, -1)", fx_atan2(-0x10000, -0x10000, 16, 16), -0x870000},
      {"atan2(0, 0)", fx_atan2(0, 0, 16, 16), 0x5A0000},
      {"atan2(0, -1)", fx_atan2(0, -0x10000, 16, 16), 0xB40000},
      {"atan2(-1, 0)", fx_atan2(-0x10000, 0, 16, 16), -0x5A0000},
      {"atan2(1, 1)", fx_atan2(0x10000, 0x10000, 16, 16), 0x2D0000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Each result must stay within one unit, and atan within a quarter turn, even for INT32_MIN, whose
// negation overflows a signed int32.
TEST(Fixed, ExtremeAnglesStayInRange) {
  // Reduction of the largest angles goes through unsigned arithmetic.
  for (int32_t a : {INT32_MIN, INT32_MIN + 1, INT32_MAX, -1, 1}) {
    for (int32_t v : {fx_sin(a, 16, 16), fx_cos(a, 16, 16)}) {
      EXPECT_GE(v, -0x10000) << a;
      EXPECT_LE(v, 0x10000) << a;
    }
    EXPECT_GE(fx_atan(a, 16, 16), -0x5A0000) << a;
    EXPECT_LE(fx_atan(a, 16, 16), 0x5A0000) << a;
  }
}

TEST(Fixed, SineTableIsFloorOfSine) {
  for (int i = 0; i < 512; ++i) {
    // Entries are sines at quarter-degree steps (pi/720 radians), scaled by 2^31 and floored; the
    // 512 entries reach 127.75 degrees.
    const long double v = std::floor(std::sin(static_cast<long double>(i) * M_PIl / 720.0L) * 2147483648.0L);
    EXPECT_EQ(kSineTable[i], static_cast<uint32_t>(v)) << i;
  }
  // Index 360 is 90 degrees, where the sine scales to exactly 2^31, one past INT32_MAX, so the
  // table must be unsigned to hold it.
  EXPECT_EQ(kSineTable[360], 0x80000000u);
}

// Over a whole turn the sine and cosine stay within 0.0035 of libm, and not
// much closer: the interpolation adds only a quarter of the linear step.
TEST(Fixed, SineAndCosineAgainstLibmOverAWholeTurn) {
  double worst_sin = 0, worst_cos = 0;
  // Steps of 7/65536 degree sample about 3.37 million angles across the turn.
  for (int32_t a = 0; a < kDeg360; a += 7) {
    const double rad = a / 65536.0 * M_PI / 180.0;
    worst_sin = std::fmax(worst_sin, std::fabs(fx_sin(a, 16, 16) / 65536.0 - std::sin(rad)));
    worst_cos = std::fmax(worst_cos, std::fabs(fx_cos(a, 16, 16) / 65536.0 - std::cos(rad)));
  }
  EXPECT_LE(worst_sin, 0.0035);
  EXPECT_LE(worst_cos, 0.0035);
  EXPECT_GE(worst_sin, 0.003);
  EXPECT_GE(worst_cos, 0.003);
  // Whole turns either way give the same values.
  for (int32_t a = -kDeg360; a < kDeg360; a += 4099) {
    EXPECT_EQ(fx_sin(a, 16, 16), fx_sin(a + kDeg360, 16, 16)) << a;
    EXPECT_EQ(fx_cos(a, 16, 16), fx_cos(a + 2 * kDeg360, 16, 16)) << a;
  }
}

// Absolute difference around the circle, in degrees. fmod keeps the sign of a - b, so a single
// fold by 360 lands it in [-180, 180]: 179 and -179 give 358, folded to -2 and returned as 2.
double angle_diff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}

// The ratio is quantised to 1/65536; within +-32767 the direction stays
// within 0.001 degrees.
TEST(Fixed, Atan2AgainstLibm) {
  // A fixed seed makes any failure reproducible from the printed x,y.
  std::mt19937 rng(20);
  std::uniform_int_distribution<int32_t> coord(-32767, 32767);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t x = coord(rng), y = coord(rng);
    // The origin is skipped because fx_atan2 answers 90 degrees there, while std::atan2 answers 0.
    if (x == 0 && y == 0) continue;
    const int32_t got = fx_atan2(y, x, 16, 16);
    // Results lie in (-180, 180] degrees, so the negative x axis reads +180.
    ASSERT_GT(got, -kDeg180) << x << "," << y;
    ASSERT_LE(got, kDeg180) << x << "," << y;
    worst = std::fmax(worst, angle_diff(got / 65536.0, std::atan2(y, x) * 180.0 / M_PI));
  }
  // Short vectors, where the ratio is coarsest.
  for (int32_t x = -40; x <= 40; ++x)
    for (int32_t y = -40; y <= 40; ++y)
      if (x || y) worst = std::fmax(worst, angle_diff(fx_atan2(y, x, 16, 16) / 65536.0, std::atan2(y, x) * 180 / M_PI));
  EXPECT_LE(worst, 0.001);
}

}  // namespace
}  // namespace kv::raster
