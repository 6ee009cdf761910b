// Builds first-generation "BIN" files for tests and for the default-setting
// files the build puts into bin/: a firmware header with the given texts and
// a parameter block at a chosen offset, through the format's own writer
// (scan/firmware/firmware_file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

struct BinFileRecipe {
  std::string vendor = "ZEVO";
  std::string model = "KESTRAVON F384";
  std::string identifier = "F384-DEFAULT";
  std::string version = "2.00";
  std::vector<uint8_t> param_block = std::vector<uint8_t>(4096, 0);
  size_t param_at = 9216;     // 9216 for HOST_AD and HOST_AD_OLD models, else 1024
  size_t total_size = 0;      // the file grows with 0xFF bytes to this size
};

// The file's bytes; empty when the format's writer refuses the texts.
std::vector<uint8_t> build_bin_file(const BinFileRecipe& recipe);

}  // namespace kv::test
