// The plain layer's process-wide values, and its texts and device block
// buffer, which the library state in force holds.
#include <algorithm>
#include <cstring>

#include "scan/library_state.h"
#include "scan/plain_state.h"

namespace kv::scan {

// This is the one process-wide instance. The texts and the device block are not here but in the
// library state that library_state() returns.
PlainState g_plain;

// The text is returned as a copy made under the lock, so the caller holds no reference into text
// that another thread may replace.
std::u16string PlainTexts::stored_port() const {
  std::lock_guard<std::mutex> lock(lock_);
  return stored_port_;
}

void PlainTexts::set_stored_port(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(lock_);
  // At most kPortTextChars - 1 characters are kept, so a longer text is cut.
  stored_port_.assign(text.substr(0, kPortTextChars - 1));
}

TestingPort PlainTexts::testing() const {
  std::lock_guard<std::mutex> lock(lock_);
  return testing_;
}

// The name and the rate change under one lock, so testing() never returns the name from one call
// with the rate from another.
void PlainTexts::set_testing(std::u16string_view name, int32_t rate) {
  std::lock_guard<std::mutex> lock(lock_);
  testing_.name.assign(name.substr(0, kPortTextChars - 1));
  testing_.rate = rate;
}

ScannerIdentity PlainTexts::identity() const {
  std::lock_guard<std::mutex> lock(lock_);
  return identity_;
}

void PlainTexts::set_identity(const ScannerIdentity& id) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_ = id;
  // Every text stays terminated inside its field.
  identity_.module[sizeof identity_.module - 1] = 0;
  identity_.host[sizeof identity_.host - 1] = 0;
  identity_.version[sizeof identity_.version - 1] = 0;
}

std::string PlainTexts::vendor() const {
  std::lock_guard<std::mutex> lock(lock_);
  return vendor_;
}

void PlainTexts::set_vendor(std::string_view pattern) {
  std::lock_guard<std::mutex> lock(lock_);
  // vendor_ is a fixed array, so the pattern is cut to sizeof vendor_ - 1 bytes and then
  // terminated.
  size_t n = std::min(pattern.size(), sizeof vendor_ - 1);
  std::memcpy(vendor_, pattern.data(), n);
  vendor_[n] = 0;
}

std::string PlainTexts::port_failure() const {
  std::lock_guard<std::mutex> lock(lock_);
  return port_failure_;
}

void PlainTexts::set_port_failure(std::string_view text) {
  std::lock_guard<std::mutex> lock(lock_);
  port_failure_.assign(text);
}

// Each wrapper reaches the texts through library_state(), so while a ScopedLibraryState is alive
// these read and write its copy instead of the process's own.
std::u16string stored_port_text() { return library_state().texts.stored_port(); }
void set_stored_port_text(std::u16string_view text) { library_state().texts.set_stored_port(text); }
TestingPort testing_port() { return library_state().texts.testing(); }
void set_testing_port(std::u16string_view name, int32_t rate) { library_state().texts.set_testing(name, rate); }
ScannerIdentity scanner_identity() { return library_state().texts.identity(); }
void set_scanner_identity(const ScannerIdentity& id) { library_state().texts.set_identity(id); }
std::string vendor_pattern() { return library_state().texts.vendor(); }
void set_vendor_pattern(std::string_view pattern) { library_state().texts.set_vendor(pattern); }
std::string port_failure() { return library_state().texts.port_failure(); }
void set_port_failure(std::string_view text) { library_state().texts.set_port_failure(text); }
// The pointer is into whichever library state is in force at the call, and it stays valid only as
// long as that state lives.
uint8_t* device_block_buffer() { return library_state().device_block; }

// A handle counts as connected only when it is neither 0 nor kNoHandle and ready is not negative.
// The two atomics are loaded separately, not as one snapshot.
bool is_connected() {
  int32_t h = g_plain.connection.load();
  return h != 0 && h != kNoHandle && g_plain.ready.load() >= 0;
}

}  // namespace kv::scan
