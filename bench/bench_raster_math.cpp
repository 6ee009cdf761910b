// Figures of the rasterizer's foundations:
//  1. block pool alloc/free against malloc/free, as single pairs and as the
//     frame pattern of a canvas (600 edges taken, then all given back);
//     target: at least 2x faster (printed);
//  2. solid_span_24 over every row of the 822 x 610 bottom-up back buffer
//     against memset of the same 1,505,480 bytes: a RESULT line, goal 1.5x;
//  3. blend_colours_over on 256-pixel runs, in Mpixel/s (printed).
//   bench_raster_math [--short]   (--short: figure 2 alone, on a small buffer)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_report.h"
#include "pixel_buffer24.h"
#include "raster/block_pool.h"
#include "raster/pixel_formats.h"
#include "bench_report.h"

using namespace kv::raster;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the compiler from removing work whose result is not used.
template <typename T>
void keep(T* p) {
  asm volatile("" : : "r"(p) : "memory");
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kEdgeSize = 40;  // about the size of an edge record

void pools() {
  BlockPool* pool = block_pool_create(kEdgeSize, 600, 1, 0x22222222);
  const int pairs = 20'000'000;

  auto t0 = Clock::now();
  for (int i = 0; i < pairs; ++i) {
    void* e = block_pool_alloc(pool);
    keep(e);
    block_pool_free(pool, e);
  }
  const double pool_pairs = seconds_since(t0);
  t0 = Clock::now();
  for (int i = 0; i < pairs; ++i) {
    void* e = std::malloc(kEdgeSize);
    keep(e);
    std::free(e);
  }
  const double malloc_pairs = seconds_since(t0);
  std::printf("block pool, single alloc/free pairs: %.1f ns per pair; malloc/free %.1f ns (%.2fx)\n",
              pool_pairs / pairs * 1e9, malloc_pairs / pairs * 1e9, malloc_pairs / pool_pairs);

  // A frame: 600 records taken in a burst, each touched, then all given back
  // in a shuffled order.
  const int frames = 20'000, batch = 600;
  std::vector<void*> held(batch);
  std::vector<int> order(batch);
  for (int i = 0; i < batch; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < batch; ++i) {
      held[i] = block_pool_alloc(pool);
      static_cast<int*>(held[i])[0] = i;
    }
    for (int i : order) block_pool_free(pool, held[i]);
  }
  const double pool_frames = seconds_since(t0);
  t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < batch; ++i) {
      held[i] = std::malloc(kEdgeSize);
      static_cast<int*>(held[i])[0] = i;
    }
    keep(held.data());
    for (int i : order) std::free(held[i]);
  }
  const double malloc_frames = seconds_since(t0);
  const double n = double(frames) * batch;
  std::printf("block pool, frames of %d: %.1f ns per pair; malloc/free %.1f ns (%.2fx; target >= 2x)\n", batch,
              pool_frames / n * 1e9, malloc_frames / n * 1e9, malloc_frames / pool_frames);
  block_pool_destroy(pool);
}

// Best time per frame of ours and of memset, measured back to back in rounds
// so both see the same load; false when a clock reading is zero.
bool solid_fill(bool quick) {
  const int w = quick ? 200 : 822, h = quick ? 100 : 610;
  int owner = 0;
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * h);
  PixelBuffer pb = kv::raster::test::pixel_buffer24(&owner, w, h, stride, true, pixels.data());
  RasterTarget rt;
  raster_use_pixel_buffer(&rt, &pb);
  SolidPattern pat;
  build_pattern(0xFFFF, 0, 0x336699, 0x336699, kFormat24, &pat);

  const int frames = 20, rounds = quick ? 3 : 40;
  double spans = 1e30, fill = 1e30;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
      for (int y = 0; y < h; ++y) {
        raster_select_row(&rt, y);
        solid_span_24(&rt, pat, 0, 0, w);
      }
      keep(pixels.data());
    }
    spans = std::min(spans, seconds_since(t0) / frames);
    t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
      std::memset(pixels.data(), f & 0xFF, pixels.size());
      keep(pixels.data());
    }
    fill = std::min(fill, seconds_since(t0) / frames);
  }
  char figure[96];
  std::snprintf(figure, sizeof figure, "solid_span_24 %d x %d bottom-up vs memset", w, h);
  kv::bench::report_ratio(figure, spans * 1e3, fill * 1e3, "ms", 1.5);
  return spans > 0 && fill > 0;
}

void blending() {
  std::mt19937 rng(3);
  std::vector<Rgbi> src(256), dst(256);
  for (int i = 0; i < 256; ++i) {
    Rgbi c = unpack_argb(rng());
    premultiply(&c);
    src[i] = c;
    dst[i] = unpack_argb(rng() | 0xFF000000u);
  }
  const int runs = 400'000;
  auto t0 = Clock::now();
  for (int r = 0; r < runs; ++r) {
    blend_colours_over(src.data(), dst.data(), 256);
    keep(dst.data());
  }
  const double secs = seconds_since(t0);
  std::printf("blend_colours_over on 256-pixel runs: %.0f Mpixel/s\n", runs * 256.0 / secs / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  if (!quick) pools();
  const bool measured = solid_fill(quick);
  if (!quick) blending();
  return measured ? 0 : 1;
}
