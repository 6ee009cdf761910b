/*
 * Holds one atomic trace hook, and tracing counts as on exactly while it is non-null. Each call
 * loads the hook once, so a switch to null in between cannot leave it calling null.
 */
#include "scanvira/trace_hook.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kv::scanvira {

namespace {
std::atomic<TraceHook> g_hook{nullptr};
}  // namespace

void set_trace_hook(TraceHook hook) { g_hook = hook; }

bool trace_on() { return g_hook.load() != nullptr; }

void trace_text(const char* text) {
  TraceHook hook = g_hook.load();
  if (hook && text) hook(text);
}

void tracef(const char* fmt, ...) {
  TraceHook hook = g_hook.load();
  if (!hook || !fmt) return;
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  // Output longer than 1023 characters is truncated, and the truncated line is still passed to the
  // hook.
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n >= 0) hook(line);
}

}  // namespace kv::scanvira
