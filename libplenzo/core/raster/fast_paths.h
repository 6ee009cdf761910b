// The rasterizer's fast paths beside the general ones they must match byte
// for byte: SSE2 kernels (the x86-64 baseline; builds without it have the
// scalar paths alone), SSSE3 and AVX2 ones where the processor has them,
// pixel rows whose four sub-scan-lines repeat, and anti-aliased paints of
// opaque solid colours resolved from per-pixel sums (solid_rows.h).
// They run while the target's fast_paths flag is set (the default); tests
// clear it on a canvas to compare.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/fixed.h"

namespace kv::raster {

struct BitmapSampling;

// Whether this processor runs the AVX2 and the SSSE3 kernels (false off
// x86-64).
bool cpu_runs_avx2();
bool cpu_runs_ssse3();

// Opaque bilinear samples of 32-bit texels over n pixels of one texel row
// pair (y_step 0, 0 < x_step, u inside the tile) written as 24-bit pixels at
// dst: the bytes of the scalar sampler. False, with nothing written, when
// the run is not one it takes (the sampling's fast_paths clear, no SSE2, or too many columns
// for the SSE2 kernel).
bool bilinear_32_to_24_row_simd(const BitmapSampling& p, Fixed u, Fixed v, int32_t n, uint8_t* dst);

// For tests: every kernel bilinear_32_to_24_row_simd may take, widest first,
// and whether this processor runs it. Each writes the runs it is given
// (n > 0, 0 < x_step, y_step 0, every column and its right neighbour in the
// tile) as bilinear_32_to_24_row_simd does, or answers false with nothing
// written when it does not take the run.
using BilinearRowFn = bool (*)(const BitmapSampling& p, Fixed u, Fixed v, int32_t n, uint8_t* dst);
struct BilinearRowKernel {
  const char* name;
  bool (*runs)();
  BilinearRowFn row;
};
std::span<const BilinearRowKernel> bilinear_row_kernels();

// Fills n (at least kPeriodFillMin) bytes at out with the first 12 bytes of
// the 16-byte row16 repeated (byte b is row16[b % 12]), with the widest
// vector stores the processor has, in the direction the caller walks its
// rows (descending for bottom-up buffers), which keeps the stores one
// stream. False, with nothing written, when the run is short or there is no
// vector kernel; callers skip it when their target's fast paths are off.
constexpr size_t kPeriodFillMin = 64;
bool fill_period_12(uint8_t* out, size_t n, const uint8_t* row16, bool descending);

// For tests: every kernel fill_period_12 may take, widest first, and whether
// this processor runs it; each fills like fill_period_12.
using PeriodFillFn = void (*)(uint8_t* out, size_t n, const uint8_t* row16, bool descending);
struct PeriodFillKernel {
  const char* name;
  bool (*runs)();
  PeriodFillFn fill;
};
std::span<const PeriodFillKernel> period_fill_kernels();

}  // namespace kv::raster
