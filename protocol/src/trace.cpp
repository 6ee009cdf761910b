// Trace lines of the scan build, printed to standard output only while the
// trace switch is on: they show every received byte, PINs and keys included.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "connection.h"
#include "protocol/trace.h"

namespace kv::proto {

namespace {
std::atomic<bool> g_trace{false};
}

void set_trace(bool on) { g_trace = on; }

bool trace_on() {
#if KV_SCAN_BUILD
  return g_trace.load();
#else
  return false;
#endif
}

void trace(const char* fmt, ...) {
  if (!trace_on()) return;
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

}  // namespace kv::proto
