// The plain layer's process-wide state.
#include <cstring>
#include <mutex>

#include "scan/plain_state.h"

namespace kv::scan {

PlainState g_plain;

namespace {

std::mutex g_text_lock;
std::u16string g_stored_port;
TestingPort g_testing;
ScannerIdentity g_identity;
char g_vendor[32] = "";
uint8_t g_device_block[kDeviceBlockSize];

// The library entry of the Windows build copies the vendor pattern at every
// call; loading the shared object is the one such moment on Linux.
__attribute__((constructor)) void set_vendor_on_load() {
  std::memcpy(g_vendor, "ZEVO", 5);
}

}  // namespace

std::u16string stored_port_text() {
  std::lock_guard<std::mutex> lock(g_text_lock);
  return g_stored_port;
}

void set_stored_port_text(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_stored_port.assign(text.substr(0, kPortTextChars - 1));
}

TestingPort testing_port() {
  std::lock_guard<std::mutex> lock(g_text_lock);
  return g_testing;
}

void set_testing_port(std::u16string_view name, int32_t rate) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_testing.name.assign(name.substr(0, kPortTextChars - 1));
  g_testing.rate = rate;
}

ScannerIdentity scanner_identity() {
  std::lock_guard<std::mutex> lock(g_text_lock);
  return g_identity;
}

void set_scanner_identity(const ScannerIdentity& id) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_identity = id;
  // Every text stays terminated inside its field.
  g_identity.module[sizeof g_identity.module - 1] = 0;
  g_identity.host[sizeof g_identity.host - 1] = 0;
  g_identity.version[sizeof g_identity.version - 1] = 0;
}

std::string vendor_pattern() {
  std::lock_guard<std::mutex> lock(g_text_lock);
  return g_vendor;
}

void set_vendor_pattern(std::string_view pattern) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  size_t n = std::min(pattern.size(), sizeof g_vendor - 1);
  std::memcpy(g_vendor, pattern.data(), n);
  g_vendor[n] = 0;
}

uint8_t* device_block_buffer() { return g_device_block; }

bool is_connected() {
  int32_t h = g_plain.connection.load();
  return h != 0 && h != kNoHandle && g_plain.ready.load() >= 0;
}

}  // namespace kv::scan
