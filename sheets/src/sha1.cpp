// SHA-1 (FIPS 180).
#include "sheets/sha1.h"

#include <cstring>

namespace kv::sheet {
namespace {

// Callers pass only 1, 5 or 30.
uint32_t rol(uint32_t v, int n) { return v << n | v >> (32 - n); }

}  // namespace

void sha1_init(Sha1Context* c) {
  c->state[0] = 0x67452301;
  c->state[1] = 0xEFCDAB89;
  c->state[2] = 0x98BADCFE;
  c->state[3] = 0x10325476;
  c->state[4] = 0xC3D2E1F0;
  c->count[0] = c->count[1] = 0;
}

// Reads the 64-byte block as 16 big-endian words and expands them to 80. It runs four rounds of 20
// steps, then adds the result into state.
void sha1_transform(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           block[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void sha1_update(Sha1Context* c, const uint8_t* data, size_t length) {
  // count holds the message length in bits, low half in count[0]; the bytes already buffered are
  // (bits / 8) mod 64.
  size_t used = (c->count[0] >> 3) & 63;
  const uint64_t bits = (uint64_t{c->count[1]} << 32 | c->count[0]) + (uint64_t{length} << 3);
  c->count[0] = static_cast<uint32_t>(bits);
  c->count[1] = static_cast<uint32_t>(bits >> 32);
  size_t i = 0;
  // When the new bytes complete the buffer, it is filled and hashed, whole blocks are hashed
  // straight from data, and the remainder is buffered.
  if (used + length >= 64) {
    i = 64 - used;
    std::memcpy(c->buffer + used, data, i);
    sha1_transform(c->state, c->buffer);
    for (; i + 64 <= length; i += 64) sha1_transform(c->state, data + i);
    used = 0;
  }
  if (length > i) std::memcpy(c->buffer + used, data + i, length - i);
}

void sha1_final(uint8_t digest[20], Sha1Context* c) {
  uint8_t length[8];
  // The bit length is captured before padding changes count, high word first, big-endian.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(c->count[i < 4 ? 1 : 0] >> (8 * (3 - i % 4)));
  const uint8_t pad = 0x80;
  sha1_update(c, &pad, 1);
  const uint8_t zero = 0;
  while ((c->count[0] & 511) != 448) sha1_update(c, &zero, 1);
  sha1_update(c, length, 8);
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(c->state[i / 4] >> (8 * (3 - i % 4)));
  // Clears the context, so it must be re-initialised before reuse.
  std::memset(c, 0, sizeof *c);
}

// Hashes the concatenation of the count pieces; the return value is always 0.
int sha1_vector(size_t count, const uint8_t* const addr[], const size_t length[], uint8_t digest[20]) {
  Sha1Context c;
  sha1_init(&c);
  for (size_t i = 0; i < count; ++i) sha1_update(&c, addr[i], length[i]);
  sha1_final(digest, &c);
  return 0;
}

}  // namespace kv::sheet
