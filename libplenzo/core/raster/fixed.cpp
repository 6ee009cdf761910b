/*
 * 16.16 fixed-point multiply and divide, their variants with an explicit shift, a rounding shift,
 * and degree-based trigonometry built on them. Sine and cosine reduce the angle into one turn,
 * fold it into 0..90 degrees, and interpolate a quarter-degree table. Arctangent evaluates a
 * Newton-form polynomial on 0..1 and uses 90 minus the arctangent of the reciprocal above 1. atan2
 * builds on atan. Angles carry b fractional bits, clamped to 0..20, and results carry c fractional
 * bits, clamped to 0..30; intermediate products are 64-bit and are cut back to 32 bits by low32.
 */
#include "raster/fixed.h"

namespace kv::raster {

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 360, 270, 180 and 90 degrees with 20 fractional bits; other precisions
// shift these right, so every turn constant is formed the same way.
constexpr uint32_t kTurn20 = 0x16800000;
constexpr uint32_t k270At20 = 0x10E00000;
constexpr uint32_t k180At20 = 0xB400000;
constexpr uint32_t k90At20 = 0x5A00000;

// Reduces an angle with b fractional bits into [0, T], T = 360 degrees.
// A negative whole number of turns lands on T, which reads as 0.
uint32_t reduce_angle(int32_t angle, uint32_t turn) {
  if (angle >= 0) {
    uint32_t a = static_cast<uint32_t>(angle);
    if (a >= turn) a -= (a / turn) * turn;
    return a;
  }
  const uint32_t na = 0u - static_cast<uint32_t>(angle);
  return static_cast<uint32_t>(angle) + (na / turn + 1) * turn;
}

// Sine of an angle in [0, 90] degrees (b fractional bits) in 1.31, from the
// quarter-degree table. The interpolation shifts by 32 - b, not b - 2.
uint32_t quadrant_sine(uint32_t a, int b) {
  uint32_t e, r;
  // e is the angle in quarter degrees and r is the remainder below one quarter degree, with b - 2
  // fractional bits. With b 4 and a 1440 (90 degrees), d is 2, e is 360 and r is 0. The 0x1FF mask
  // keeps e + 1 inside the 512-entry table.
  if (b >= 2) {
    const int d = b - 2;
    e = (a >> d) & 0x1FF;
    r = a - (e << d);
  } else {
    // With fewer than 2 fractional bits the angle is a whole number of quarter degrees: for b 0
    // and a 45, e is 180 and r is 0.
    const int d = 2 - b;
    e = (a << d) & 0x1FF;
    r = a - (e >> d);
  }
  uint32_t f = kSineTable[e];
  const uint32_t g = kSineTable[e + 1];
  const int32_t rr = static_cast<int32_t>(r);
  // The gap to the next entry is used as a non-negative magnitude and added or subtracted by
  // direction, because past the peak the table falls.
  if (g >= f)
    f += static_cast<uint32_t>(fx_mul_shift(static_cast<int32_t>(g - f), rr, 32 - b));
  else
    f -= static_cast<uint32_t>(fx_mul_shift(static_cast<int32_t>(f - g), rr, 32 - b));
  return f;
}

int32_t sine_result(uint32_t f, int c, bool negative) {
  // Rounds from 1.31 to c fractional bits by adding half the dropped unit. With c 16, f 0x80000000
  // (1.0) becomes 0x10000, which is 1.0 in 16.16.
  const uint32_t v = (f + (1u << (30 - c))) >> (31 - c);
  return negative ? neg32(static_cast<int32_t>(v)) : static_cast<int32_t>(v);
}

// Newton form of the arctangent polynomial at v (b fractional bits, 0..1),
// in degrees with c fractional bits.
int32_t atan_poly(int32_t v, int b, int c) {
  // v is rescaled to 25 fractional bits. The loop then nests the Newton form from the top
  // coefficient kAtanPoly[21] down: acc = acc * (u - node i) >> 25 + coefficient i, for i from 9
  // to 0. The result is rounded from 25 to c fractional bits.
  const int32_t u = low32(int64_t{v} * (int64_t{1} << (25 - b)));
  int32_t acc = kAtanPoly[21];
  for (int i = 9; i >= 0; --i)
    acc = low32(int64_t{fx_mul_shift(acc, sub32(u, kAtanPoly[i]), 25)} + kAtanPoly[11 + i]);
  return fx_round_shift(acc, 25 - c);
}

}  // namespace

