// ./trace.log and the trace flag.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <platform/clock.h>
#include <protocol/trace.h>

#include "scan/plain_state.h"
#include "scan/trace_log.h"

namespace kv::scan {
namespace {

std::mutex g_trace_lock;
FILE* g_trace_file = nullptr;

// Opens the log once; a log that cannot be created is tried again next time.
void open_locked() {
  if (!g_trace_file) g_trace_file = std::fopen("./trace.log", "wt+");
}

void write_locked(const char* text) {
  if (!g_trace_file || !text) return;
  std::fputs(text, g_trace_file);
  std::fflush(g_trace_file);
}

}  // namespace

bool trace_enabled() { return g_plain.trace_on.load() != 0; }

void tracef(const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(g_trace_lock);
  open_locked();
  if (!trace_enabled()) return;
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    write_locked(small);
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  write_locked(big.c_str());
}

}  // namespace kv::scan

using kv::scan::g_plain;

KV_EXPORT int SetTraceinfile(int on) {
  g_plain.trace_on.store(on);
  // The protocol library's own trace lines follow the same switch.
  kv::proto::set_trace(on != 0);
  return on;
}

KV_EXPORT int IfTraceOn() { return g_plain.trace_on.load(); }

KV_EXPORT void trace2file(const char* text) {
  std::lock_guard<std::mutex> lock(kv::scan::g_trace_lock);
  kv::scan::open_locked();
  if (text && kv::scan::trace_enabled()) kv::scan::write_locked(text);
}

KV_EXPORT void trace2file_tick(const char* text) {
  std::lock_guard<std::mutex> lock(kv::scan::g_trace_lock);
  kv::scan::open_locked();
  if (!kv::scan::trace_enabled()) return;
  kv::scan::write_locked(text);
  char tick[48];
  std::snprintf(tick, sizeof tick, "tick : %d  \n\r", static_cast<int>(kv::clock::tick()));
  kv::scan::write_locked(tick);
}
