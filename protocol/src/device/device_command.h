// Shared steps of the device commands: one command frame, an optional reply,
// the usual result mapping and an optional pause afterwards.
#pragma once
#include <cstdint>

#include "connection.h"

namespace kv::proto {

// Sends `cmd` (awaiting `rep` when given, else DTH_ACK when `want_ack`),
// sleeps `pause_ms` whatever the outcome, stores the result and returns it.
int32_t RunDeviceCommand(ConnectionSlot& s, const CommandDescriptor& cmd, CommandDescriptor* rep,
                         uint32_t timeout_ms, uint32_t pause_ms = 0);

// The n-th row (0 = first) of this build's command table named `name`, as a
// command carrying `len` bytes of `data`; invalid when there is no such row.
CommandDescriptor nth_command(std::string_view name, int n, const void* data = nullptr, size_t len = 0);

}  // namespace kv::proto
