// The trace flag, the formatting of trace lines and the trace log each
// generation's writer writes them to.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <platform/clock.h>
#include <platform/no_follow.h>

#include "scan/generation.h"
#include "scan/library_state.h"
#include "scan/plain_state.h"
#include "scan/trace_log.h"

namespace kv::scan {

TraceStream::~TraceStream() {
  if (file_) std::fclose(file_);
}

// An open log is closed and replaced, while open_once keeps one that is already open. The "wt+"
// mode starts the file empty.
void TraceStream::open(const char* path) {
  std::lock_guard<std::mutex> lock(lock_);
  if (file_) std::fclose(file_);
  file_ = kv::no_follow::fopen_write(path, "wt+");
}

void TraceStream::open_once(const char* path) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!file_) file_ = kv::no_follow::fopen_write(path, "wt+");
}

// Nothing is written while no file is open. Each write is flushed, so the log holds every line
// written before the process ends.
void TraceStream::write(const char* text, bool tick) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!file_) return;
  if (text) std::fputs(text, file_);
  if (tick) std::fprintf(file_, "tick : %d  \n\r", static_cast<int>(kv::clock::tick()));
  std::fflush(file_);
}

// Any non-zero stored value counts as on.
bool trace_enabled() { return g_plain.trace_on.load() != 0; }

void tracef(const char* fmt, ...) {
  if (!trace_enabled()) {
    // Nothing is formatted, but the writer may open its log as on any call.
    generation().trace_text(nullptr);
    return;
  }
  // vsnprintf returns the full length it needs, so when that is 512 or more, a second pass formats
  // into a heap string of n + 1 characters. For example, a 700-character line takes the second
  // pass. The va_list is started again because the first pass used it up.
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  // A formatting error writes nothing, not even the log opening that the disabled path triggers.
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

// The value is stored as given, not reduced to 0 or 1, and it is also the return value.
KV_EXPORT int SetTraceinfile(int on) {
  return kv::guarded(0, [&] {
    g_plain.trace_on.store(on);
    kv::scan::generation().trace_switched(on);
    return on;
  });
}

KV_EXPORT int IfTraceOn() { return g_plain.trace_on.load(); }
