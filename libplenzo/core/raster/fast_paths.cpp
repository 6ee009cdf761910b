#include "raster/fast_paths.h"

#include <cstddef>
#include <cstring>

#include "raster/fill_style.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>
#endif

namespace kv::raster {

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// The kernels take runs whose columns and their right neighbours lie in the
// tile: n > 0, 0 < x_step, y_step 0, u + x_step x (n - 1) inside the width.
// The scalar sampler packs blue without its low bit and takes (sum of
// weight x blue / 2) / 4: the same as (sum of weight x (blue & ~1)) / 8, so
// every channel divides by 8.

// Pixels as 3 bytes from their weighted sums (the top pair's four channels
// in the low half, the bottom pair's in the high half): two stored as four
// bytes each, the second's fourth overwriting the next pixel's first (which
// is stored after them), and the last of a run as three.
[[gnu::always_inline]] inline void store_two(uint8_t* dst, __m128i a, __m128i b) {
  const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
  const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 3), _mm_setzero_si128());
  const uint32_t first_px = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  const uint32_t second_px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
  std::memcpy(dst, &first_px, 4);
  std::memcpy(dst + 3, &second_px, 4);
}

[[gnu::always_inline]] inline void store_one(uint8_t* dst, __m128i a) {
  const __m128i sum = _mm_add_epi16(a, _mm_unpackhi_epi64(a, a));
  const uint32_t px =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 3), _mm_setzero_si128())));
  std::memcpy(dst, &px, 3);
}

// SSE2: per column the texel above and the one below as eight 16-bit
// channels (blue, green, red, alpha twice), weighted per pixel in 16 bits.
bool bilinear_row_sse2(const BitmapSampling& p, Fixed u, Fixed v, int32_t n, uint8_t* dst) {
  constexpr int32_t kMaxColumns = 640;
  const int32_t first = u >> 16;
  const int64_t last_u = int64_t{u} + int64_t{p.x_step} * (n - 1);
  const int64_t columns = (last_u >> 16) - first + 2;  // with the right neighbour of the last
  if (columns > kMaxColumns) return false;
  const int32_t y = v >> 16, y1 = y + 1 >= p.height ? 0 : y + 1;
  const uint8_t* r0 = p.pixels + static_cast<ptrdiff_t>(y) * p.stride;
  const uint8_t* r1 = p.pixels + static_cast<ptrdiff_t>(y1) * p.stride;
  alignas(16) __m128i col[kMaxColumns];
  const __m128i zero = _mm_setzero_si128();
  const __m128i even_blue = _mm_set_epi16(-1, -1, -1, -2, -1, -1, -1, -2);
  // Two columns from two 8-byte loads while both lie inside the row; the
  // last may be the first column again (tiles repeat).
  int32_t k = 0;
  for (; k + 2 < columns; k += 2) {
    const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + 4 * (first + k)));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + 4 * (first + k)));
    const __m128i both = _mm_unpacklo_epi32(top, bottom);
    col[k] = _mm_and_si128(_mm_unpacklo_epi8(both, zero), even_blue);
    col[k + 1] = _mm_and_si128(_mm_unpackhi_epi8(both, zero), even_blue);
  }
  for (; k < columns; ++k) {
    const int32_t c = first + k >= p.width ? 0 : first + k;
    uint32_t a, b;
    std::memcpy(&a, r0 + 4 * c, 4);
    std::memcpy(&b, r1 + 4 * c, 4);
    const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    col[k] = _mm_and_si128(_mm_unpacklo_epi8(pair, zero), even_blue);
  }
  // Weights by x fraction: the left column's (top, bottom) and the right's.
  const auto& wt = sampling_tables().weights;
  const int fy = (v >> 13) & 7;
  __m128i wl[8], wr[8];
  for (int fx = 0; fx < 8; ++fx) {
    const int32_t* w = wt[fx][fy];
    wl[fx] = _mm_set_epi16(static_cast<short>(w[2]), static_cast<short>(w[2]), static_cast<short>(w[2]),
                           static_cast<short>(w[2]), static_cast<short>(w[0]), static_cast<short>(w[0]),
                           static_cast<short>(w[0]), static_cast<short>(w[0]));
    wr[fx] = _mm_set_epi16(static_cast<short>(w[3]), static_cast<short>(w[3]), static_cast<short>(w[3]),
                           static_cast<short>(w[3]), static_cast<short>(w[1]), static_cast<short>(w[1]),
                           static_cast<short>(w[1]), static_cast<short>(w[1]));
  }
  // Channel sums are at most 8 x 255: no 16-bit lane overflows.
  auto weighted = [&](Fixed at) {
    const int32_t k = (at >> 16) - first, fx = (at >> 13) & 7;
    return _mm_add_epi16(_mm_mullo_epi16(col[k], wl[fx]), _mm_mullo_epi16(col[k + 1], wr[fx]));
  };
  Fixed uu = u;
  int32_t i = 0;
  // Two pixels a step; each stores four bytes, the fourth overwritten by the
  // next pixel, so the run's last pixel is left to the three-byte tail.
  for (; i + 2 < n; i += 2, dst += 6) {
    const __m128i a = weighted(uu);
    uu = add32(uu, p.x_step);
    const __m128i b = weighted(uu);
    uu = add32(uu, p.x_step);
    store_two(dst, a, b);
  }
  for (; i < n; ++i, dst += 3) {
    store_one(dst, weighted(uu));
    uu = add32(uu, p.x_step);
  }
  return true;
}

