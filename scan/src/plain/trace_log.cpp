// The trace flag and the formatting of trace lines; each generation's trace
// writer takes the text.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "scan/generation.h"
#include "scan/plain_state.h"
#include "scan/trace_log.h"

namespace kv::scan {

bool trace_enabled() { return g_plain.trace_on.load() != 0; }

void tracef(const char* fmt, ...) {
  if (!trace_enabled()) {
    // Nothing is formatted, but the writer may open its log as on any call.
    generation().trace_text(nullptr);
    return;
  }
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    generation().trace_text(small);
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  generation().trace_text(big.c_str());
}

}  // namespace kv::scan

using kv::scan::g_plain;

KV_EXPORT int SetTraceinfile(int on) {
  g_plain.trace_on.store(on);
  kv::scan::generation().trace_switched(on);
  return on;
}

KV_EXPORT int IfTraceOn() { return g_plain.trace_on.load(); }
