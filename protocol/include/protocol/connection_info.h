// What identification learned about a connection, for the library's own
// programs (C++ only; not part of the exported API).
#pragma once
#include <string>

#include "protocol/types.h"

namespace kv::proto {

// Model index 1..37 of the identified device, 0 when no known name matched,
// -1 for an invalid handle.
int connection_model(HConnect h);
// The identity text of the Get ID reply ("" when the device did not send one).
std::string connection_identity(HConnect h);

}  // namespace kv::proto
