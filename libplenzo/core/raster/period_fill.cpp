#include <cstddef>
#include <cstdint>

#include "raster/fast_paths.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define KV_RASTER_PERIOD_FILL 1
#include <immintrin.h>
#endif

namespace kv::raster {

#if KV_RASTER_PERIOD_FILL

namespace {

// Both kernels write a run of n bytes as: one unaligned vector at each end,
// then aligned vectors over what lies between, three at a time (a whole
// number of 12-byte periods), walking the run in the caller's row order so
// that the stores stay one stream. The end vectors overlap the aligned ones
// with the same bytes, which spares a byte loop at either end.

// Byte q of a vector starting at phase k takes pattern byte (k + q) % 12;
// each 16-byte lane holds the whole pattern, so a lane shuffle picks it.
struct PhaseIndex {
  alignas(32) uint8_t idx[12][32];
  constexpr PhaseIndex() : idx{} {
    for (int k = 0; k < 12; ++k)
      for (int q = 0; q < 32; ++q) idx[k][q] = static_cast<uint8_t>((k + q) % 12);
  }
};
constexpr PhaseIndex kPhase;

__attribute__((target("avx2"))) __m256i at_phase_32(__m256i pattern, size_t phase) {
  return _mm256_shuffle_epi8(pattern, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPhase.idx[phase % 12])));
}

__attribute__((target("avx2"))) void store_32(uint8_t* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

__attribute__((target("avx2"))) void fill_avx2(uint8_t* out, size_t n, const uint8_t* row16, bool descending) {
  constexpr size_t kW = 32;
  const __m256i pattern = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)));
  uint8_t* const end = out + n;
  if (descending) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - kW), at_phase_32(pattern, n - kW));
    uint8_t* p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t{kW - 1});
    const size_t phase = static_cast<size_t>(p - out);
    const __m256i a = at_phase_32(pattern, phase), b = at_phase_32(pattern, phase + kW),
                  c = at_phase_32(pattern, phase + 2 * kW);
    for (; p - out >= static_cast<ptrdiff_t>(3 * kW); p -= 3 * kW) {
      store_32(p - kW, c);
      store_32(p - 2 * kW, b);
      store_32(p - 3 * kW, a);
    }
    for (; p - out >= static_cast<ptrdiff_t>(kW); p -= kW) store_32(p - kW, at_phase_32(pattern, static_cast<size_t>(p - out) - kW));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), at_phase_32(pattern, 0));
    return;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), at_phase_32(pattern, 0));
  uint8_t* p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(out + kW) & ~uintptr_t{kW - 1});
  const size_t phase = static_cast<size_t>(p - out);
  const __m256i a = at_phase_32(pattern, phase), b = at_phase_32(pattern, phase + kW),
                c = at_phase_32(pattern, phase + 2 * kW);
  for (; end - p >= static_cast<ptrdiff_t>(3 * kW); p += 3 * kW) {
    store_32(p, a);
    store_32(p + kW, b);
    store_32(p + 2 * kW, c);
  }
  for (; end - p >= static_cast<ptrdiff_t>(kW); p += kW) store_32(p, at_phase_32(pattern, static_cast<size_t>(p - out)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - kW), at_phase_32(pattern, n - kW));
}

// SSE2 has no byte shuffle: the vectors at each phase are read from 80 bytes
// of the period laid out on the stack.
void fill_sse2(uint8_t* out, size_t n, const uint8_t* row16, bool descending) {
  constexpr size_t kW = 16;
  const __m128i p12 =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)), _mm_set_epi32(0, -1, -1, -1));
  const __m128i v0 = _mm_or_si128(p12, _mm_slli_si128(p12, 12));
  const __m128i v1 = _mm_or_si128(_mm_srli_si128(p12, 4), _mm_slli_si128(p12, 8));
  const __m128i v2 = _mm_or_si128(_mm_srli_si128(p12, 8), _mm_slli_si128(p12, 4));
  alignas(16) uint8_t period[80];
  const __m128i lay[5] = {v0, v1, v2, v0, v1};
  for (int i = 0; i < 5; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(period + 16 * i), lay[i]);
  const auto at_phase = [&period](size_t phase) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(period + phase % 12));
  };
  const auto store = [](uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); };
  uint8_t* const end = out + n;
  if (descending) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - kW), at_phase(n - kW));
    uint8_t* p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t{kW - 1});
    const size_t phase = static_cast<size_t>(p - out);
    const __m128i a = at_phase(phase), b = at_phase(phase + kW), c = at_phase(phase + 2 * kW);
    for (; p - out >= static_cast<ptrdiff_t>(3 * kW); p -= 3 * kW) {
      store(p - kW, c);
      store(p - 2 * kW, b);
      store(p - 3 * kW, a);
    }
    for (; p - out >= static_cast<ptrdiff_t>(kW); p -= kW) store(p - kW, at_phase(static_cast<size_t>(p - out) - kW));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
    return;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
  uint8_t* p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(out + kW) & ~uintptr_t{kW - 1});
  const size_t phase = static_cast<size_t>(p - out);
  const __m128i a = at_phase(phase), b = at_phase(phase + kW), c = at_phase(phase + 2 * kW);
  for (; end - p >= static_cast<ptrdiff_t>(3 * kW); p += 3 * kW) {
    store(p, a);
    store(p + kW, b);
    store(p + 2 * kW, c);
  }
  for (; end - p >= static_cast<ptrdiff_t>(kW); p += kW) store(p, at_phase(static_cast<size_t>(p - out)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - kW), at_phase(n - kW));
}

// Widest first: fill_period_12 takes the first that runs here.
constexpr PeriodFillKernel kKernels[] = {{"avx2", cpu_runs_avx2, fill_avx2}, {"sse2", [] { return true; }, fill_sse2}};

PeriodFillFn chosen_kernel() {
  for (const PeriodFillKernel& k : kKernels)
    if (k.runs()) return k.fill;
  return nullptr;
}

}  // namespace

std::span<const PeriodFillKernel> period_fill_kernels() { return kKernels; }

bool fill_period_12(uint8_t* out, size_t n, const uint8_t* row16, bool descending) {
  static const PeriodFillFn fill = chosen_kernel();
  if (n < kPeriodFillMin || !fill) return false;
  fill(out, n, row16, descending);
  return true;
}

#else

std::span<const PeriodFillKernel> period_fill_kernels() { return {}; }

bool fill_period_12(uint8_t*, size_t, const uint8_t*, bool) { return false; }

#endif

}  // namespace kv::raster
