// Scrambling of firmware packages (.pkg) and of the version block in their
// info section. Readers and the test writer share these, so both sides agree
// on the constants by construction.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

// Bytes 0..11 are magic, CRC and a spare word; the scrambled header runs from
// byte 12 to 179 and the sections follow it.
constexpr size_t kPackageBase = 12;
constexpr size_t kPackageHeaderEnd = 180;

struct PackageKey {
  uint8_t b[16];
};

// Gathers the key from four words of the stored (still scrambled) header.
// `file` must hold at least kPackageHeaderEnd bytes.
PackageKey gather_package_key(const uint8_t* file);
// Writer side: stores the key's words into the already scrambled header.
void place_package_key(uint8_t* file, const PackageKey& key);

// In-place (de)scrambling of `count` bytes that sit at file offset `file_pos`
// (>= kPackageBase); the key index runs from (file_pos - 12) modulo 16.
void descramble_package_bytes(uint8_t* bytes, size_t count, uint64_t file_pos, const PackageKey& key);
void scramble_package_bytes(uint8_t* bytes, size_t count, uint64_t file_pos, const PackageKey& key);

// Version block: 128 bytes followed by 7 check-code characters.
constexpr size_t kVersionBlockSize = 128;
constexpr size_t kCheckCodeChars = 7;

// Start key of a 9-character check code (two markers around the 7 characters),
// or -1 when the code is not valid.
int CheckCodeToKey(const char* code9);
// Builds the 9-character code from the 7 characters that follow a block.
void make_check_code(const uint8_t* chars7, char* code9);
// XORs each byte with a key byte that starts at `key` and grows by `step`
// per byte (modulo 256). Self-inverse; the version block uses
// kVersionKeyStep, other scrambled blocks pass their own step.
void XorRunningKey(uint8_t* buf, size_t len, uint8_t key, uint8_t step);
// The step of the version block's running key.
uint8_t version_key_step();
// Restores `len` bytes in place with the version block's running key started
// at the key of `chars7` (which may lie inside the block); bytes that come out
// as 0xFF become 0. An invalid check code descrambles with the key 0xFF,
// which leaves garbage texts.
void DescrambleWithCheckCode(uint8_t* block, size_t len, const uint8_t* chars7);
// Restores a version block in place from the code that follows it.
void DescrambleVersionBlock(uint8_t* block_and_code);
// Writer side: scrambles a plain 128-byte block with the key of `chars7`
// and stores those characters behind it. False when the code is not valid.
bool ScrambleVersionBlock(uint8_t* block_and_code, const char* chars7);
// Builds a 9-character check code whose key is `key`; `seed` (a tick count)
// picks among the many codes of one key. Every key byte has codes.
void BuildCheckCode(uint8_t key, uint32_t seed, char* code9);
// A valid 7-character code the writer uses by default.
const char* default_check_code();

}  // namespace kv
