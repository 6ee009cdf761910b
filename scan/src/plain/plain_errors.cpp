// The error pair that callers poll.
#include "scan/plain_errors.h"
#include "scan/plain_state.h"

namespace kv::scan {

void set_plain_error(int32_t code) { g_plain.plain_error.store(code); }
void set_worker_result(int32_t code) { g_plain.worker_result.store(code); }

}  // namespace kv::scan

using kv::scan::g_plain;

// The plain error takes precedence, and the worker result is reported only while the plain error
// is 0. For example, plain 0 and worker 5 give 5, and plain 3 and worker 5 give 3.
KV_EXPORT int GetError() {
  int32_t e = g_plain.plain_error.load();
  return e != 0 ? e : g_plain.worker_result.load();
}

// Both codes are cleared, so GetError returns 0 until one of them is set again.
KV_EXPORT void ClearError() {
  g_plain.plain_error.store(0);
  g_plain.worker_result.store(0);
}
