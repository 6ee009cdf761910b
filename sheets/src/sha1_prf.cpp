// The SHA-1 pseudo-random function of IEEE 802.11i.
#include <cstring>

#include "sheets/sha1.h"

namespace kv::sheet {

int sha1_prf(const uint8_t* key, size_t key_length, const char* label, const uint8_t* data, size_t data_length,
             uint8_t* out, size_t out_length) {
  uint8_t counter = 0;
  const uint8_t* addr[3] = {reinterpret_cast<const uint8_t*>(label), data, &counter};
  const size_t length[3] = {std::strlen(label) + 1, data_length, 1};  // the label with its zero
  for (size_t at = 0; at < out_length; at += 20, ++counter) {
    uint8_t mac[20];
    if (hmac_sha1_vector(key, key_length, 3, addr, length, mac)) return -1;
    const size_t n = out_length - at < 20 ? out_length - at : 20;
    std::memcpy(out + at, mac, n);
  }
  return 0;
}

}  // namespace kv::sheet
