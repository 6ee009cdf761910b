// PBKDF2 with HMAC-SHA1 (RFC 2898).
#include <cstring>

#include "sheets/sha1.h"

namespace kv::sheet {

// One 20-byte output block: U1 = HMAC(passphrase, salt || block number), each later U is the HMAC
// of the one before, and all are XORed together. An iteration count below 2 yields U1 alone. The
// passphrase must be NUL-terminated.
int pbkdf2_sha1_block(const char* passphrase, const uint8_t* salt, size_t salt_length, int iterations,
                      uint32_t block, uint8_t digest[20]) {
  const auto* key = reinterpret_cast<const uint8_t*>(passphrase);
  const size_t key_length = std::strlen(passphrase);
  // The block number is big-endian: block 1 becomes 00 00 00 01.
  const uint8_t number[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                             static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
  const uint8_t* addr[2] = {salt, number};
  const size_t length[2] = {salt_length, 4};
  uint8_t u[20];
  if (hmac_sha1_vector(key, key_length, 2, addr, length, u)) return -1;
  std::memcpy(digest, u, 20);
  for (int i = 1; i < iterations; ++i) {
    if (hmac_sha1(key, key_length, u, 20, u)) return -1;
    for (int k = 0; k < 20; ++k) digest[k] ^= u[k];
  }
  return 0;
}

// Writes out_length bytes from blocks 1, 2, ... of 20 bytes each, cutting the last one short: 45
// bytes use blocks 1 to 3, with 5 bytes from the third. out_length 0 writes nothing and returns 0.
int pbkdf2_sha1(const char* passphrase, const uint8_t* salt, size_t salt_length, int iterations, uint8_t* out,
                size_t out_length) {
  uint32_t block = 1;
  for (size_t at = 0; at < out_length; at += 20, ++block) {
    uint8_t digest[20];
    if (pbkdf2_sha1_block(passphrase, salt, salt_length, iterations, block, digest)) return -1;
    const size_t n = out_length - at < 20 ? out_length - at : 20;
    std::memcpy(out + at, digest, n);
  }
  return 0;
}

}  // namespace kv::sheet
