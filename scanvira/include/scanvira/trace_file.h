// Scanvira's trace stream "./_<port>_.dbg": opened by the search while
// tracing is on; trace2file writes to it while it is open and tracing is on.
#pragma once
#include <string>

namespace kv::scanvira {

// (Re)opens the stream for the port text (mode "wt+"); characters other
// than letters and digits become '_' in the name.
void OpenTraceStream(const std::u16string& port_text);
// The file name OpenTraceStream uses.
std::string TraceStreamName(const std::u16string& port_text);
// Attaches trace2file as the library's trace hook (on) or detaches it.
void SwitchTraceHook(int on);

}  // namespace kv::scanvira
