#include "scanvira/xmodem_sender.h"

#include <cstdio>
#include <cstring>

#include "firmware_file.h"
#include "platform/clock.h"
#include "platform/named_file.h"
#include "protocol/frame_codec.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"

namespace kv::scanvira {

namespace {

constexpr uint32_t kStartWaitMs = 2500;
constexpr uint32_t kAnswerMs = 5000;
constexpr uint32_t kDrainQuietMs = 1000;
constexpr int kMaxSends = 5;
constexpr size_t kChunk = 64;
constexpr uint32_t kSlowPauseMs = 5;
constexpr uint8_t kPad = 0x1A;

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Reads until `size` bytes or the file's end; the count read.
size_t read_full(std::FILE* f, uint8_t* buf, size_t size) {
  size_t got = 0;
  while (got < size) {
    const size_t n = std::fread(buf + got, 1, size - got, f);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Waits for the receiver's start byte; 'C', NAK, or -1 after two silent
// waits. Other bytes are ignored, but they do not stretch a wait.
int wait_start() {
  for (int wait = 0; wait < 2; ++wait) {
    const uint64_t end = clock::now_ms() + kStartWaitMs;
    for (;;) {
      const uint64_t now = clock::now_ms();
      const int c = ReadCommData(now < end ? static_cast<uint32_t>(end - now) : 0);
      if (c == kXmNak) {
        trace_text("(i&0xff) == NAK\n\r");
        return c;
      }
      if (c == 'C') {
        trace_text("(i&0xff) == CRC16\n\r");
        return c;
      }
      if (c < 0) break;
    }
    trace_text("\r");
    if (wait == 0) tracef("No NAK receive, retry_packet %d\n\r", wait + 1);
  }
  SetLastFailureText("No NAK receive");
  return -1;
}

// Sends one block, repeating it on a NAK, on `again` (a byte that asks for
// it anew, -1 none) or on a silence; true on its ACK.
bool send_block(uint8_t number, const uint8_t* body, size_t body_len, size_t block, bool crc, bool slow,
                int total, int again) {
  const uint8_t header[3] = {static_cast<uint8_t>(block == 1024 ? kXmStx : kXmSoh), number,
                             static_cast<uint8_t>(~number)};
  for (int sends = 0;; ++sends) {
    if (sends > 0) {
      SerialDrain(kDrainQuietMs);
      if (sends == kMaxSends) {
        tracef("total %d, retry_packet %d\n\r", total, sends);
        return false;
      }
      SerialDrain(kDrainQuietMs);
    }
    writeToComm(header, sizeof header);
    if (crc) {
      for (size_t off = 0; off < body_len; off += kChunk) {
        writeToComm(body + off, body_len - off < kChunk ? body_len - off : kChunk);
        if (slow) clock::sleep(kSlowPauseMs);
      }
    } else {
      writeToComm(body, body_len);
    }
    const int answer = ReadCommData(kAnswerMs);
    if (answer == kXmAck) return true;
    if (answer < 0) {
      tracef("if(i < 0) ,total %d, i %x\n\r", total, answer);
      continue;
    }
    if (answer == kXmNak || answer == again) continue;
    tracef("(i != ACK),total %d, i %x\n\r", total, answer);
    return false;
  }
}

// Sends from the stream's current position; the stream stays open.
int send_stream(std::FILE* f, int slow) {
  if (!f) return -1;
  const int start = wait_start();
  if (start < 0) return -1;
  const bool crc = start == 'C';
  const size_t block = crc ? 1024 : 128;
  // The block, then room for its check.
  uint8_t buf[1024 + 2];
  int total = 0;
  size_t count = 0;
  for (int number = 1;; ++number) {
    count = read_full(f, buf, block);
    if (number == 1 && count >= 4 && std::memcmp(buf, "BIN", 4) == 0) {
      // A firmware header: 1024 bytes that stay on this side.
      for (size_t skipped = block; skipped <= 1024; skipped += block) count = read_full(f, buf, block);
    }
    // The file ended on a block boundary: nothing is left to send.
    if (count == 0) break;
    std::memset(buf + count, kPad, block - count);
    size_t body_len = block;
    if (crc) {
      const uint16_t c = XmodemCrc16(buf, block);
      buf[body_len++] = static_cast<uint8_t>(c >> 8);
      buf[body_len++] = static_cast<uint8_t>(c);
    } else {
      uint8_t sum = 0;
      for (size_t i = 0; i < block; ++i) sum = static_cast<uint8_t>(sum + buf[i]);
      buf[body_len++] = sum;
    }
    total += static_cast<int>(count);
    // Until block 1 is taken, the start byte again asks for it anew: the
    // receiver lost the block's header and asks as it did at the start.
    const int again = number == 1 ? start : -1;
    if (!send_block(static_cast<uint8_t>(number), buf, body_len, block, crc, slow != 0, total, again)) return -1;
    UpgradeProgressStep(number + 2);
    if (count < block) break;
  }
  trace_text("(c != data_len)\n\r");
  const uint8_t eot = kXmEot;
  writeToComm(&eot, 1);
  return static_cast<int>(count);
}

}  // namespace

uint16_t XmodemCrc16(const uint8_t* data, size_t length) { return proto::crc16(data, length); }

int xmsend(const char* path, int slow) {
  trace_text("xmsend\n\r");
  File file;
  // Firmware images and script packages go this way; none is longer than a
  // firmware file may be.
  file.f = path ? kv::named_file::fopen_read(path, kv::kFirmwareFileMax) : nullptr;
  return send_stream(file.f, slow);
}

int xmsend_file(std::FILE* file, int slow) {
  trace_text("xmsend\n\r");
  return send_stream(file, slow);
}

}  // namespace kv::scanvira
