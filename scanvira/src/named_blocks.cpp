#include "scanvira/named_blocks.h"

#include <thread>

#include "platform/clock.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

namespace {

uint8_t g_block[kBlockBufferSize];

struct PacedWriter {
  uint8_t buf[32];
  size_t count = 0;
};
PacedWriter g_paced;

// Writes the 6 name bytes and the length, each after the echo of the one
// before; false on a missing or wrong echo.
bool send_header(const char* name, uint16_t length, uint32_t echo_ms) {
  if (!name) return false;
  uint8_t header[8];
  for (int i = 0; i < 6; ++i) {
    if (!name[i]) return false;
    header[i] = static_cast<uint8_t>(name[i]);
  }
  header[6] = static_cast<uint8_t>(length >> 8);
  header[7] = static_cast<uint8_t>(length);
  for (uint8_t b : header) {
    writeToComm(&b, 1);
    if (ReadCommData(echo_ms) != b) return false;
  }
  return true;
}

// Reads two bytes, high first, with their own time-outs; -1 when one is missing.
int read_u16(uint32_t hi_ms, uint32_t lo_ms) {
  const int hi = ReadCommData(hi_ms);
  if (hi < 0) return -1;
  const int lo = ReadCommData(lo_ms);
  if (lo < 0) return -1;
  return hi << 8 | lo;
}

// Length, data and sum of a reply block into the block buffer. The
// time-outs are the first of five consecutive values (length high and low,
// data, sum high and low).
int read_reply(uint32_t first_ms) {
  const int len = read_u16(first_ms, first_ms + 1);
  if (len < 0) return -2;
  // Whatever is announced must land in the buffer.
  if (static_cast<size_t>(len) > kBlockBufferSize) return -3;
  clock::sleep(static_cast<uint32_t>(len / 2));
  uint16_t sum = 0;
  for (int i = 0; i < len; ++i) {
    const int c = ReadCommData(first_ms + 2);
    if (c < 0) {
      tracef("i=%d, len=%d\n", i, len);
      return -3;
    }
    g_block[i] = static_cast<uint8_t>(c);
    sum = static_cast<uint16_t>(sum + c);
  }
  const int want = read_u16(first_ms + 3, first_ms + 4);
  if (want < 0) return -4;
  return want == sum ? len : -5;
}

uint16_t data_sum(int length) {
  uint16_t sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + g_block[i]);
  return sum;
}

bool length_fits(int length) { return length >= 0 && static_cast<size_t>(length) <= kBlockBufferSize; }

}  // namespace

uint8_t* BlockBuffer() { return g_block; }

int ReadBlock(const char* name, int scale) {
  SerialFlush();
  const uint32_t echo_ms = scale > 0 ? static_cast<uint32_t>(scale) * 5 : 0;
  if (!send_header(name, 0, echo_ms)) return -1;
  return read_reply(2504);
}

int WriteBlock(const char* name, int length) {
  if (!length_fits(length)) return -3;
  SerialFlush();
  if (!send_header(name, static_cast<uint16_t>(length), 1009)) return -1;
  for (int i = 0; i < length; ++i) {
    writeToComm(&g_block[i], 1);
    if (i & 1) std::this_thread::yield();
  }
  const uint16_t sum = data_sum(length);
  const uint8_t sum_bytes[2] = {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
  writeToComm(sum_bytes, 2);
  return read_reply(1010);
}

int WriteBlockAck(const char* name, int length, int pace) {
  if (!length_fits(length)) return -3;
  SerialFlush();
  if (!send_header(name, static_cast<uint16_t>(length), static_cast<uint32_t>(length) * 5)) return -1;
  const uint16_t sum = data_sum(length);
  const uint8_t sum_bytes[2] = {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
  if (pace == 1) {
    for (int i = 0; i < length; ++i) writeToComm(&g_block[i], 1);
    writeToComm(sum_bytes, 2);
  } else {
    for (int i = 0; i < length; ++i) WritePaced(g_block[i], false);
    WritePaced(sum_bytes[0], false);
    WritePaced(sum_bytes[1], true);
  }
  return ReadCommData(2502) == 0x06 ? length : -2;
}

void WritePaced(uint8_t byte, bool last) {
  PacedWriter& w = g_paced;
  w.buf[w.count++] = byte;
  if (w.count < sizeof w.buf && !last) return;
  writeToComm(w.buf, w.count);
  w.count = 0;
  clock::sleep(3);
}

int SendDftmas() { return WriteBlock("DFTMAS", 0); }

}  // namespace kv::scanvira
