// Why the last open of a port by SearchCOMW or SearchCOMA failed, in the words
// a user is shown (kv::PortResult::describe): which port, why, what to do.
// Empty once an open succeeds. For the library's own callers (the engine,
// the script tools); not an export.
#pragma once
#include <string>

namespace kv::proto {

std::string last_port_failure();

}  // namespace kv::proto
