// SHA-1, HMAC-SHA1, PBKDF2 and the SHA-1 PRF against their published vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "sheet_test_support.h"
#include "sheets/sha1.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

// Two lowercase hex digits per byte; the 3-byte buffer holds the two digits and the terminating
// NUL.
std::string hex_lower(const uint8_t* p, size_t n) {
  std::string s;
  char t[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02x", p[i]);
    s += t;
  }
  return s;
}

// The string is hashed as a single fragment through the vector interface; `EXPECT_EQ` records a
// failure without aborting, so a digest is still returned.
std::string sha1_of(const std::string& s) {
  const uint8_t* addr[1] = {reinterpret_cast<const uint8_t*>(s.data())};
  const size_t len[1] = {s.size()};
  uint8_t d[20];
  EXPECT_EQ(sha1_vector(1, addr, len, d), 0);
  return hex_lower(d, 20);
}

std::string hmac_of(const Bytes& key, const std::string& data) {
  uint8_t mac[20];
  EXPECT_EQ(hmac_sha1(key.data(), key.size(), reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac), 0);
  return hex_lower(mac, 20);
}

}  // namespace

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million 'a' through updates of odd sizes, and fragments giving the same digest.
  Sha1Context c;
  sha1_init(&c);
  const std::string chunk(997, 'a');
  size_t left = 1000000;
  while (left) {
    const size_t n = left < chunk.size() ? left : chunk.size();
    sha1_update(&c, reinterpret_cast<const uint8_t*>(chunk.data()), n);
    left -= n;
  }
  uint8_t d[20];
  sha1_final(d, &c);
  EXPECT_EQ(hex_lower(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // A zero array the size of the context allows a byte-for-byte check that `sha1_final` wiped it.
  const uint8_t zero[sizeof c] = {};
  EXPECT_EQ(std::memcmp(&c, zero, sizeof c), 0);  // finishing clears the context
  const std::string s = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const uint8_t* addr[3] = {reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data()) + 5,
                            reinterpret_cast<const uint8_t*>(s.data()) + 40};
  // The three fragments cover bytes 0..4, 5..39 and 40..55 of the 56-character string, so the
  // digest must match the one-piece result.
  const size_t len[3] = {5, 35, s.size() - 40};
  sha1_vector(3, addr, len, d);
  EXPECT_EQ(hex_lower(d, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Sha1, HmacRfc2202Vectors) {
  EXPECT_EQ(hmac_of(Bytes(20, 0x0b), "Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(hmac_of(bytes_of("Jefe"), "what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(hmac_of(Bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  // A key longer than a block acts as its digest.
  Bytes key(65);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7);
  const uint8_t* ka[1] = {key.data()};
  const size_t kl[1] = {key.size()};
  uint8_t digest[20];
  sha1_vector(1, ka, kl, digest);
  EXPECT_EQ(hmac_of(key, "message"), hmac_of(Bytes(digest, digest + 20), "message"));
  // Cutting the key down to its first 64 bytes gives a different MAC, so a long key is replaced by
  // its hash, not shortened.
  EXPECT_NE(hmac_of(Bytes(key.begin(), key.begin() + 64), "message"), hmac_of(key, "message"));
}

TEST(Sha1, HmacFragmentsAndTheFragmentLimit) {
  const std::string m = "Hi There";
  const uint8_t* addr[6];
  size_t len[6];
  for (int i = 0; i < 6; ++i) {
    // Four 2-byte fragments cover "Hi There", followed by two empty fragments pointing at its end.
    addr[i] = reinterpret_cast<const uint8_t*>(m.data()) + (i < 4 ? 2 * i : 8);
    len[i] = i < 4 ? 2 : 0;
  }
  const Bytes key(20, 0x0b);
  uint8_t mac[20];
  ASSERT_EQ(hmac_sha1_vector(key.data(), key.size(), 5, addr, len, mac), 0);
  EXPECT_EQ(hex_lower(mac, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
  uint8_t untouched[20];
  std::memset(untouched, 0x5A, sizeof untouched);
  // Six fragments are refused with -1, and the output buffer is left exactly as it was.
  EXPECT_EQ(hmac_sha1_vector(key.data(), key.size(), 6, addr, len, untouched), -1);
  for (uint8_t b : untouched) EXPECT_EQ(b, 0x5A);
}

TEST(Sha1, Pbkdf2Rfc6070Vectors) {
  struct Case {
    const char* password;
    std::string salt;
    int iterations;
    size_t length;
    const char* want;
  } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const auto& c : cases) {
    uint8_t out[32];
    // `out` holds 32 bytes, enough for the 25-byte case, which runs into a second 20-byte block.
    ASSERT_EQ(pbkdf2_sha1(c.password, reinterpret_cast<const uint8_t*>(c.salt.data()), c.salt.size(), c.iterations,
                          out, c.length),
              0);
    EXPECT_EQ(hex_lower(out, c.length), c.want) << c.password << " " << c.iterations;
  }
  // 32 bytes: two blocks, 12 bytes of the second.
  uint8_t out[32], second[20];
  pbkdf2_sha1("password", reinterpret_cast<const uint8_t*>("salt"), 4, 2, out, 32);
  // Block index 2 computed on its own must match bytes 20..31 of the 32-byte output.
  pbkdf2_sha1_block("password", reinterpret_cast<const uint8_t*>("salt"), 4, 2, 2, second);
  EXPECT_EQ(hex_lower(out, 20), "ea600e44311f192490414fa62d3027f05da0c066");
  EXPECT_EQ(hex_lower(out + 20, 12), hex_lower(second, 12));
}

TEST(Sha1, PrfOfIeee80211i) {
  const Bytes key(20, 0x0b);
  const std::string data = "Hi There";
  uint8_t out[64];
  ASSERT_EQ(sha1_prf(key.data(), key.size(), "prefix", reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                     out, 64),
            0);
  EXPECT_EQ(hex_lower(out, 64),
            "bcd4c650b30b9684951829e0d75f9d54b862175ed9f00606e17d8da35402ffee"
            "75df78c3d31e0f889f012120c0862beb67753e7439ae242edb8373698356cf5a");
  // 20 bytes: exactly the first block, counter 0.
  uint8_t one[20];
  // Asking for fewer bytes does not change the prefix: 20 bytes equal the first 20 of the 64-byte
  // output.
  sha1_prf(key.data(), key.size(), "prefix", reinterpret_cast<const uint8_t*>(data.data()), data.size(), one, 20);
  EXPECT_EQ(hex_lower(one, 20), hex_lower(out, 20));
}
