// HMAC-SHA1 (RFC 2104) over up to five fragments.
#include <cstring>

#include "sheets/sha1.h"

namespace kv::sheet {

// HMAC-SHA1 of the concatenation of the count fragments addr[i] of length[i]. It returns -1
// without writing mac when count exceeds kHmacMaxFragments, otherwise 0.
int hmac_sha1_vector(const uint8_t* key, size_t key_length, size_t count, const uint8_t* const addr[],
                     const size_t length[], uint8_t mac[20]) {
  if (count > kHmacMaxFragments) return -1;
  uint8_t hashed_key[20];
  // Keys longer than the 64-byte block are replaced by their 20-byte SHA-1 digest.
  if (key_length > 64) {
    sha1_vector(1, &key, &key_length, hashed_key);
    key = hashed_key;
    key_length = 20;
  }
  // The zero-padded key XOR 0x36 is the inner pad, hashed ahead of the fragments.
  uint8_t pad[64] = {};
  std::memcpy(pad, key, key_length);
  for (uint8_t& b : pad) b ^= 0x36;
  const uint8_t* inner_addr[1 + kHmacMaxFragments] = {pad};
  size_t inner_length[1 + kHmacMaxFragments] = {64};
  for (size_t i = 0; i < count; ++i) {
    inner_addr[i + 1] = addr[i];
    inner_length[i + 1] = length[i];
  }
  uint8_t inner[20];
  sha1_vector(count + 1, inner_addr, inner_length, inner);
  // XOR with 0x36 ^ 0x5C turns the inner pad into the outer pad (key XOR 0x5C) in place.
  for (uint8_t& b : pad) b ^= 0x36 ^ 0x5C;
  const uint8_t* outer_addr[2] = {pad, inner};
  const size_t outer_length[2] = {64, 20};
  sha1_vector(2, outer_addr, outer_length, mac);
  return 0;
}

int hmac_sha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length, uint8_t mac[20]) {
  return hmac_sha1_vector(key, key_length, 1, &data, &data_length, mac);
}

}  // namespace kv::sheet
