/*
 * Holds the identity block read from the scanner in two forms, the raw bytes and a descrambled
 * text record, both guarded by one mutex. KeepIdentity fills both at once, CopyRawIdentityBlock
 * and IdentityRecord hand back copies, and FieldText turns a fixed-width field of the record into
 * a string.
 */
#include "scanvira/identity_block.h"

#include <cstring>
#include <mutex>

#include "package_scramble.h"

namespace kv::scanvira {

namespace {
std::mutex g_lock;
uint8_t g_raw[kSysInfSize];
IdentityTexts g_record;
}  // namespace

void DescrambleSysInfBlock(uint8_t* block) {
  if (!block) return;
  // The check code is read from inside the same block, at kSysInfCodeAt.
  DescrambleWithCheckCode(block, kSysInfScrambled, block + kSysInfCodeAt);
}

void KeepIdentity(const uint8_t* raw_block) {
  if (!raw_block) return;
  uint8_t plain[kSysInfScrambled];
  // Descrambling works on a copy, so the caller's raw block stays as it was read and is stored
  // unchanged.
  std::memcpy(plain, raw_block, sizeof plain);
  DescrambleSysInfBlock(plain);
  std::lock_guard lk(g_lock);
  std::memcpy(g_raw, raw_block, kSysInfSize);
  std::memcpy(&g_record, plain, sizeof plain);
}

void CopyRawIdentityBlock(uint8_t* out) {
  std::lock_guard lk(g_lock);
  std::memcpy(out, g_raw, kSysInfSize);
}

const uint8_t* RawIdentityBlock() { return g_raw; }

IdentityTexts IdentityRecord() {
  std::lock_guard lk(g_lock);
  return g_record;
}

std::string FieldText(const char* field, size_t size) {
  if (!field) return {};
  const void* end = std::memchr(field, 0, size);
  // With no zero in the field the whole size is taken, e.g. "F344" followed by zeros in a 16-byte
  // field gives "F344".
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace kv::scanvira
