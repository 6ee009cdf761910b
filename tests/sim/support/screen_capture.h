// Reading an X screen back for tests: xwd, then xwdtopnm into a PPM.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {  // 0xRRGGBB
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// Runs a program (argv[0] a path) with its standard output into a file; its
// exit status, -1 when it could not run.
int run_to_file(const std::vector<std::string>& argv, const std::string& out);
// A binary PPM (P6) of 8 or 16 bits a sample (xwdtopnm writes 16), as 8 bits.
std::optional<Ppm> read_ppm(const std::string& path);
// The root window of `display` through xwd and xwdtopnm (found on PATH),
// with the files under `stem` (".xwd", ".ppm"); nullopt when a tool is
// missing or fails.
std::optional<Ppm> capture_root(const std::string& display, const std::string& stem);

}  // namespace kv::test
