// scan's trace log: ./trace.log in the process's current directory, opened
// (created or truncated) by the first trace call and kept open for the life of
// the process. Lines are written only while tracing is on.
#pragma once
#include <platform/export.h>

namespace kv::scan {

bool trace_enabled();
// Formats and writes one trace text while tracing is on (opens the log first,
// like trace2file). The text is written as formatted, with no line end added.
void tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv::scan

// Sets the trace flag (also the protocol library's trace lines); returns it.
KV_EXPORT int SetTraceinfile(int on);
KV_EXPORT int IfTraceOn();
// Opens the log if needed; writes and flushes `text` while tracing is on.
KV_EXPORT void trace2file(const char* text);
// As trace2file, then "tick : %d  \n\r" with the tick count in ms.
KV_EXPORT void trace2file_tick(const char* text);
