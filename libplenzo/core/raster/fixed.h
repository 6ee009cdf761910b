// Number formats of the rasterizer and their arithmetic: 16.16 multiply and
// divide with 64-bit intermediates, rounding shifts, and table-driven sine,
// cosine and arctangent of angles in degrees.
//
// Results are the low 32 bits of the 64-bit intermediate (no saturation);
// every routine computes in 64 bits or unsigned so that nothing overflows a
// signed type on the way. Pixels depend on these exact results, including
// their known inaccuracies (see fx_sin).
#pragma once
#include <cstdint>

namespace kv::raster {

// 16.16 fixed point: 0x10000 = 1.0.
using Fixed = int32_t;

constexpr Fixed kFixedOne = 0x10000;
// Angles in 16.16 degrees.
constexpr int32_t kDeg90 = 0x5A0000;
constexpr int32_t kDeg180 = 0xB40000;
constexpr int32_t kDeg360 = 0x1680000;

// The low 32 bits of a 64-bit value, as a signed 32-bit integer.
constexpr int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// 32-bit wrap-around sums and differences, for coordinates.
constexpr int32_t add32(int32_t a, int32_t b) { return low32(int64_t{a} + b); }
constexpr int32_t sub32(int32_t a, int32_t b) { return low32(int64_t{a} - b); }
constexpr int32_t neg32(int32_t a) { return low32(-int64_t{a}); }

// (a * b) >> 16, arithmetic: rounds toward minus infinity (fx_mul(-1, 1) = -1).
int32_t fx_mul(int32_t a, int32_t b);
// (a << 16) / b truncating toward zero; 0 when b = 0.
int32_t fx_div(int32_t a, int32_t b);
// (a * b) >> n, arithmetic (n from 0 to 63).
int32_t fx_mul_shift(int32_t a, int32_t b, int n);
// (a << n) / b truncating toward zero (n from 0 to 63); when b = 0,
// 0x7FFFFFFF for a >= 0 and 0x80000000 for a < 0.
int32_t fx_div_shift(int32_t a, int32_t b, int n);
// n > 0: a / 2^n rounded, halves upward; n <= 0: a << -n.
int32_t fx_round_shift(int32_t a, int n);

// Trigonometry in degrees. b: fractional bits of the argument (0 to 20);
// c: fractional bits of the result (0 to 30). The application passes 16, 16.
//
// Sine and cosine look up a table of quarter degrees and interpolate with a
// shift of 32 - b instead of b - 2, so with b = 16 only a quarter of the
// linear step is added: results differ from the true sine by up to 0.0033.
int32_t fx_sin(int32_t angle, int b, int c);
int32_t fx_cos(int32_t angle, int b, int c);
// Arctangent in degrees of a ratio with b fractional bits (11-term polynomial).
int32_t fx_atan(int32_t x, int b, int c);
// Direction of (x, y) in degrees, in (-180, 180]; (0, 0) gives +90.
int32_t fx_atan2(int32_t y, int32_t x, int b, int c);

// Constant data: sin(i * 0.25 deg) in 1.31, floor, i = 0..511 (360 is 0x80000000).
extern const uint32_t kSineTable[512];
// Arctangent polynomial in units of 2^-25: nodes x0..x10, then Newton
// coefficients c0..c10 of arctan(x) in degrees on [0, 1].
extern const int32_t kAtanPoly[22];

}  // namespace kv::raster
