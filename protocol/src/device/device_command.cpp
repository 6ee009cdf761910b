// Shared steps of the device commands.
#include "device_command.h"

#include "platform/clock.h"

namespace kv::proto {

int32_t RunDeviceCommand(ConnectionSlot& s, const CommandDescriptor& cmd, CommandDescriptor* rep,
                         uint32_t timeout_ms, uint32_t pause_ms) {
  const TransactResult r = SendCommandAndWait(s, cmd, rep, timeout_ms);
  if (pause_ms) kv::clock::sleep(pause_ms);
  return s.store(to_result_code(r));
}

CommandDescriptor nth_command(std::string_view name, int n, const void* data, size_t len) {
  const CommandRow* table = active_command_table();
  for (size_t i = 0; i < kCommandTableRows; ++i) {
    if (name != table[i].name) continue;
    // n drops only on rows whose name matches, so n = 1 passes over the first matching row and
    // returns the second, while n = 0 or any negative n returns the first match.
    if (n-- > 0) continue;
    CommandDescriptor d = command(table[i].head, data, len);
    // The descriptor carries the table row's own name string.
    d.name = table[i].name;
    return d;
  }
  return CommandDescriptor{};  // invalid: the transaction fails with 5
}

}  // namespace kv::proto
