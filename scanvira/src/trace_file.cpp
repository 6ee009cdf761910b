// The trace stream and trace2file: the library's trace hook while tracing is
// on. The stream is the library state's trace log.
#include "scanvira/trace_file.h"

#include <cctype>

#include "platform/export.h"
#include "platform/text.h"
#include "scan/library_state.h"
#include "scan/trace_log.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

std::string TraceStreamName(const std::u16string& port_text) {
  // The port text is the caller's: only letters and digits reach the name.
  std::string name = text::to_utf8(port_text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return "./_" + name + "_.dbg";
}

void OpenTraceStream(const std::u16string& port_text) {
  kv::scan::library_state().trace.open(TraceStreamName(port_text).c_str());
}

void SwitchTraceHook(int on) { set_trace_hook(on ? trace2file : nullptr); }

}  // namespace kv::scanvira

KV_EXPORT void trace2file(const char* text) {
  kv::guarded([&] {
    if (text && kv::scan::trace_enabled()) kv::scan::library_state().trace.write(text);
  });
}

KV_EXPORT void trace2file_tick(const char* text) {
  kv::guarded([&] {
    if (kv::scan::trace_enabled()) kv::scan::library_state().trace.write(text, true);
  });
}
