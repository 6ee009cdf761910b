// scan's trace log: ./trace.log, opened by the first trace call.
#include <cstdio>
#include <mutex>

#include <platform/clock.h>
#include <platform/no_follow.h>
#include <protocol/trace.h>

#include "scan/trace_log.h"

namespace kv::scan {
namespace {

std::mutex g_trace_lock;
FILE* g_trace_file = nullptr;

// Opens the log once; a log that cannot be created is tried again next time.
void open_locked() {
  if (!g_trace_file) g_trace_file = kv::no_follow::fopen_write("./trace.log", "wt+");
}

void write_locked(const char* text) {
  if (!g_trace_file || !text) return;
  std::fputs(text, g_trace_file);
  std::fflush(g_trace_file);
}

}  // namespace

void SwitchProtocolTrace(int on) {
  // The protocol library's own trace lines follow the same switch.
  kv::proto::set_trace(on != 0);
}

}  // namespace kv::scan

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
