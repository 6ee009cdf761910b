// Replays a fuzz target's seeds without libFuzzer: every file named on the
// command line (folders are walked), then, with --mutations N, N mutants of
// each seed from a fixed random sequence, so every run tries the same inputs.
// A sanitizer report or a crash fails the run. Each mutant is written to
// <program>.input before it runs and the file is removed at the end, so after
// a failure it holds the input that failed, to be kept as a seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run_one(const std::vector<uint8_t>& bytes) {
  // A copy of exactly the input's size, so reads past its end are caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, std::mt19937& rng) {
  std::vector<uint8_t> m = seed;
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    const size_t n = m.size();
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (n) m[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // set a byte to an interesting value
        if (n) {
          static const uint8_t vals[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x7E, 0x5C, 0x0D, 0x0A, 0x20};
          m[rng() % n] = vals[rng() % sizeof vals];
        }
        break;
      case 2:  // random byte
        if (n) m[rng() % n] = static_cast<uint8_t>(rng());
        break;
      case 3:  // truncate
        if (n) m.resize(rng() % n);
        break;
      case 4: {  // insert random bytes
        const size_t at = n ? rng() % (n + 1) : 0;
        const size_t k = 1 + rng() % 16;
        std::vector<uint8_t> ins(k);
        for (auto& b : ins) b = static_cast<uint8_t>(rng());
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
        break;
      }
      case 5: {  // duplicate a chunk
        if (!n) break;
        const size_t from = rng() % n;
        const size_t k = 1 + rng() % std::min<size_t>(n - from, 64);
        const size_t at = rng() % (n + 1);
        std::vector<uint8_t> chunk(m.begin() + static_cast<std::ptrdiff_t>(from),
                                   m.begin() + static_cast<std::ptrdiff_t>(from + k));
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
        break;
      }
      case 6:  // overwrite a 32-bit word with an extreme value
        if (n >= 4) {
          static const uint32_t vals[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, 0xFFFFu};
          const uint32_t v = vals[rng() % 6];
          std::memcpy(&m[rng() % (n - 3)], &v, 4);
        }
        break;
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  // Paths are made absolute first: a target may change its working folder.
  const std::string current =
      (std::filesystem::current_path() / (std::filesystem::path(argv[0]).filename().string() + ".input")).string();
  long mutations = 0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
      continue;
    }
    const std::filesystem::path p = std::filesystem::absolute(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::exists(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "no such seed: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no seeds given\n");
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::mt19937 rng(20261212);
  size_t runs = 0;
  for (const auto& f : files) {
    const auto seed = read_all(f);
    run_one(seed);
    ++runs;
    for (long k = 0; k < mutations; ++k) {
      const auto m = mutate(seed, rng);
      FILE* out = std::fopen(current.c_str(), "wb");
      if (out) {
        if (!m.empty()) std::fwrite(m.data(), 1, m.size(), out);
        std::fclose(out);
      }
      run_one(m);
      ++runs;
    }
  }
  std::remove(current.c_str());
  std::printf("%zu inputs from %zu seeds, no failure\n", runs, files.size());
  return 0;
}
