// Image conversion timings: a 2000 x 2000 24-bit BMP to 240 x 240, and a
// 640 x 480 JPEG to 240 x 268 (target: under 100 ms each).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/protocol/images/image_fixtures.h"
#include "bench_report.h"
#include "image_convert.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each channel byte mixes x, y and channel k with the low five bits of x ^ y, kept to 0..255; e.g.
// x = 1, y = 2, k = 0 gives 1 + 6 + 3 = 10.
uint8_t pattern(int x, int y, int k) {
  return static_cast<uint8_t>((x * (k + 1) + y * (3 - k) + ((x ^ y) & 31)) & 0xFF);
}

Bytes make_bmp24(int w, int h) {
  // Rows are padded to a multiple of four bytes: 2000 pixels give 6000 bytes, already aligned,
  // while 5 pixels would give 15, rounded to 16.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // 54 header bytes (14 for the file, 40 for the info block) come before the pixels; the zero fill
  // leaves every unset field at 0.
  Bytes f(54 + static_cast<size_t>(stride) * h, 0);
  // Stores v little-endian, low byte first, as BMP header fields are laid out.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  // Planes = 1 and 24 bits per pixel; the high bytes of these 16-bit fields stay zero.
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) f[54 + stride * static_cast<size_t>(y) + 3 * x + k] = pattern(x, y, k);
  return f;
}

// The same pattern as a JPEG at quality 85, made by the image tests' fixture.
Bytes make_jpeg(int w, int h) {
  using kv::test::image::Bgr;
  return kv::test::image::make_jpeg(
      w, h, [](int x, int y) { return Bgr{pattern(x, y, 2), pattern(x, y, 1), pattern(x, y, 0)}; }, false, 85);
}

bool g_short = false;  // --short: one run of each

// Best and mean of several runs, in milliseconds.
void run(const char* name, const std::string& path, int kind, int w, int h) {
  // Every run reuses this one buffer, describing it afresh with the wanted width and height.
  std::vector<uint8_t> buffer(0x10000);
  double best = 1e9, total = 0;
  const int kRuns = g_short ? 1 : 10;
  for (int i = 0; i < kRuns; ++i) {
    kv::proto::BmpBuffer out;
    out.data = buffer.data();
    out.size = static_cast<uint32_t>(buffer.size());
    out.width = w;
    out.height = h;
    // Only LoadSTermImage is timed, including its reading of the file at path.
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = kv::proto::LoadSTermImage(path.c_str(), kind, out);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Any nonzero result ends the whole program with status 1.
    if (rc != 0) {
      std::printf("%s: failed with %d\n", name, rc);
      std::exit(1);
    }
    best = std::min(best, ms);
    total += ms;
  }
  std::printf("%-40s best %7.2f ms  mean %7.2f ms  (target < 100 ms)\n", name, best, total / kRuns);
}

}  // namespace

int main(int argc, char** argv) {
  g_short = kv::bench::short_mode(argc, argv);
  // The process id in the folder name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("kv-bench-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string bmp = (dir / "big.bmp").string();
  const std::string jpg = (dir / "photo.jpg").string();
  {
    const Bytes b = make_bmp24(2000, 2000);
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const Bytes j = make_jpeg(640, 480);
    std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(j.data()), static_cast<std::streamsize>(j.size()));
  }
  run("BMP 2000 x 2000 x 24 -> 240 x 240", bmp, kv::proto::kImageKindBitmap, 240, 240);
  run("JPEG 640 x 480 -> 240 x 268", jpg, kv::proto::kImageKindJpeg, 240, 268);
  std::filesystem::remove_all(dir);
  return 0;
}
