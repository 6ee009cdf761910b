#include "raster/fast_paths.h"

#include <cstddef>
#include <cstring>

#include "raster/fill_style.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::raster {

namespace {

bool g_fast = true;

}  // namespace

bool fast_paths_enabled() { return g_fast; }

void set_fast_paths_enabled(bool on) { g_fast = on; }

#if defined(__SSE2__)

bool bilinear_32_to_24_row_simd(const BitmapSampling& p, Fixed u, Fixed v, int32_t n, uint8_t* dst) {
  constexpr int32_t kMaxColumns = 640;
  if (!g_fast || n <= 0 || p.x_step <= 0) return false;
  const int32_t first = u >> 16;
  const int64_t last_u = int64_t{u} + int64_t{p.x_step} * (n - 1);
  const int64_t columns = (last_u >> 16) - first + 2;  // with the right neighbour of the last
  if (columns > kMaxColumns || last_u >= int64_t{p.width} << 16) return false;
  const int32_t y = v >> 16, y1 = y + 1 >= p.height ? 0 : y + 1;
  const uint8_t* r0 = p.pixels + static_cast<ptrdiff_t>(y) * p.stride;
  const uint8_t* r1 = p.pixels + static_cast<ptrdiff_t>(y1) * p.stride;
  // Per column the texel above and the one below as eight 16-bit channels
  // (blue, green, red, alpha twice). The scalar sampler packs blue without
  // its low bit and takes (sum of weight x blue / 2) / 4: the same as
  // (sum of weight x (blue & ~1)) / 8, so every channel divides by 8.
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
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 3), zero);
    const uint32_t first_px = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    const uint32_t second_px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    std::memcpy(dst, &first_px, 4);
    std::memcpy(dst + 3, &second_px, 4);
  }
  for (; i < n; ++i, dst += 3) {
    const __m128i a = weighted(uu);
    uu = add32(uu, p.x_step);
    const __m128i sum = _mm_add_epi16(a, _mm_unpackhi_epi64(a, a));
    const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 3), zero)));
    std::memcpy(dst, &px, 3);
  }
  return true;
}

#else

bool bilinear_32_to_24_row_simd(const BitmapSampling&, Fixed, Fixed, int32_t, uint8_t*) { return false; }

#endif

}  // namespace kv::raster
