#include "scanvira/identity_block.h"

#include <cstring>

#include "package_scramble.h"

namespace kv::scanvira {

namespace {
uint8_t g_raw[kSysInfSize];
IdentityTexts g_record;
}  // namespace

void DescrambleSysInfBlock(uint8_t* block) {
  if (!block) return;
  DescrambleWithCheckCode(block, kSysInfScrambled, block + kSysInfCodeAt);
}

void KeepIdentity(const uint8_t* raw_block) {
  if (!raw_block) return;
  std::memcpy(g_raw, raw_block, kSysInfSize);
  uint8_t plain[kSysInfScrambled];
  std::memcpy(plain, raw_block, sizeof plain);
  DescrambleSysInfBlock(plain);
  std::memcpy(&g_record, plain, sizeof plain);
}

const uint8_t* RawIdentityBlock() { return g_raw; }

const IdentityTexts& IdentityRecord() { return g_record; }

std::string FieldText(const char* field, size_t size) {
  if (!field) return {};
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace kv::scanvira
