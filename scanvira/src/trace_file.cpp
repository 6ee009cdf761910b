// The trace stream and trace2file: the library's trace hook while tracing is on.
#include "scanvira/trace_file.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/no_follow.h"
#include "platform/text.h"
#include "scan/plain_state.h"
#include "scan/trace_log.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

namespace {

std::mutex g_lock;
FILE* g_stream = nullptr;

bool tracing() { return kv::scan::g_plain.trace_on.load() != 0; }

}  // namespace

std::string TraceStreamName(const std::u16string& port_text) {
  // The port text is the caller's: only letters and digits reach the name.
  std::string name = text::to_utf8(port_text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return "./_" + name + "_.dbg";
}

void OpenTraceStream(const std::u16string& port_text) {
  const std::string name = TraceStreamName(port_text);
  std::lock_guard lk(g_lock);
  if (g_stream) std::fclose(g_stream);
  g_stream = kv::no_follow::fopen_write(name.c_str(), "wt+");
}

void SwitchTraceHook(int on) { set_trace_hook(on ? trace2file : nullptr); }

}  // namespace kv::scanvira

KV_EXPORT void trace2file(const char* text) {
  std::lock_guard lk(kv::scanvira::g_lock);
  if (!text || !kv::scanvira::g_stream || !kv::scanvira::tracing()) return;
  std::fputs(text, kv::scanvira::g_stream);
  std::fflush(kv::scanvira::g_stream);
}

KV_EXPORT void trace2file_tick(const char* text) {
  std::lock_guard lk(kv::scanvira::g_lock);
  if (!kv::scanvira::g_stream || !kv::scanvira::tracing()) return;
  if (text) std::fputs(text, kv::scanvira::g_stream);
  std::fprintf(kv::scanvira::g_stream, "tick : %d  \n\r", static_cast<int>(kv::clock::tick()));
  std::fflush(kv::scanvira::g_stream);
}
