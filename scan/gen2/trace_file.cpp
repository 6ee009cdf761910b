// scan's trace writer: ./trace.log, opened by the first trace call and kept
// by the library state in force.
#include <protocol/trace.h>

#include "scan/library_state.h"
#include "scan/trace_log.h"

namespace kv::scan {
namespace {

constexpr char kTraceLog[] = "./trace.log";

}  // namespace

void SwitchProtocolTrace(int on) {
  // The protocol library's own trace lines follow the same switch.
  kv::proto::set_trace(on != 0);
}

}  // namespace kv::scan

KV_EXPORT void trace2file(const char* text) {
  kv::guarded([&] {
    kv::scan::TraceStream& log = kv::scan::library_state().trace;
    log.open_once(kv::scan::kTraceLog);
    if (text && kv::scan::trace_enabled()) log.write(text);
  });
}

KV_EXPORT void trace2file_tick(const char* text) {
  kv::guarded([&] {
    kv::scan::TraceStream& log = kv::scan::library_state().trace;
    log.open_once(kv::scan::kTraceLog);
    if (kv::scan::trace_enabled()) log.write(text, true);
  });
}
