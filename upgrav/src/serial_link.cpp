#include "upgrav/serial_link.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/thread.h"

namespace kv::upg {

namespace {

struct UpgradeLink {
  std::unique_ptr<SerialPort> port;
  Thread reader;
  std::atomic<bool> open{false};
  Event data_available{true, false};
  std::mutex ring_lock;
  uint8_t ring[kRingSize];
  size_t write_index = 0;
  size_t read_index = 0;
  std::string port_name;
  std::atomic<bool> sent_since_receive{false};
};

UpgradeLink& link() {
  static UpgradeLink l;
  return l;
}

// Reads everything the port delivers until asked to stop or the device fails.
void reader_loop(SerialPort* port) {
  static thread_local uint8_t buf[8192];
  const bool echo = upg_trace_on();
  while (!stop_requested()) {
    int n = port->read(buf, sizeof buf, 1000);
    if (n < 0) break;
    if (n == 0) continue;
    upg_on_receive(buf, static_cast<size_t>(n));
    if (echo) {
      for (int i = 0; i < n; ++i) {
        if (buf[i] == '\r') std::fputc('\n', stdout);
        std::fputc(buf[i], stdout);
      }
      std::fflush(stdout);
    }
  }
}

// "\\.\" prefixes, however often doubled, come off; what is left is "COMn".
std::string_view strip_device_prefix(std::string_view s) {
  while (s.size() >= 4 && s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
  return s;
}

}  // namespace

bool upg_trace_on() {
  static const bool on = settings::get_or("KESTRAVON_TRACE", "0") == "1";
  return on;
}

int upg_log(const char* fmt, ...) {
  if (!fmt || !upg_trace_on()) return 0;
  char line[2048 + 2];
  va_list ap;
  va_start(ap, fmt);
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
  UpgradeLink& l = link();
  std::string_view bare = strip_device_prefix(name ? name : "");
  int n = parse_port_number(bare);
  std::unique_ptr<SerialPort> port;
  if (n > 0) port = SerialPort::open("COM" + std::to_string(n) + ":" + std::to_string(baud));
  if (!port) {
    std::printf("Bad hComm \n");
    std::fflush(stdout);
    return -1;
  }
  port->purge(true, true);
  {
    std::lock_guard lk(l.ring_lock);
    l.write_index = l.read_index = 0;
    l.data_available.reset();
  }
  l.sent_since_receive = false;
  l.port = std::move(port);
  l.port_name = std::string(bare);
  l.open = true;
  SerialPort* p = l.port.get();
  l.reader.start([p] { reader_loop(p); });
  return 0;
}

int upg_close_port() {
  UpgradeLink& l = link();
  if (!l.open) return 0;
  l.open = false;
  if (l.port) {
    // Cooperative stop: the read in progress wakes and the loop ends.
    l.reader.request_stop();
    l.port->cancel();
    l.reader.join();
    l.port->purge(true, true);
    l.port->close();
    l.port.reset();
  }
  {
    std::lock_guard lk(l.ring_lock);
    l.write_index = l.read_index = 0;
    l.data_available.reset();
  }
  l.port_name.clear();
  return 0;
}

bool upg_port_is_open() { return link().open; }

void upg_on_receive(const uint8_t* bytes, size_t count) {
  UpgradeLink& l = link();
  std::lock_guard lk(l.ring_lock);
  for (size_t i = 0; i < count; ++i) {
    l.ring[l.write_index] = bytes[i];
    l.write_index = (l.write_index + 1) % kRingSize;
    // A full ring drops its oldest unread byte.
    if (l.write_index == l.read_index) l.read_index = (l.read_index + 1) % kRingSize;
  }
  if (l.write_index != l.read_index) l.data_available.set();
  l.sent_since_receive = false;
}

size_t upg_ring_count() {
  UpgradeLink& l = link();
  std::lock_guard lk(l.ring_lock);
  return (l.write_index + kRingSize - l.read_index) % kRingSize;
}

bool upg_sent_since_receive() { return link().sent_since_receive; }

int ReadCommData(uint32_t timeout_ms) {
  UpgradeLink& l = link();
  if (l.data_available.wait(timeout_ms) != 0) return -1;
  std::lock_guard lk(l.ring_lock);
  if (l.write_index == l.read_index) {
    l.data_available.reset();
    return -1;
  }
  uint8_t b = l.ring[l.read_index];
  l.read_index = (l.read_index + 1) % kRingSize;
  if (l.write_index == l.read_index) l.data_available.reset();
  return b;
}

void upg_clear_ring() {
  UpgradeLink& l = link();
  std::lock_guard lk(l.ring_lock);
  l.read_index = l.write_index;
  // Left set, the event would wake the next read on an empty ring.
  l.data_available.reset();
}

int upg_drain_input() {
  const uint64_t start = clock::now_ms();
  for (;;) {
    int b = ReadCommData(1000);
    if (b <= 0) break;
    upg_clear_ring();
    // A peer that never pauses must not hold the caller for ever.
    if (clock::now_ms() - start >= kDrainLimitMs) break;
  }
  return 1;
}

int WriteToComm(const uint8_t* bytes, size_t length) {
  UpgradeLink& l = link();
  size_t written = 0;
  int tries = 5;
  while (l.port && bytes && written < length && tries > 0) {
    int n = l.port->write(bytes + written, length - written, 100000);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else {
      --tries;
      if (n < 0) upg_log("w iopending %d, %u", n, clock::tick());
    }
  }
  l.sent_since_receive = true;
  return static_cast<int>(written);
}

int upg_set_baud(uint32_t baud) {
  UpgradeLink& l = link();
  if (!l.open || !l.port) return -1;
  SerialMode m = l.port->mode();
  if (m.baud == baud) return 0;
  m.baud = baud;
  return l.port->set_mode(m) ? 0 : -1;
}

}  // namespace kv::upg