// SSSE3 and AVX2: each pixel's 2 x 2 texels read straight from the rows, a
// row's two texels paired byte by byte (left, right) by a shuffle and
// weighted by one multiply-add of bytes, the top pair's four channel sums
// in the low half and the bottom pair's in the high half.

// By y eighth and x eighth: (w0, w1) four times, then (w2, w3) four times.
struct PairWeights {
  alignas(16) uint8_t w[8][8][16];
};
constexpr PairWeights make_pair_weights() {
  PairWeights t{};
  for (int fy = 0; fy < 8; ++fy)
    for (int fx = 0; fx < 8; ++fx) {
      const int32_t* w = kSamplingTables.weights[fx][fy];
      for (int k = 0; k < 8; k += 2) {
        t.w[fy][fx][k] = static_cast<uint8_t>(w[0]);
        t.w[fy][fx][k + 1] = static_cast<uint8_t>(w[1]);
        t.w[fy][fx][8 + k] = static_cast<uint8_t>(w[2]);
        t.w[fy][fx][8 + k + 1] = static_cast<uint8_t>(w[3]);
      }
    }
  return t;
}
constexpr PairWeights kPairWeights = make_pair_weights();

// A column's bytes side by side with its neighbour's, blue without its low bit.
constexpr char kPairShuffle[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
constexpr char kEvenBlue[16] = {-2, -2, -1, -1, -1, -1, -1, -1, -2, -2, -1, -1, -1, -1, -1, -1};

// The rows of a run and how many of its pixels, from the first, have their
// right column in the row (the last column's right neighbour is the first).
struct PairRows {
  const uint8_t* r0;
  const uint8_t* r1;
  const uint8_t (*weights)[16];  // by x eighth
  int32_t inner;
};

PairRows pair_rows(const BitmapSampling& p, Fixed u, Fixed v, int32_t n) {
  const int32_t y = v >> 16, y1 = y + 1 >= p.height ? 0 : y + 1;
  const int64_t room = (int64_t{p.width - 1} << 16) - u;
  return {p.pixels + static_cast<ptrdiff_t>(y) * p.stride, p.pixels + static_cast<ptrdiff_t>(y1) * p.stride,
          kPairWeights.w[(v >> 13) & 7],
          room <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, (room + p.x_step - 1) / p.x_step))};
}

// The 16 texel bytes of the pixel at u (the top row's two, then the bottom
// row's) when its right column lies in the row, and else.
[[gnu::always_inline]] inline __m128i inner_texels(const uint8_t* r0, const uint8_t* r1, Fixed u) {
  const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(u >> 16);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + at)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + at)));
}
[[gnu::always_inline]] inline __m128i edge_texels(const uint8_t* r0, const uint8_t* r1, int32_t width, Fixed u) {
  const int32_t c = u >> 16;
  if (c + 1 < width) return inner_texels(r0, r1, u);
  uint32_t q[4];
  std::memcpy(&q[0], r0 + 4 * c, 4);
  std::memcpy(&q[1], r0, 4);
  std::memcpy(&q[2], r1 + 4 * c, 4);
  std::memcpy(&q[3], r1, 4);
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

[[gnu::always_inline]] inline __m128i weights_at(const uint8_t (*weights)[16], Fixed u) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(weights[(u >> 13) & 7]));
}

__attribute__((target("ssse3"), always_inline)) inline __m128i pair_sums(__m128i texels, __m128i weights) {
  const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairShuffle));
  const __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kEvenBlue));
  return _mm_maddubs_epi16(_mm_and_si128(_mm_shuffle_epi8(texels, pair), even), weights);
}

