// SHA-1 (FIPS 180), HMAC-SHA1 (RFC 2104), PBKDF2-HMAC-SHA1 (RFC 2898) and
// the SHA-1 pseudo-random function of IEEE 802.11i. Digests and MACs are 20
// bytes; the routines return 0 on success, -1 on failure, and allocate nothing.
// Nothing in the suite calls them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::sheet {

inline constexpr int kSha1DigestBytes = 20;
inline constexpr int kHmacMaxFragments = 5;

struct Sha1Context {
  uint32_t state[5];
  uint32_t count[2];  // message length in bits: low, high
  uint8_t buffer[64];
};

void sha1_init(Sha1Context* context);
void sha1_update(Sha1Context* context, const uint8_t* data, size_t length);
// Pads, writes the digest and clears the context.
void sha1_final(uint8_t digest[20], Sha1Context* context);
void sha1_transform(uint32_t state[5], const uint8_t block[64]);
int sha1_vector(size_t count, const uint8_t* const addr[], const size_t length[], uint8_t digest[20]);

// More than five fragments: -1 and the MAC untouched.
int hmac_sha1_vector(const uint8_t* key, size_t key_length, size_t count, const uint8_t* const addr[],
                     const size_t length[], uint8_t mac[20]);
int hmac_sha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length, uint8_t mac[20]);

int pbkdf2_sha1(const char* passphrase, const uint8_t* salt, size_t salt_length, int iterations, uint8_t* out,
                size_t out_length);
int pbkdf2_sha1_block(const char* passphrase, const uint8_t* salt, size_t salt_length, int iterations,
                      uint32_t block, uint8_t digest[20]);

int sha1_prf(const uint8_t* key, size_t key_length, const char* label, const uint8_t* data, size_t data_length,
             uint8_t* out, size_t out_length);

}  // namespace kv::sheet
