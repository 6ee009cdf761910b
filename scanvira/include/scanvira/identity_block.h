// The "SYSINF" identity block: 256 bytes whose first 128 are scrambled with a
// running key. Its bytes 112 to 118 carry the check code of that key. Once
// descrambled, the first 128 bytes hold three zero-terminated texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::scanvira {

constexpr size_t kSysInfSize = 256;
constexpr size_t kSysInfScrambled = 128;
constexpr size_t kSysInfCodeAt = 112;

// The identity text record: the descrambled first 128 bytes.
struct IdentityTexts {
  char hardware_code[48];    // the module name, compared with the custom-ID text
  char host_text[48];        // the interface board of the module
  char firmware_version[32];
};
static_assert(sizeof(IdentityTexts) == kSysInfScrambled);

// Descrambles the first 128 bytes of a "SYSINF" block in place: the key comes
// from the check code "C" + bytes 112..115 + "#" + bytes 116..118; a byte
// that comes out as 0xFF becomes 0.
void DescrambleSysInfBlock(uint8_t* block);

// Keeps the identity of a "SYSINF" block as read: the raw 256 bytes and the
// descrambled text record. The search thread writes them while callers may
// read, so both are copied under a lock.
void KeepIdentity(const uint8_t* raw_block);
// The raw block as last kept (zeros before the first) into `out` (256 bytes).
void CopyRawIdentityBlock(uint8_t* out);
const uint8_t* RawIdentityBlock();
IdentityTexts IdentityRecord();

// A text field of the record, cut at its first zero or its end.
std::string FieldText(const char* field, size_t size);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

}  // namespace kv::scanvira
