// Frame stuffing, checks and whole-frame encoding/decoding.
#include "protocol/frame_codec.h"

#include <cstring>

namespace kv::proto {

namespace {
// Special bytes in the order of their escape codes.
constexpr uint8_t kSpecial[6] = {0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13};
}  // namespace

// Linear scan of the six special bytes; any byte equal to one of them is sent as two bytes by
// stuff_byte.
bool needs_escape(uint8_t b) {
  for (uint8_t s : kSpecial)
    if (s == b) return true;
  return false;
}

// Maps a special byte to its index, 0x7E to 0 and 0x13 to 5. A byte outside the table comes back
// unchanged, so callers test needs_escape first.
uint8_t escape_code(uint8_t b) {
  for (uint8_t i = 0; i < 6; ++i)
    if (kSpecial[i] == b) return i;
  return b;
}

// Inverse of escape_code for codes 0 to 5. Any larger code after the prefix passes through as
// itself, so decoding accepts it instead of failing.
uint8_t unescape_code(uint8_t code) { return code < 6 ? kSpecial[code] : code; }

uint8_t xor_check(const uint8_t* p, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= p[i];
  return x;
}

// Bitwise CRC, most significant bit first, polynomial 0x1021, start value 0, no final XOR.
// decode_frame computes it over the header and data.
uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i]) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

size_t stuff_byte(uint8_t b, uint8_t* out) {
  if (needs_escape(b)) {
    out[0] = kEscapePrefix;
    out[1] = escape_code(b);
    return 2;
  }
  out[0] = b;
  return 1;
}

// Writes the flag, stuffed header, stuffed data, stuffed check and closing flag, and returns the
// byte count. It returns 0 when cap is below max_frame_size(data_len). The check is always the XOR
// of the unstuffed header and data, even if head.pad sets the CRC bit. Null data writes no payload
// but keeps length_field as given.
size_t encode_frame(const FrameHead& head, uint16_t length_field, const uint8_t* data,
                    size_t data_len, uint8_t* out, size_t cap) {
  if (!data) data_len = 0;
  if (cap < max_frame_size(data_len)) return 0;
  const uint8_t header[kFrameHeaderSize] = {head.cmd, head.sub, head.sub2, head.pad,
                                            static_cast<uint8_t>(length_field >> 8),
                                            static_cast<uint8_t>(length_field & 0xFF)};
  size_t n = 0;
  out[n++] = kFrameFlag;
  uint8_t check = 0;
  for (uint8_t b : header) {
    check ^= b;
    n += stuff_byte(b, out + n);
  }
  for (size_t i = 0; i < data_len; ++i) {
    check ^= data[i];
    n += stuff_byte(data[i], out + n);
  }
  n += stuff_byte(check, out + n);
  out[n++] = kFrameFlag;
  return n;
}

std::vector<uint8_t> encode_frame(const FrameHead& head, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(max_frame_size(data.size()));
  size_t n = encode_frame(head, static_cast<uint16_t>(data.size()), data.data(), data.size(),
                          out.data(), out.size());
  out.resize(n);
  return out;
}

// Returns nullopt for framing faults: missing flags, a bare flag inside, a dangling prefix or too
// few bytes. A failed check still returns the frame, with check_ok false. length is read but never
// compared with the data size.
std::optional<DecodedFrame> decode_frame(const uint8_t* wire, size_t n, bool honour_crc) {
  if (!wire || n < 2 || wire[0] != kFrameFlag || wire[n - 1] != kFrameFlag) return std::nullopt;
  std::vector<uint8_t> inner;
  inner.reserve(n);
  for (size_t i = 1; i + 1 < n; ++i) {
    uint8_t b = wire[i];
    if (b == kFrameFlag) return std::nullopt;
    if (b == kEscapePrefix) {
      if (i + 2 >= n) return std::nullopt;  // prefix right before the closing flag
      b = unescape_code(wire[++i]);
    }
    inner.push_back(b);
  }
  if (inner.size() < kFrameHeaderSize + 1) return std::nullopt;
  DecodedFrame f;
  f.head = {inner[0], inner[1], inner[2], inner[3]};
  f.length = static_cast<uint16_t>(inner[4] << 8 | inner[5]);
  // Two CRC bytes only when the caller honours CRC and the pad byte has kPadCrc16; otherwise one
  // XOR byte.
  size_t check_len = (honour_crc && (f.head.pad & kPadCrc16)) ? 2 : 1;
  if (inner.size() < kFrameHeaderSize + check_len) return std::nullopt;
  size_t body = inner.size() - check_len;
  if (check_len == 2) {
    uint16_t want = static_cast<uint16_t>(inner[body] << 8 | inner[body + 1]);
    f.check_ok = crc16(inner.data(), body) == want;
  } else {
    f.check_ok = xor_check(inner.data(), body) == inner[body];
  }
  f.data.assign(inner.begin() + kFrameHeaderSize, inner.begin() + static_cast<std::ptrdiff_t>(body));
  return f;
}

const CommandRow* find_row(const CommandRow* table, size_t rows, std::string_view name) {
  for (size_t i = 0; i < rows; ++i)
    if (name == table[i].name) return &table[i];
  return nullptr;
}

}  // namespace kv::proto
