/*
 * Implements two separate scrambles. Package bytes are XORed with a 16-byte key, rotated right by
 * 3 and increased by 0x5A. The key byte used for each package byte depends on that byte's distance
 * from kPackageBase. The key itself is kept as four words inside the scrambled header.
 * Version-style blocks are instead XORed with a running key whose start byte comes from a
 * 9-character check code, which is validated and built here; its 7 free characters are stored
 * after the block.
 */
#include "package_scramble.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace kv {

namespace {

// Fixed for the format and used nowhere else.
constexpr uint8_t kScrambleAdd = 0x5A;
constexpr int kScrambleRotate = 3;

// Key words, in the order they are gathered, as file offsets in the header.
constexpr size_t kKeyWords[4] = {108, 20, 148, 36};

// Check code: marker, c1..c4, marker, c5..c7.
constexpr char kMarkerFirst = 'C';
constexpr char kMarkerSecond = '#';
constexpr uint8_t kVersionKeyStep = 0x25;

uint8_t rotl(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
uint8_t rotr(uint8_t v, int n) { return static_cast<uint8_t>((v >> n) | (v << (8 - n))); }

bool is_code_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Key bytes 0..3 come from offset 108, 4..7 from 20, 8..11 from 148 and 12..15 from 36, all inside
// the header.
PackageKey gather_package_key(const uint8_t* file) {
  PackageKey k{};
  for (int w = 0; w < 4; ++w) std::memcpy(k.b + 4 * w, file + kKeyWords[w], 4);
  return k;
}

// Must run after the header is scrambled, since scrambling afterwards would change the stored
// words and gather_package_key would return other bytes.
void place_package_key(uint8_t* file, const PackageKey& key) {
  for (int w = 0; w < 4; ++w) std::memcpy(file + kKeyWords[w], key.b + 4 * w, 4);
}

void descramble_package_bytes(uint8_t* bytes, size_t count, uint64_t file_pos, const PackageKey& key) {
  // The index counts from kPackageBase, not from the buffer: a byte at file offset 20 starts with
  // key.b[8], so splitting a run over several calls gives the same bytes.
  uint64_t k = (file_pos - kPackageBase) & 15;
  for (size_t i = 0; i < count; ++i, k = (k + 1) & 15)
    bytes[i] = rotl(static_cast<uint8_t>(bytes[i] - kScrambleAdd), kScrambleRotate) ^ key.b[k];
}

void scramble_package_bytes(uint8_t* bytes, size_t count, uint64_t file_pos, const PackageKey& key) {
  uint64_t k = (file_pos - kPackageBase) & 15;
  for (size_t i = 0; i < count; ++i, k = (k + 1) & 15)
    bytes[i] = static_cast<uint8_t>(rotr(bytes[i] ^ key.b[k], kScrambleRotate) + kScrambleAdd);
}

// Reads all nine characters. code9[7] is checked only for its class and never affects the key.
// Example: '0' as both c4 and c5 gives (336 ^ 48 ^ 0x3C) & 0xFF = 0x5C.
int CheckCodeToKey(const char* code9) {
  if (!code9) return -1;
  if (code9[0] != kMarkerFirst || code9[5] != kMarkerSecond) return -1;
  const char c1 = code9[1], c2 = code9[2], c3 = code9[3], c4 = code9[4];
  const char c5 = code9[6], c7 = code9[8];
  for (int i : {1, 2, 3, 4, 6, 7, 8})
    if (!is_code_char(code9[i])) return -1;
  if (c3 - c1 != 4) return -1;
  // Example: c2 '0' (0x30) with c7 '5' (0x35) gives 0x05 and passes.
  if (((c7 ^ c2) & 0x07) != 0x05) return -1;
  return ((static_cast<uint8_t>(c4) * 7) ^ static_cast<uint8_t>(c5) ^ 0x3C) & 0xFF;
}

// Writes no terminating NUL; CheckCodeToKey reads exactly nine bytes.
void make_check_code(const uint8_t* chars7, char* code9) {
  code9[0] = kMarkerFirst;
  for (int i = 0; i < 4; ++i) code9[1 + i] = static_cast<char>(chars7[i]);
  code9[5] = kMarkerSecond;
  for (int i = 0; i < 3; ++i) code9[6 + i] = static_cast<char>(chars7[4 + i]);
}

// Example: key 0x10 and step 0x25 XOR with 0x10, 0x35, 0x5A and so on. A second pass restores the
// data because the key sequence never depends on the data.
void XorRunningKey(uint8_t* buf, size_t len, uint8_t key, uint8_t step) {
  for (size_t i = 0; i < len; ++i) {
    buf[i] ^= key;
    key = static_cast<uint8_t>(key + step);
  }
}

uint8_t version_key_step() { return kVersionKeyStep; }

void DescrambleWithCheckCode(uint8_t* block, size_t len, const uint8_t* chars7) {
  // The characters may lie inside the block: the code is taken first.
  char code[9];
  make_check_code(chars7, code);
  int start = CheckCodeToKey(code);
  XorRunningKey(block, len, start < 0 ? 0xFF : static_cast<uint8_t>(start), kVersionKeyStep);
  // A plain 0xFF byte therefore can never come out of a descramble; it is returned as 0.
  for (size_t i = 0; i < len; ++i)
    if (block[i] == 0xFF) block[i] = 0;
}

void DescrambleVersionBlock(uint8_t* block) {
  if (!block) return;
  // The block needs 135 bytes, and the characters at 128..134 are left as they are.
  DescrambleWithCheckCode(block, kVersionBlockSize, block + kVersionBlockSize);
}

bool ScrambleVersionBlock(uint8_t* block, const char* chars7) {
  char code[9];
  make_check_code(reinterpret_cast<const uint8_t*>(chars7), code);
  int start = CheckCodeToKey(code);
  // With an invalid code, neither the block nor the bytes after it are touched.
  if (start < 0) return false;
  XorRunningKey(block, kVersionBlockSize, static_cast<uint8_t>(start), kVersionKeyStep);
  std::memcpy(block + kVersionBlockSize, chars7, kCheckCodeChars);
  return true;
}

void BuildCheckCode(uint8_t key, uint32_t seed, char* code9) {
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr int kCount = 36;
  uint32_t x = seed;
  auto next = [&x]() {
    // A linear congruential generator yielding 0..32767 per call. The draw order (c1 retries, c2,
    // c7 retries, pair, code9[7]) fixes which code a seed produces.
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 16) & 0x7FFF);
  };
  // c3 = c1 + 4 must be a code character too.
  char c1;
  do c1 = kChars[next() % kCount];
  while (!is_code_char(static_cast<char>(c1 + 4)));
  const char c2 = kChars[next() % kCount];
  char c7;
  do c7 = kChars[next() % kCount];
  while (((c7 ^ c2) & 0x07) != 0x05);
  // The key lies in c4 and c5: take the pair the seed points at among those of the key.
  char pairs[kCount * kCount][2];
  int n = 0;
  for (char c4 : std::string_view(kChars, kCount))
    for (char c5 : std::string_view(kChars, kCount))
      if ((((static_cast<uint8_t>(c4) * 7) ^ static_cast<uint8_t>(c5) ^ 0x3C) & 0xFF) == key) {
        pairs[n][0] = c4;
        pairs[n][1] = c5;
        ++n;
      }
  const int pick = n > 0 ? next() % n : 0;
  code9[0] = kMarkerFirst;
  code9[1] = c1;
  code9[2] = c2;
  code9[3] = static_cast<char>(c1 + 4);
  code9[4] = pairs[pick][0];
  code9[5] = kMarkerSecond;
  code9[6] = pairs[pick][1];
  // Free character: it needs only to be a digit or capital letter.
  code9[7] = kChars[next() % kCount];
  code9[8] = c7;
}

const char* default_check_code() { return "ABEQ7MG"; }

}  // namespace kv
