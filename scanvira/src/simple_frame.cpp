#include "scanvira/simple_frame.h"

#include <cstddef>

#include "protocol/frame_codec.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"

namespace kv::scanvira {

namespace {

constexpr uint32_t kReplyByteMs = 500;
constexpr uint8_t kReplyData = 0x17;
constexpr uint8_t kReplyAck = 0x0F;

// Builds and writes the frame; its size, or 0 when the arguments do not fit.
size_t send_frame(uint8_t c1, uint8_t c2, uint8_t c3, const uint8_t* data, int n) {
  if (n < 0 || n > kSimpleFrameMaxData || (n > 0 && !data)) return 0;
  uint8_t frame[7 + kSimpleFrameMaxData + 2];
  size_t len = 0;
  frame[len++] = proto::kFrameFlag;
  for (uint8_t b : {c1, c2, c3, uint8_t{0}, uint8_t{0}, static_cast<uint8_t>(n)}) frame[len++] = b;
  for (int i = 0; i < n; ++i) frame[len++] = data[i];
  frame[len] = proto::xor_check(frame + 1, len - 1);
  ++len;
  frame[len++] = proto::kFrameFlag;
  writeToComm(frame, len);
  return len;
}

// One reply byte, unstuffed when it comes as 5C and a code; -1 when missing.
int read_unstuffed() {
  const int b = ReadCommData(kReplyByteMs);
  if (b != proto::kEscapePrefix) return b;
  const int code = ReadCommData(kReplyByteMs);
  return code < 0 ? -1 : proto::unescape_code(static_cast<uint8_t>(code));
}

}  // namespace

int SendSimpleFrame(uint8_t c1, uint8_t c2, uint8_t c3, const uint8_t* data, int length) {
  if (!send_frame(c1, c2, c3, data, length)) return -1;
  int b = ReadCommData(kReplyByteMs);
  if (b < 0) return -2;
  if (b != proto::kFrameFlag) return -3;
  b = ReadCommData(kReplyByteMs);
  if (b < 0) return -2;
  if (b != kReplyData) return -4;
  uint8_t check = kReplyData;
  for (int i = 0; i < 3; ++i) {
    b = read_unstuffed();
    if (b < 0) return -2;
    check ^= static_cast<uint8_t>(b);
  }
  const int hi = read_unstuffed();
  if (hi < 0) return -2;
  const int lo = read_unstuffed();
  if (lo < 0) return -2;
  // The data as it comes, stuffed: one more byte to read for every 5C.
  uint8_t* buf = BlockBuffer();
  size_t need = static_cast<size_t>(hi << 8 | lo);
  size_t raw = 0;
  while (raw < need) {
    b = ReadCommData(kReplyByteMs);
    if (b < 0 || raw >= kBlockBufferSize) return -2;
    buf[raw++] = static_cast<uint8_t>(b);
    if (b == proto::kEscapePrefix) ++need;
  }
  size_t n = 0;
  for (size_t i = 0; i < raw; ++i) {
    uint8_t v = buf[i];
    if (v == proto::kEscapePrefix && i + 1 < raw) v = proto::unescape_code(buf[++i]);
    buf[n++] = v;
    check ^= v;
  }
  b = read_unstuffed();
  if (b < 0) return -2;
  // Our own frames and the scanner's include the length bytes in the check.
  const uint8_t with_length = check ^ static_cast<uint8_t>(hi) ^ static_cast<uint8_t>(lo);
  if (b != check && b != with_length) return -5;
  ReadCommData(kReplyByteMs);  // the closing flag
  return static_cast<int>(n);
}

int ReadSimpleReply(uint8_t c1, uint8_t c2, uint8_t c3, const uint8_t* data, int length) {
  const size_t sent = send_frame(c1, c2, c3, data, length);
  if (!sent) return -1;
  const uint8_t want[4] = {proto::kFrameFlag, kReplyAck, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const int b = ReadCommData(kReplyByteMs);
    if (b < 0) return -2;
    if (b != want[i]) return -3 - i;
  }
  return static_cast<int>(sent);
}

}  // namespace kv::scanvira