const uint32_t kSineTable[512] = {
    0x00000000, 0x008EFA17, 0x011DF37C, 0x01ACEB7C, 0x023BE165, 0x02CAD484,
    0x0359C428, 0x03E8AF9D, 0x04779632, 0x05067734, 0x059551F1, 0x062425B6,
    0x06B2F1D2, 0x0741B592, 0x07D07044, 0x085F2136, 0x08EDC7B6, 0x097C6312,
    0x0A0AF299, 0x0A997597, 0x0B27EB5C, 0x0BB65335, 0x0C44AC72, 0x0CD2F660,
    0x0D61304D, 0x0DEF5989, 0x0E7D7162, 0x0F0B7727, 0x0F996A26, 0x102749AE,
    0x10B5150F, 0x1142CB97, 0x11D06C96, 0x125DF75B, 0x12EB6B35, 0x1378C774,
    0x14060B67, 0x1493365F, 0x152047AA, 0x15AD3E9A, 0x163A1A7E, 0x16C6DAA6,
    0x17537E63, 0x17E00505, 0x186C6DDD, 0x18F8B83C, 0x1984E373, 0x1A10EED2,
    0x1A9CD9AC, 0x1B28A351, 0x1BB44B13, 0x1C3FD044, 0x1CCB3236, 0x1D56703B,
    0x1DE189A5, 0x1E6C7DC7, 0x1EF74BF2, 0x1F81F37B, 0x200C73B4, 0x2096CBF0,
    0x2120FB83, 0x21AB01BF, 0x2234DDFA, 0x22BE8F87, 0x234815BA, 0x23D16FE7,
    0x245A9D64, 0x24E39D85, 0x256C6F9F, 0x25F51307, 0x267D8713, 0x2705CB19,
    0x278DDE6E, 0x2815C069, 0x289D7061, 0x2924EDAB, 0x29AC37A0, 0x2A334D95,
    0x2ABA2EE3, 0x2B40DAE2, 0x2BC750E9, 0x2C4D9050, 0x2CD39870, 0x2D5968A2,
    0x2DDF003F, 0x2E645EA0, 0x2EE9831F, 0x2F6E6D15, 0x2FF31BDD, 0x30778ED2,
    0x30FBC54D, 0x317FBEAA, 0x32037A45, 0x3286F778, 0x330A35A1, 0x338D341A,
    0x340FF242, 0x34926F73, 0x3514AB0D, 0x3596A46C, 0x36185AEE, 0x3699CDF1,
    0x371AFCD4, 0x379BE6F6, 0x381C8BB5, 0x389CEA71, 0x391D028B, 0x399CD362,
    0x3A1C5C56, 0x3A9B9CC9, 0x3B1A941C, 0x3B9941B0, 0x3C17A4E8, 0x3C95BD25,
    0x3D1389CB, 0x3D910A3C, 0x3E0E3DDB, 0x3E8B240E, 0x3F07BC37, 0x3F8405BB,
    0x40000000, 0x407BAA69, 0x40F7045F, 0x41720D45, 0x41ECC483, 0x42672980,
    0x42E13BA3, 0x435AFA54, 0x43D464FA, 0x444D7AFF, 0x44C63BCB, 0x453EA6C7,
    0x45B6BB5D, 0x462E78F8, 0x46A5DF02, 0x471CECE6, 0x4793A210, 0x4809FDEB,
    0x487FFFE3, 0x48F5A767, 0x496AF3E1, 0x49DFE4C2, 0x4A547975, 0x4AC8B16B,
    0x4B3C8C11, 0x4BB008D8, 0x4C232730, 0x4C95E687, 0x4D084651, 0x4D7A45FD,
    0x4DEBE4FE, 0x4E5D22C5, 0x4ECDFEC6, 0x4F3E7874, 0x4FAE8F42, 0x501E42A5,
    0x508D9211, 0x50FC7CFB, 0x516B02D8, 0x51D92320, 0x5246DD48, 0x52B430C8,
    0x53211D18, 0x538DA1AE, 0x53F9BE04, 0x54657194, 0x54D0BBD6, 0x553B9C45,
    0x55A6125B, 0x56101D94, 0x5679BD6B, 0x56E2F15D, 0x574BB8E6, 0x57B41383,
    0x581C00B3, 0x58837FF3, 0x58EA90C3, 0x595132A2, 0x59B7650F, 0x5A1D278C,
    0x5A827999, 0x5AE75AB9, 0x5B4BCA6C, 0x5BAFC836, 0x5C13539A, 0x5C766C1C,
    0x5CD91140, 0x5D3B428B, 0x5D9CFF83, 0x5DFE47AD, 0x5E5F1A90, 0x5EBF77B4,
    0x5F1F5EA0, 0x5F7ECEDD, 0x5FDDC7F3, 0x603C496C, 0x609A52D2, 0x60F7E3B0,
    0x6154FB90, 0x61B19A00, 0x620DBE8B, 0x626968BE, 0x62C49827, 0x631F4C54,
    0x637984D4, 0x63D34136, 0x642C810B, 0x648543E3, 0x64DD894F, 0x653550E2,
    0x658C9A2D, 0x65E364C4, 0x6639B03A, 0x668F7C24, 0x66E4C817, 0x673993A8,
    0x678DDE6E, 0x67E1A7FF, 0x6834EFF3, 0x6887B5E1, 0x68D9F964, 0x692BBA13,
    0x697CF789, 0x69CDB161, 0x6A1DE736, 0x6A6D98A4, 0x6ABCC547, 0x6B0B6CBC,
    0x6B598EA2, 0x6BA72A97, 0x6BF4403A, 0x6C40CF2B, 0x6C8CD70B, 0x6CD8577A,
    0x6D23501A, 0x6D6DC08E, 0x6DB7A879, 0x6E01077F, 0x6E49DD44, 0x6E92296D,
    0x6ED9EBA1, 0x6F212385, 0x6F67D0C0, 0x6FADF2FC, 0x6FF389DF, 0x70389513,
    0x707D1443, 0x70C10717, 0x71046D3D, 0x71474660, 0x7189922B, 0x71CB504E,
    0x720C8074, 0x724D224E, 0x728D358B, 0x72CCB9DA, 0x730BAEED, 0x734A1474,
    0x7387EA23, 0x73C52FAB, 0x7401E4C0, 0x743E0917, 0x74799C65, 0x74B49E5F,
    0x74EF0EBB, 0x7528ED32, 0x75623979, 0x759AF34B, 0x75D31A60, 0x760AAE72,
    0x7641AF3C, 0x76781C79, 0x76ADF5E6, 0x76E33B3E, 0x7717EC41, 0x774C08AB,
    0x777F903B, 0x77B282B3, 0x77E4DFD1, 0x7816A758, 0x7847D909, 0x787874A6,
    0x78A879F4, 0x78D7E8B5, 0x7906C0AF, 0x793501A8, 0x7962AB66, 0x798FBDB0,
    0x79BC384D, 0x79E81B06, 0x7A1365A4, 0x7A3E17F2, 0x7A6831B9, 0x7A91B2C7,
    0x7ABA9AE6, 0x7AE2E9E3, 0x7B0A9F8D, 0x7B31BBB2, 0x7B583E20, 0x7B7E26A9,
    0x7BA3751D, 0x7BC8294C, 0x7BEC430A, 0x7C0FC229, 0x7C32A67D, 0x7C54EFDB,
    0x7C769E17, 0x7C97B108, 0x7CB82885, 0x7CD80464, 0x7CF7447E, 0x7D15E8AD,
    0x7D33F0C9, 0x7D515CAE, 0x7D6E2C37, 0x7D8A5F3F, 0x7DA5F5A4, 0x7DC0EF44,
    0x7DDB4BFB, 0x7DF50BAB, 0x7E0E2E32, 0x7E26B371, 0x7E3E9B49, 0x7E55E59D,
    0x7E6C9250, 0x7E82A146, 0x7E981262, 0x7EACE58A, 0x7EC11AA4, 0x7ED4B197,
    0x7EE7AA4B, 0x7EFA04A8, 0x7F0BC096, 0x7F1CDE00, 0x7F2D5CD1, 0x7F3D3CF3,
    0x7F4C7E53, 0x7F5B20DF, 0x7F692483, 0x7F76892E, 0x7F834ED0, 0x7F8F7558,
    0x7F9AFCB8, 0x7FA5E4E1, 0x7FB02DC5, 0x7FB9D758, 0x7FC2E18E, 0x7FCB4C5A,
    0x7FD317B4, 0x7FDA4390, 0x7FE0CFE7, 0x7FE6BCAF, 0x7FEC09E2, 0x7FF0B779,
    0x7FF4C56E, 0x7FF833BD, 0x7FFB025F, 0x7FFD3153, 0x7FFEC096, 0x7FFFB025,
    0x80000000, 0x7FFFB025, 0x7FFEC096, 0x7FFD3153, 0x7FFB025F, 0x7FF833BD,
    0x7FF4C56E, 0x7FF0B779, 0x7FEC09E2, 0x7FE6BCAF, 0x7FE0CFE7, 0x7FDA4390,
    0x7FD317B4, 0x7FCB4C5A, 0x7FC2E18E, 0x7FB9D758, 0x7FB02DC5, 0x7FA5E4E1,
    0x7F9AFCB8, 0x7F8F7558, 0x7F834ED0, 0x7F76892E, 0x7F692483, 0x7F5B20DF,
    0x7F4C7E53, 0x7F3D3CF3, 0x7F2D5CD1, 0x7F1CDE00, 0x7F0BC096, 0x7EFA04A8,
    0x7EE7AA4B, 0x7ED4B197, 0x7EC11AA4, 0x7EACE58A, 0x7E981262, 0x7E82A146,
    0x7E6C9250, 0x7E55E59D, 0x7E3E9B49, 0x7E26B371, 0x7E0E2E32, 0x7DF50BAB,
    0x7DDB4BFB, 0x7DC0EF44, 0x7DA5F5A4, 0x7D8A5F3F, 0x7D6E2C37, 0x7D515CAE,
    0x7D33F0C9, 0x7D15E8AD, 0x7CF7447E, 0x7CD80464, 0x7CB82885, 0x7C97B108,
    0x7C769E17, 0x7C54EFDB, 0x7C32A67D, 0x7C0FC229, 0x7BEC430A, 0x7BC8294C,
    0x7BA3751D, 0x7B7E26A9, 0x7B583E20, 0x7B31BBB2, 0x7B0A9F8D, 0x7AE2E9E3,
    0x7ABA9AE6, 0x7A91B2C7, 0x7A6831B9, 0x7A3E17F2, 0x7A1365A4, 0x79E81B06,
    0x79BC384D, 0x798FBDB0, 0x7962AB66, 0x793501A8, 0x7906C0AF, 0x78D7E8B5,
    0x78A879F4, 0x787874A6, 0x7847D909, 0x7816A758, 0x77E4DFD1, 0x77B282B3,
    0x777F903B, 0x774C08AB, 0x7717EC41, 0x76E33B3E, 0x76ADF5E6, 0x76781C79,
    0x7641AF3C, 0x760AAE72, 0x75D31A60, 0x759AF34B, 0x75623979, 0x7528ED32,
    0x74EF0EBB, 0x74B49E5F, 0x74799C65, 0x743E0917, 0x7401E4C0, 0x73C52FAB,
    0x7387EA23, 0x734A1474, 0x730BAEED, 0x72CCB9DA, 0x728D358B, 0x724D224E,
    0x720C8074, 0x71CB504E, 0x7189922B, 0x71474660, 0x71046D3D, 0x70C10717,
    0x707D1443, 0x70389513, 0x6FF389DF, 0x6FADF2FC, 0x6F67D0C0, 0x6F212385,
    0x6ED9EBA1, 0x6E92296D, 0x6E49DD44, 0x6E01077F, 0x6DB7A879, 0x6D6DC08E,
    0x6D23501A, 0x6CD8577A, 0x6C8CD70B, 0x6C40CF2B, 0x6BF4403A, 0x6BA72A97,
    0x6B598EA2, 0x6B0B6CBC, 0x6ABCC547, 0x6A6D98A4, 0x6A1DE736, 0x69CDB161,
    0x697CF789, 0x692BBA13, 0x68D9F964, 0x6887B5E1, 0x6834EFF3, 0x67E1A7FF,
    0x678DDE6E, 0x673993A8, 0x66E4C817, 0x668F7C24, 0x6639B03A, 0x65E364C4,
    0x658C9A2D, 0x653550E2,};

