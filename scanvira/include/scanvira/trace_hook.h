// Where the library's trace lines and debug prints go: one hook, attached by
// the library's trace file. Without a hook nothing is written, and tracing
// counts as off.
#pragma once

namespace kv::scanvira {

using TraceHook = void (*)(const char* text);

// Attaches `hook` (null detaches). Safe from any thread.
void set_trace_hook(TraceHook hook);
bool trace_on();
// Hands `text` to the hook as it is (no line end added).
void trace_text(const char* text);
// Formats and hands the text to the hook; formats nothing while tracing is off.
void tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv::scanvira
