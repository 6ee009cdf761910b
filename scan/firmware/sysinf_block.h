// The first-generation identity block "SYSINF": 256 bytes whose first 128
// hold three texts (hardware code at 0, host text at 48, firmware version at
// 96), scrambled with the running key of the check code whose 7 characters
// the block carries at 112..118. The writer's side; scanners (and
// scanner-sim) build the block with it, the library descrambles it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

constexpr size_t kSysInfBlockSize = 256;
constexpr size_t kSysInfScrambledSize = 128;
constexpr size_t kSysInfCodeAt = 112;
constexpr size_t kSysInfHardwareAt = 0, kSysInfHostAt = 48, kSysInfFirmwareAt = 96;
constexpr size_t kSysInfHardwareMax = 47, kSysInfHostMax = 47, kSysInfFirmwareMax = 15;

// Fills `block` (256 bytes): the texts (cut to their fields), the rest of the
// first 112 bytes 0, scrambled with the key of `code7`, which is then stored
// at 112. False, and the block zero, when the code is not valid.
bool WriteSysInfBlock(uint8_t* block, const std::string& hardware, const std::string& host,
                      const std::string& firmware, const char* code7);

}  // namespace kv
