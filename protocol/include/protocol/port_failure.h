// Why a port failed, in the words a user is shown (kv::PortResult::describe):
// which port, why, what to do. For the library's own callers (the engine,
// the script tools); not exports. Each cause belongs to the caller's open or
// to its connection, never to the process.
#pragma once
#include <string>

#include "protocol/types.h"

namespace kv::proto {

// SearchCOMW and SearchCOMA, and when they fail, why in `why`: the port
// could not be used, or went away while the device was asked who it is.
// Empty when there is nothing to add (no such port, nothing answering).
HConnect search_com(const char16_t* port, std::string& why);
HConnect search_com(const char* port, std::string& why);

// Why the connection's port stopped working while it was open (the device
// went away or failed); empty while it works and for an invalid handle.
std::string connection_port_failure(HConnect h);

}  // namespace kv::proto
