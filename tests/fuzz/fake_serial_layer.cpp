// The first-generation serial layer played from a script (fake_serial.h),
// in place of scanvira/src/serial_layer.cpp.
#include <deque>
#include <mutex>

#include "fake_serial.h"
#include "fuzz_support.h"
#include "scanvira/serial_layer.h"

namespace kv::fuzz {

namespace {

struct Line {
  std::mutex m;
  std::vector<uint8_t> script;
  Input in{nullptr, 0};
  std::deque<uint8_t> ring;
  std::vector<uint8_t> written;
  SerialPeer* peer = nullptr;
  bool open = false;
};

Line& line() {
  static Line l;
  return l;
}

// The next chunk into the ring; an empty one echoes what was written.
// Called under the lock.
void pull(Line& l, const uint8_t* bytes, size_t length) {
  if (l.in.empty()) return;
  size_t got = 0;
  const uint8_t* p = l.in.chunk(got);
  if (got == 0) {
    p = bytes;
    got = length;
  }
  l.ring.insert(l.ring.end(), p, p + got);
}

}  // namespace

void set_serial_peer(SerialPeer* peer) {
  Line& l = line();
  std::lock_guard lk(l.m);
  l.peer = peer;
  l.ring.clear();
  l.open = false;
}

void set_serial_script(const uint8_t* data, size_t size) {
  Line& l = line();
  std::lock_guard lk(l.m);
  l.script.assign(data, data + size);
  l.in = Input(l.script.data(), l.script.size());
  l.ring.clear();
  l.written.clear();
  l.peer = nullptr;
  l.open = false;
}

}  // namespace kv::fuzz

namespace kv::scanvira {

using kv::fuzz::line;

int SerialOpen(const char* port_name, uint32_t) {
  auto& l = line();
  std::lock_guard lk(l.m);
  l.open = port_name != nullptr;
  l.ring.clear();
  return l.open ? 0 : -1;
}

int SerialOpen(const char16_t* port_name, uint32_t rate) { return SerialOpen(port_name ? "COM" : nullptr, rate); }

int SerialClose() {
  auto& l = line();
  std::lock_guard lk(l.m);
  l.open = false;
  l.ring.clear();
  return 0;
}

bool SerialIsOpen() {
  auto& l = line();
  std::lock_guard lk(l.m);
  return l.open;
}

// A played line never fails as a port does.
std::string SerialFailure() { return {}; }

int writeToComm(const uint8_t* bytes, size_t length) {
  auto& l = line();
  std::lock_guard lk(l.m);
  if (!bytes || !l.open) return static_cast<int>(length);
  l.written.insert(l.written.end(), bytes, bytes + length);
  if (l.peer) {
    std::vector<uint8_t> said;
    l.peer->written(bytes, length, said);
    l.ring.insert(l.ring.end(), said.begin(), said.end());
  } else if (l.ring.empty()) {
    kv::fuzz::pull(l, bytes, length);
  }
  return 0;
}

int ReadCommData(uint32_t) {
  auto& l = line();
  std::lock_guard lk(l.m);
  if (l.ring.empty()) return -1;
  const int b = l.ring.front();
  l.ring.pop_front();
  return b;
}

void SerialFlush() {
  auto& l = line();
  std::lock_guard lk(l.m);
  l.ring.clear();
}

void SerialDrain(uint32_t) {
  auto& l = line();
  std::lock_guard lk(l.m);
  while (!l.ring.empty()) {
    const uint8_t b = l.ring.front();
    l.ring.pop_front();
    if (b == 0) break;
  }
}

size_t SerialPending() {
  auto& l = line();
  std::lock_guard lk(l.m);
  return l.ring.size();
}

}  // namespace kv::scanvira
