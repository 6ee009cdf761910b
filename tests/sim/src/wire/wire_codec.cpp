/*
 * Builds the wire form of a frame and supplies the helpers that both reading and writing share:
 * the stuffing table, the XOR byte and the CRC-16. encode lays out the header and data with
 * frame_body and computes the check over those unstuffed bytes. It then stuffs the header, the
 * data and the check alike, between two flags that are never stuffed.
 */
#include "wire_codec.h"

namespace kvsim::wire {

namespace {
// A byte's escape code is its index here, so 0x7E goes out as 5C 00 and 0x5C as 5C 01.
constexpr uint8_t kSpecial[6] = {0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13};
}

int escape_code(uint8_t byte) {
  for (int i = 0; i < 6; ++i)
    if (kSpecial[i] == byte) return i;
  return -1;
}

uint8_t unescape_code(uint8_t code) { return code < 6 ? kSpecial[code] : code; }

uint8_t xor_check(const uint8_t* bytes, size_t len) {
  uint8_t x = 0;
  for (size_t i = 0; i < len; ++i) x ^= bytes[i];
  return x;
}

uint16_t crc16(const uint8_t* bytes, size_t len) {
  uint16_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    // Bits are taken high first: each byte enters at the top of the register and is shifted out
    // one bit at a time.
    crc ^= static_cast<uint16_t>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

std::vector<uint8_t> frame_body(const Frame& f) {
  const size_t n = f.data.size();
  std::vector<uint8_t> body(6 + n);
  body[0] = f.cmd;
  body[1] = f.sub;
  body[2] = f.sub2;
  body[3] = f.pad;
  body[4] = static_cast<uint8_t>((n >> 8) & 0xFF);
  body[5] = static_cast<uint8_t>(n & 0xFF);
  for (size_t i = 0; i < n; ++i) body[6 + i] = f.data[i];
  return body;
}

void put_stuffed(std::vector<uint8_t>& out, uint8_t b) {
  const int code = escape_code(b);
  if (code < 0) {
    out.push_back(b);
  } else {
    out.push_back(kEscape);
    out.push_back(static_cast<uint8_t>(code));
  }
}

std::vector<uint8_t> encode(const Frame& f, EncodeOptions opt) {
  const std::vector<uint8_t> body = frame_body(f);
  std::vector<uint8_t> out;
  // Any byte may double when stuffed, and the six extra bytes cover the two flags plus two check
  // bytes that may each double.
  out.reserve(body.size() * 2 + 6);
  out.push_back(kFlag);
  for (uint8_t b : body) put_stuffed(out, b);
  if (f.pad & kPadCrc16) {
    uint16_t crc = crc16(body.data(), body.size());
    // Inverting every bit makes the sent check always differ from the right one.
    if (opt.corrupt_check) crc ^= 0xFFFF;
    put_stuffed(out, static_cast<uint8_t>(crc >> 8));
    put_stuffed(out, static_cast<uint8_t>(crc & 0xFF));
  } else {
    uint8_t x = xor_check(body.data(), body.size());
    if (opt.corrupt_check) x ^= 0xFF;
    put_stuffed(out, x);
  }
  out.push_back(kFlag);
  return out;
}

}  // namespace kvsim::wire
