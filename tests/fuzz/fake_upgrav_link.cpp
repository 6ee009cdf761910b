// Upgrav's serial link played from a script (scripted_line.h; an empty chunk
// says nothing), in place of upgrav/src/serial_link.cpp: a write that finds
// nothing unread gets the scanner's next answer. Nothing is traced. The
// link's calls that only tests make are left out.
//
// The clock runs in real time while bytes are read, so a long chunk never
// meets a deadline, and a million times faster while a read waits: once the
// ring is empty nothing comes before the next write, so the wait passes at
// once, however busy the machine.
#include "fake_upgrav_link.h"
#include "platform/clock.h"
#include "scripted_line.h"
#include "upgrav/serial_link.h"

namespace kv::upg {

namespace {

kv::fuzz::ScriptedLine& line() {
  static kv::fuzz::ScriptedLine l;
  return l;
}

}  // namespace

bool upg_trace_on() { return false; }
int upg_log(const char*, ...) { return 0; }
void upg_print(const char*, ...) {}

int upg_open_port(const char* name, uint32_t) {
  line().clear();
  return name ? 0 : -1;
}

int upg_close_port() {
  line().clear();
  return 0;
}

int ReadCommData(uint32_t timeout_ms) {
  const int b = line().read();
  if (b < 0) {
    kv::clock::set_scale(1e6);
    kv::clock::sleep(timeout_ms);
    kv::clock::set_scale(1);
  }
  return b;
}

void upg_clear_ring() { line().clear(); }

int upg_drain_input() {
  line().drain();
  return 1;
}

int WriteToComm(const uint8_t* bytes, size_t length) {
  if (bytes) line().written(bytes, length, false);
  return static_cast<int>(length);
}

}  // namespace kv::upg

namespace kv::fuzz {

void set_upgrav_script(const uint8_t* data, size_t size) { kv::upg::line().set_script(data, size); }

}  // namespace kv::fuzz
