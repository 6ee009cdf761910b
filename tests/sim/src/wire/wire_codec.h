// The simulated scanner's own frame code: building frames for the wire and
// reading them back. Kept apart from the host library on purpose, so that a
// fault in either shows up as a disagreement between the two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvsim::wire {

constexpr uint8_t kFlag = 0x7E;
constexpr uint8_t kEscape = 0x5C;
constexpr uint8_t kPadAskAck = 0x04;  // device frame asks the host for an acknowledgement
constexpr uint8_t kPadCrc16 = 0x10;   // device frame carries a CRC-16 instead of the XOR byte
// Terminal frames (command 80 80 00 00) carry a 32-bit length and their
// data may exceed 65535 bytes; Frame::data then holds the message.
constexpr uint8_t kTermCmd = 0x80;
constexpr uint8_t kTermSub = 0x80;

// One frame, before stuffing: the four header bytes and the data.
struct Frame {
  uint8_t cmd = 0;
  uint8_t sub = 0;
  uint8_t sub2 = 0;
  uint8_t pad = 0;
  std::vector<uint8_t> data;

  bool same_command(uint8_t c, uint8_t s, uint8_t s2) const { return cmd == c && sub == s && sub2 == s2; }
};

// The code that follows the 0x5C prefix for a special byte, or -1 when the
// byte travels unchanged.
int escape_code(uint8_t byte);
// The byte an escape code stands for; an unknown code stands for itself.
uint8_t unescape_code(uint8_t code);

uint8_t xor_check(const uint8_t* bytes, size_t len);
// CCITT 0x1021, initial 0, no reflection, no final XOR.
uint16_t crc16(const uint8_t* bytes, size_t len);

// The six header bytes and the data of `f`, unstuffed, without check.
std::vector<uint8_t> frame_body(const Frame& f);

struct EncodeOptions {
  bool corrupt_check = false;  // send a wrong check (fault injection)
};
// The complete wire form: flag, stuffed header, data and check, flag. The
// check is a CRC-16 when the pad byte has 0x10, else the XOR byte.
std::vector<uint8_t> encode(const Frame& f, EncodeOptions opt = {});

// Appends `b` to `out`, stuffed when needed.
void put_stuffed(std::vector<uint8_t>& out, uint8_t b);

}  // namespace kvsim::wire