const int32_t kAtanPoly[22] = {
    // nodes x0..x10
    0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988, 33554432,
    // coefficients c0..c10
    0, 1922527331, -384492, -640841711, 4459892, 381432251, -104783335, -174281885, 172290461, -51671014,
    -30088283,
};

// Example: 1.5 * 2.0 is 0x18000 * 0x20000 = 0x300000000, and >> 16 gives 0x30000, which is 3.0.
int32_t fx_mul(int32_t a, int32_t b) { return low32((int64_t{a} * b) >> 16); }

// A zero divisor yields 0. Example: 1.0 / 4.0 is 65536 * 65536 / 262144 = 16384, which is 0.25.
int32_t fx_div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  return low32((int64_t{a} * 65536) / b);
}

// The shift is clamped to 0..63 so the shift on int64_t stays defined.
int32_t fx_mul_shift(int32_t a, int32_t b, int n) { return low32((int64_t{a} * b) >> clamp_int(n, 0, 63)); }

int32_t fx_div_shift(int32_t a, int32_t b, int n) {
  // Division by zero saturates towards the sign of a; a zero a counts as positive. The shift is
  // done on the unsigned value so that negative a can be shifted.
  if (b == 0) return a >= 0 ? 0x7FFFFFFF : INT32_MIN;
  const int64_t num = static_cast<int64_t>(static_cast<uint64_t>(int64_t{a}) << clamp_int(n, 0, 63));
  // The one quotient that leaves 64 bits: wrap it as the 64-bit original did.
  if (b == -1) return low32(static_cast<int64_t>(0 - static_cast<uint64_t>(num)));
  return low32(num / b);
}

