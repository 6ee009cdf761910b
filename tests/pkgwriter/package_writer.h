// Builds firmware packages (.pkg) for tests: good ones that every reader
// accepts, and the raw bytes so a test can damage them on purpose.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

struct PackageRecipe {
  // Version block texts (at most 47, 47 and 31 bytes; no 0xFF bytes).
  std::string vendor = "ZEVO";
  std::string model = "KESTRAVON A334";
  std::string version = "1-2.07-2.01";
  uint32_t info_flag = 0;               // header word at byte 60
  bool info_section = true;             // false: info offset 0
  std::string info_tags = "X06FDRTN";   // the 8 tag bytes of the section header
  size_t info_data_size = 2048;         // info data after the 52-byte header
  std::string check_code;               // 7 characters; empty: a valid default; an invalid
                                        // code is stored behind a block scrambled with a valid one
  std::vector<uint8_t> config;          // configuration section; empty: none
  size_t payload_size = 0;              // firmware bytes after the sections
  size_t total_size = 0;                // payload grows until the file has this size
  uint32_t seed = 1;                    // key and payload bytes derive from it
};

// Layout of what build_package wrote (file offsets).
struct PackageLayout {
  size_t info_offset = 0, info_size = 0;
  size_t config_offset = 0, config_size = 0;
  size_t payload_offset = 0, payload_size = 0;
};

std::vector<uint8_t> build_package(const PackageRecipe& recipe, PackageLayout* layout = nullptr);

// Rewrites a (descrambled) header word of a built package in place, keeping
// the scrambling, and refreshes the CRC. `file_offset` is 12..176.
void set_header_word(std::vector<uint8_t>& pkg, size_t file_offset, uint32_t value);
// Recomputes the CRC-32 at byte 4 (after a deliberate change of the bytes).
void refresh_crc(std::vector<uint8_t>& pkg);

// Deterministic pseudo-random bytes (payloads, script packages, other files).
std::vector<uint8_t> pseudo_random_bytes(size_t count, uint32_t seed);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace kv::test
