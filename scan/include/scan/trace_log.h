// The trace flag and trace lines. The core formats a line while tracing is on
// and hands it to the generation's writer (generation.h). scan's writer is
// ./trace.log in the process's current directory, opened (created or
// truncated) by the first trace call and kept open as long as the library
// state (library_state.h), the process's own for the life of the process;
// Scanvira's is the stream its search opens.
#pragma once
#include <platform/export.h>

namespace kv::scan {

bool trace_enabled();
// Formats and writes one trace text while tracing is on (the writer opens its
// log first, as trace2file does). The text is written as formatted, with no
// line end added.
void tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// scan's writer switches the protocol library's own trace lines with the flag.
void SwitchProtocolTrace(int on);

}  // namespace kv::scan

// Sets the trace flag (also the generation's own trace switch); returns it.
KV_EXPORT int SetTraceinfile(int on);
KV_EXPORT int IfTraceOn();
// Each generation's writer. scan: opens the log if needed; writes and
// flushes `text` while tracing is on.
KV_EXPORT void trace2file(const char* text);
// As trace2file, then "tick : %d  \n\r" with the tick count in ms.
KV_EXPORT void trace2file_tick(const char* text);