int32_t fx_round_shift(int32_t a, int n) {
  // For positive n this rounds half up: 5 with n 1 gives 3, and -5 gives -2. n is capped at 62 so
  // the 64-bit sum cannot overflow.
  if (n > 0) {
    n = n > 62 ? 62 : n;
    return low32((int64_t{a} + (int64_t{1} << (n - 1))) >> n);
  }
  // A negative n shifts left as unsigned, and bits above bit 31 are lost; a shift of 32 or more
  // leaves 0.
  if (n <= -32) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(a) << -n);
}

int32_t fx_sin(int32_t angle, int b, int c) {
  b = clamp_int(b, 0, 20);
  c = clamp_int(c, 0, 30);
  const int k = 20 - b;
  // The degree constants lose 20 - b bits, so with b 0 the turn is 360, d180 is 180 and d90 is 90.
  const uint32_t turn = kTurn20 >> k, d180 = k180At20 >> k, d90 = k90At20 >> k;
  uint32_t a = reduce_angle(angle, turn);
  bool negative = false;
  // Uses sin(a) = -sin(a - 180) and sin(a) = sin(180 - a). With b 0, angle 200 gives negative and
  // a 20; angle 135 gives a 45. A reduced angle of 360 gives negative with a 0, and neg32 of 0 is
  // 0.
  if (a >= d180) {
    negative = true;
    a -= d180;
  }
  if (a > d90) a = d180 - a;
  return sine_result(quadrant_sine(a, b), c, negative);
}