// Pixels i to n - 1 from u on: two a step (each stored as four bytes, the
// fourth overwritten by the next pixel) while both have their right column
// in the row, then one by one.
__attribute__((target("ssse3"), always_inline)) inline void pair_tail(const BitmapSampling& p, const PairRows& r,
                                                                       Fixed u, int32_t i, int32_t n, uint8_t* dst) {
  const uint8_t* r0 = r.r0;
  const uint8_t* r1 = r.r1;
  const auto weights = r.weights;
  const Fixed step = p.x_step;
  const int32_t pairs_end = std::min(r.inner, n - 1);
  for (; i + 2 <= pairs_end; i += 2, dst += 6) {
    const __m128i a = pair_sums(inner_texels(r0, r1, u), weights_at(weights, u));
    u = add32(u, step);
    const __m128i b = pair_sums(inner_texels(r0, r1, u), weights_at(weights, u));
    u = add32(u, step);
    store_two(dst, a, b);
  }
  for (; i < n; ++i, dst += 3) {
    store_one(dst, pair_sums(edge_texels(r0, r1, p.width, u), weights_at(weights, u)));
    u = add32(u, step);
  }
}

__attribute__((target("ssse3"))) bool bilinear_row_ssse3(const BitmapSampling& p, Fixed u, Fixed v, int32_t n,
                                                           uint8_t* dst) {
  pair_tail(p, pair_rows(p, u, v, n), u, 0, n, dst);
  return true;
}

__attribute__((target("avx2"), always_inline)) inline __m256i both(__m128i lo, __m128i hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Four pixels a step in two 256-bit halves, stored as 16 bytes of which the
// last four are overwritten by the next two pixels.
__attribute__((target("avx2"))) bool bilinear_row_avx2(const BitmapSampling& p, Fixed u, Fixed v, int32_t n,
                                                         uint8_t* dst) {
  const PairRows r = pair_rows(p, u, v, n);
  const uint8_t* r0 = r.r0;
  const uint8_t* r1 = r.r1;
  const auto weights = r.weights;
  const __m256i pair = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairShuffle)));
  const __m256i even = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kEvenBlue)));
  // Blue, green and red of four pixels into 12 bytes.
  const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const Fixed step = p.x_step;
  const int32_t quads_end = std::min(r.inner, n - 2);
  Fixed uu = u;
  int32_t i = 0;
  for (; i + 4 <= quads_end; i += 4, dst += 12) {
    const Fixed u1 = add32(uu, step), u2 = add32(u1, step), u3 = add32(u2, step);
    const __m256i t01 = both(inner_texels(r0, r1, uu), inner_texels(r0, r1, u1));
    const __m256i t23 = both(inner_texels(r0, r1, u2), inner_texels(r0, r1, u3));
    const __m256i m01 = _mm256_maddubs_epi16(_mm256_and_si256(_mm256_shuffle_epi8(t01, pair), even),
                                             both(weights_at(weights, uu), weights_at(weights, u1)));
    const __m256i m23 = _mm256_maddubs_epi16(_mm256_and_si256(_mm256_shuffle_epi8(t23, pair), even),
                                             both(weights_at(weights, u2), weights_at(weights, u3)));
    // Low lanes pixels 0 and 2, high lanes 1 and 3.
    const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(m01, m23), _mm256_unpackhi_epi64(m01, m23));
    const __m256i bytes = _mm256_packus_epi16(_mm256_srli_epi16(sum, 3), _mm256_setzero_si256());
    const __m128i px = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(px, rgb));
    uu = add32(u3, step);
  }
  pair_tail(p, r, uu, i, n, dst);
  return true;
}

// Widest first: the first that runs here takes the runs.
constexpr BilinearRowKernel kBilinearKernels[] = {{"avx2", cpu_runs_avx2, bilinear_row_avx2},
                                                  {"ssse3", cpu_runs_ssse3, bilinear_row_ssse3},
                                                  {"sse2", [] { return true; }, bilinear_row_sse2}};

BilinearRowFn chosen_bilinear_kernel() {
  for (const BilinearRowKernel& k : kBilinearKernels)
    if (k.runs()) return k.row;
  return nullptr;
}

}  // namespace

std::span<const BilinearRowKernel> bilinear_row_kernels() { return kBilinearKernels; }

bool cpu_runs_avx2() { return __builtin_cpu_supports("avx2"); }
bool cpu_runs_ssse3() { return __builtin_cpu_supports("ssse3"); }

bool bilinear_32_to_24_row_simd(const BitmapSampling& p, Fixed u, Fixed v, int32_t n, uint8_t* dst) {
  static const BilinearRowFn row = chosen_bilinear_kernel();
  if (!p.fast_paths || !row || n <= 0 || p.x_step <= 0 || p.y_step != 0) return false;
  if (int64_t{u} + int64_t{p.x_step} * (n - 1) >= int64_t{p.width} << 16) return false;
  return row(p, u, v, n, dst);
}

#else

std::span<const BilinearRowKernel> bilinear_row_kernels() { return {}; }

bool cpu_runs_avx2() { return false; }
bool cpu_runs_ssse3() { return false; }

bool bilinear_32_to_24_row_simd(const BitmapSampling&, Fixed, Fixed, int32_t, uint8_t*) { return false; }

#endif

}  // namespace kv::raster
