// Trace lines of the scan build, printed to standard output only while the
// trace switch is on: they show every received byte, PINs and keys included.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "connection.h"
#include "platform/clock.h"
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

int TraceTick() {
  static std::atomic<uint32_t> last{0};
  static std::atomic<bool> first{true};
  const uint32_t now = kv::clock::tick();
  const uint32_t prev = last.exchange(now);
  const bool was_first = first.exchange(false);
  std::printf("--%d\n", static_cast<int>(was_first ? now : now - prev));
  std::fflush(stdout);
  return 0;
}

}  // namespace kv::proto
