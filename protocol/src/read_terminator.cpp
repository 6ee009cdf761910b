// The scanner's decode terminator, read from its output settings: the
// output-group read with field mask 0x10, which asks for item 01 00 alone.
// (Kept apart so the output-settings calls can use the same read.)
#include <cstring>

#include "decode_state.h"

namespace kv::proto {

int32_t ReadTerminator(ConnectionSlot& s, uint8_t* out) {
  if (!out) return KV_ERR_ARGUMENT;
  const uint8_t request[4] = {0x01, 0x00, 0x00, 0x00};
  uint8_t area[171] = {};
  CommandDescriptor cmd = command("OUTPUT_GET", request, sizeof request);
  CommandDescriptor rep = reply("OUTPUT_REPLY", area, sizeof area);
  TransactResult r = SendCommandAndWait(s, cmd, &rep, 4000);
  if (r == TransactResult::Reply) {
    // The reply's first item is 01 00: a 4-byte head, then the two bytes.
    out[0] = area[4];
    out[1] = area[5];
  }
  return to_result_code(r);
}

}  // namespace kv::proto
