/*
 * Runs the transfer's serial link over one process-wide ring link, built on first use with
 * kRingSize and the on_received callback. Reads take bytes from the ring. Writes set a flag that
 * any received bytes clear, which is how upg_sent_since_receive reports unanswered output. Tracing
 * is decided once from the settings and gates every log, print and echo here.
 */
#include "upgrav/serial_link.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_ring.h"
#include "platform/settings.h"

namespace kv::upg {

namespace {

std::atomic<bool> g_sent_since_receive{false};

// Received bytes are echoed to standard output while tracing.
void on_received(const uint8_t* bytes, size_t n) {
  // Every received chunk clears the flag, whether or not tracing is on.
  g_sent_since_receive = false;
  if (!upg_trace_on()) return;
  for (size_t i = 0; i < n; ++i) {
    // A CR is echoed after a newline.
    if (bytes[i] == '\r') std::fputc('\n', stdout);
    std::fputc(bytes[i], stdout);
  }
  std::fflush(stdout);
}

// "\\.\" prefixes, however often doubled, come off; what is left is "COMn".
std::string_view strip_device_prefix(std::string_view s) {
  while (s.size() >= 4 && s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
  return s;
}

SerialRingLink& link() {
  // A function-local static, so the link is built once, on first use.
  static SerialRingLink l(kRingSize, on_received);
  return l;
}

}  // namespace

bool upg_trace_on() {
  // Read once; changing the setting later has no effect in this process.
  static const bool on = settings::get_or("KESTRAVON_TRACE", "0") == "1";
  return on;
}

int upg_log(const char* fmt, ...) {
  if (!fmt || !upg_trace_on()) return 0;
  char line[2048 + 2];
  va_list ap;
  va_start(ap, fmt);
  // Messages are cut at 2048 characters, and failed formatting prints nothing; the result is
  // always 0.
  int n = std::vsnprintf(line, 2048, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::fprintf(stderr, "%s\r\n", line);
  return 0;
}

void upg_print(const char* fmt, ...) {
  if (!fmt || !upg_trace_on()) return;
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

int upg_open_port(const char* name, uint32_t baud) {
  g_sent_since_receive = false;
  // A null name is treated as empty; once the prefixes are removed only the port number is parsed.
  if (!link().open(parse_port_number(strip_device_prefix(name ? name : "")), baud)) {
    std::printf("Bad hComm \n");
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

int upg_close_port() {
  link().close();
  return 0;
}

bool upg_port_is_open() { return link().is_open(); }

void upg_on_receive(const uint8_t* bytes, size_t count) { link().put(bytes, count); }

size_t upg_ring_count() { return link().count(); }

bool upg_sent_since_receive() { return g_sent_since_receive; }

int ReadCommData(uint32_t timeout_ms) { return link().read_byte(timeout_ms); }

void upg_clear_ring() { link().clear(); }

int upg_drain_input() {
  // One second of silence ends the drain; at most kDrainLimitMs is spent while input keeps coming.
  link().drain(1000, kDrainLimitMs);
  return 1;
}

int WriteToComm(const uint8_t* bytes, size_t length) {
  const size_t written = link().write(bytes, length, 100000, 5, [](int n) {
    // Only negative per-attempt results are logged, with the tick count.
    if (n < 0) upg_log("w iopending %d, %u", n, clock::tick());
  });
  // Set even when nothing was written.
  g_sent_since_receive = true;
  return static_cast<int>(written);
}

}  // namespace kv::upg
