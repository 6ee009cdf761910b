/*
 * Wraps one process-wide serial ring link behind free functions for opening, closing, writing,
 * single-byte reads, flushing, draining and counting pending bytes. Every function goes through
 * link(), so they all share the same port and receive ring. A wide port name is converted to UTF-8
 * and passed on to the narrow open. Writes return the count of bytes not written, and reads return
 * one byte or a negative value. Failures are traced only while a trace hook is set.
 */
#include "scanvira/serial_layer.h"

#include <string>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_ring.h"
#include "platform/text.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

namespace {

constexpr uint32_t kWritePassMs = 10000;
constexpr uint32_t kCloseSettleMs = 1000;
constexpr uint32_t kDrainLimitMs = 10000;

// Only the length and the current tick are traced; the received bytes themselves are not looked at
// here.
void on_received(const uint8_t*, size_t n) {
  if (trace_on()) tracef("Received len=%d, tick=%d\r\n", static_cast<int>(n), static_cast<int>(clock::tick()));
}

// A function-local static, built on the first call and shared by every function below.
SerialRingLink& link() {
  static SerialRingLink l(kReceiveRingSize, on_received);
  return l;
}

}  // namespace

int SerialOpen(const char* port_name, uint32_t rate) {
  // A null name is parsed as an empty string. The result is -1 when the link does not open and 0
  // when it does.
  const PortResult opened = link().open(parse_port_number(port_name ? port_name : ""), rate);
  if (!opened) {
    trace_text("Bad hComm \n");
    return -1;
  }
  return 0;
}

int SerialOpen(const char16_t* port_name, uint32_t rate) {
  const std::string narrow = port_name ? text::to_utf8(port_name) : std::string();
  return SerialOpen(narrow.c_str(), rate);
}

int SerialClose() {
  link().close(kCloseSettleMs);
  return 0;
}

bool SerialIsOpen() { return link().is_open(); }

std::string SerialFailure() { return link().failure().describe(); }

int writeToComm(const uint8_t* bytes, size_t length) {
  trace_text("writeToComm\n");
  // With no bytes, the whole length is reported as unwritten.
  if (!bytes) return static_cast<int>(length);
  // The callback traces only negative results.
  const size_t written = link().write(bytes, length, kWritePassMs, 5, [](int n) {
    if (n < 0) tracef("WriteToComm fail, error=%d\r\n", n);
  });
  if (written != length) tracef("WriteToComm len not match len: %d dwWritten: %d\r\n", static_cast<int>(length),
                                static_cast<int>(written));
  // Returns the unwritten remainder: for a length of 10 with 7 written, the result is 3, and a
  // full write gives 0.
  return static_cast<int>(length - written);
}

int ReadCommData(uint32_t timeout_ms) {
  const uint32_t t0 = clock::tick();
  // A negative result means no byte arrived in time; the trace records the tick before the read
  // and the tick after it.
  const int b = link().read_byte(timeout_ms);
  if (b < 0 && trace_on())
    tracef("ReadCommData fail ! timeoutID : %d tick0:%d tick1 : %d \n\r", static_cast<int>(timeout_ms),
           static_cast<int>(t0), static_cast<int>(clock::tick()));
  return b;
}

void SerialFlush() { link().clear(); }

void SerialDrain(uint32_t quiet_ms) { link().drain(quiet_ms, kDrainLimitMs); }

size_t SerialPending() { return link().count(); }

}  // namespace kv::scanvira
