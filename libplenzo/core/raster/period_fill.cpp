#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/fast_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_RASTER_WIDE_FILL 1
#include <immintrin.h>
#endif

namespace kv::raster {

#if KV_RASTER_WIDE_FILL

namespace {

// 64-byte stores need AVX-512; the build's baseline is SSE2, so the kernel is
// compiled for it alone and taken when the processor has it.
bool has_wide_stores() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

// Byte q of a vector starting at phase k takes pattern byte (k + q) % 12;
// each 16-byte lane holds the whole pattern, so a lane shuffle picks it.
struct PhaseIndex {
  alignas(64) uint8_t idx[12][64];
  constexpr PhaseIndex() : idx{} {
    for (int k = 0; k < 12; ++k)
      for (int q = 0; q < 64; ++q) idx[k][q] = static_cast<uint8_t>((k + q) % 12);
  }
};
constexpr PhaseIndex kPhase;

__attribute__((target("avx512f,avx512bw"))) __m512i at_phase(__m512i pattern, size_t phase) {
  return _mm512_shuffle_epi8(pattern, _mm512_load_si512(kPhase.idx[phase % 12]));
}

// Fewer than 192 bytes from phase upwards; masked stores write no byte past
// the run.
__attribute__((target("avx512f,avx512bw"))) void store_short(uint8_t* out, size_t n, __m512i pattern,
                                                            size_t phase) {
  for (size_t k = 0; k < n; k += 64) {
    const size_t left = n - k;
    const __mmask64 mask = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    _mm512_mask_storeu_epi8(out + k, mask, at_phase(pattern, phase + k));
  }
}

__attribute__((target("avx512f,avx512bw"))) void fill_wide(uint8_t* out, size_t n, const uint8_t* row16,
                                                          bool descending) {
  // (The zero-masked broadcast: GCC 12's plain one warns of an undefined operand.)
  const __m512i pattern =
      _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)));
  if (!descending) {
    const size_t lead = (0 - reinterpret_cast<uintptr_t>(out)) & 63;
    store_short(out, lead, pattern, 0);
    out += lead;
    n -= lead;
    const __m512i a = at_phase(pattern, lead), b = at_phase(pattern, lead + 64), c = at_phase(pattern, lead + 128);
    for (; n >= 192; n -= 192, out += 192) {
      _mm512_store_si512(out, a);
      _mm512_store_si512(out + 64, b);
      _mm512_store_si512(out + 128, c);
    }
    store_short(out, n, pattern, lead);
    return;
  }
  // From the last line down: the end piece, whole periods ending on a line
  // boundary (each starts at the same phase, 192 being a multiple of 12),
  // then the first bytes.
  uint8_t* p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(out + n) & ~uintptr_t{63});
  const size_t phase = static_cast<size_t>(p - out);
  store_short(p, static_cast<size_t>(out + n - p), pattern, phase);
  const __m512i a = at_phase(pattern, phase), b = at_phase(pattern, phase + 64), c = at_phase(pattern, phase + 128);
  while (p - out >= 192) {
    p -= 192;
    _mm512_store_si512(p + 128, c);
    _mm512_store_si512(p + 64, b);
    _mm512_store_si512(p, a);
  }
  store_short(out, static_cast<size_t>(p - out), pattern, 0);
}

}  // namespace

bool fill_period_12_wide(uint8_t* out, size_t n, const uint8_t* row16, bool descending) {
  if (!fast_paths_enabled() || n < 256 || !has_wide_stores()) return false;
  fill_wide(out, n, row16, descending);
  return true;
}

#else

bool fill_period_12_wide(uint8_t*, size_t, const uint8_t*, bool) { return false; }

#endif

}  // namespace kv::raster
