// The first-generation serial layer played from a script (fake_serial.h),
// in place of scanvira/src/serial_layer.cpp.
#include <mutex>

#include "fake_serial.h"
#include "scanvira/serial_layer.h"
#include "scripted_line.h"

namespace kv::fuzz {

namespace {

// All the functions below share this one line; the mutex is taken by the open, close, peer and
// write calls, while reads, flushes, drains and pending counts reach the script without it.
struct Line {
  std::mutex m;  // the peer and the open flag
  ScriptedLine script;
  SerialPeer* peer = nullptr;
  bool open = false;
};

Line& line() {
  static Line l;
  return l;
}

}  // namespace

// Clearing the script and closing the port means a caller has to call SerialOpen again before any
// write reaches the new peer.
void set_serial_peer(SerialPeer* peer) {
  Line& l = line();
  std::lock_guard lk(l.m);
  l.peer = peer;
  l.script.clear();
  l.open = false;
}

void set_serial_script(const uint8_t* data, size_t size) {
  Line& l = line();
  std::lock_guard lk(l.m);
  l.script.set_script(data, size);
  l.peer = nullptr;
  l.open = false;
}

}  // namespace kv::fuzz

namespace kv::scanvira {

using kv::fuzz::line;

// Opening only checks that a name was given; the rate is ignored, and the ring is emptied so
// nothing from a previous input is read.
int SerialOpen(const char* port_name, uint32_t) {
  auto& l = line();
  std::lock_guard lk(l.m);
  l.open = port_name != nullptr;
  l.script.clear();
  return l.open ? 0 : -1;
}

// The wide name is only tested for null, then mapped to a narrow name.
int SerialOpen(const char16_t* port_name, uint32_t rate) { return SerialOpen(port_name ? "COM" : nullptr, rate); }

int SerialClose() {
  auto& l = line();
  std::lock_guard lk(l.m);
  l.open = false;
  l.script.clear();
  return 0;
}

bool SerialIsOpen() {
  auto& l = line();
  std::lock_guard lk(l.m);
  return l.open;
}

// A played line never fails as a port does.
std::string SerialFailure() { return {}; }

// A null buffer or a closed port returns the length, and a write that is passed on returns 0. A
// peer's answer goes into the ring; otherwise the script is told of the write, with echo on.
int writeToComm(const uint8_t* bytes, size_t length) {
  auto& l = line();
  std::lock_guard lk(l.m);
  if (!bytes || !l.open) return static_cast<int>(length);
  if (l.peer) {
    std::vector<uint8_t> said;
    l.peer->written(bytes, length, said);
    l.script.put(said.data(), said.size());
  } else {
    l.script.written(bytes, length, true);
  }
  return 0;
}

int ReadCommData(uint32_t) { return line().script.read(); }

void SerialFlush() { line().script.clear(); }

void SerialDrain(uint32_t) { line().script.drain(); }

size_t SerialPending() { return line().script.pending(); }

}  // namespace kv::scanvira
