// SHA-256 for comparing transferred files (FIPS 180-4).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

std::string sha256_hex(const std::vector<uint8_t>& data);

}  // namespace kv::test