int32_t fx_cos(int32_t angle, int b, int c) {
  b = clamp_int(b, 0, 20);
  c = clamp_int(c, 0, 30);
  const int k = 20 - b;
  const uint32_t turn = kTurn20 >> k, d270 = k270At20 >> k, d180 = k180At20 >> k, d90 = k90At20 >> k;
  uint32_t a = reduce_angle(angle, turn);
  bool negative = false;
  // Folds onto sine in 0..90 degrees. cos(a) = sin(a - 270) from 270 up (300 gives sin 30). Below
  // 90 it is sin(90 - a). Between them it is -sin(a - 90), folded again past 180 (200 gives -sin
  // 70).
  if (a >= d270) {
    a -= d270;
  } else if (a < d90) {
    a = d90 - a;
  } else {
    negative = true;
    a -= d90;
    if (a > d90) a = d180 - a;
  }
  return sine_result(quadrant_sine(a, b), c, negative);
}

int32_t fx_atan(int32_t x, int b, int c) {
  b = clamp_int(b, 0, 20);
  c = clamp_int(c, 0, 30);
  // The absolute value, with INT32_MIN mapped to 0x7FFFFFFF because its negation does not fit in
  // 32 bits.
  const int32_t s = x == INT32_MIN ? 0x7FFFFFFF : (x < 0 ? -x : x);
  const int32_t one = int32_t{1} << b;
  int32_t r;
  // Above 1, atan(s) = 90 - atan(1 / s), with the reciprocal kept at b fractional bits. With b 16
  // and x 2.0 (131072), 1 / s is (65536 << 16) / 131072 = 32768, which is 0.5.
  if (s > one)
    r = sub32(fx_round_shift(static_cast<int32_t>(k90At20), 20 - c), atan_poly(fx_div_shift(one, s, b), b, c));
  else
    r = atan_poly(s, b, c);
  // atan is odd, so a negative x negates the result.
  return x < 0 ? neg32(r) : r;
}

int32_t fx_atan2(int32_t y, int32_t x, int b, int c) {
  b = clamp_int(b, 0, 20);
  c = clamp_int(c, 0, 30);
  // A vertical direction gives +90 degrees, or -90 when y is negative; y 0 also gives +90.
  if (x == 0) {
    const int32_t d90 = fx_round_shift(static_cast<int32_t>(k90At20), 20 - c);
    return y < 0 ? neg32(d90) : d90;
  }
  // The quotient y / x is truncated to b fractional bits: with b 0, y 1 and x 2 give 0.
  const int32_t r = fx_atan(fx_div_shift(y, x, b), b, c);
  if (x > 0) return r;
  const int32_t d180 = fx_round_shift(static_cast<int32_t>(k180At20), 20 - c);
  // For negative x the arctangent lands in the opposite half-plane, so 180 is added or subtracted
  // by the sign of y. With b 0, y 1 and x -1: atan(-1) is -45, plus 180 gives 135.
  return y < 0 ? sub32(r, d180) : add32(r, d180);
}

}  // namespace kv::raster
