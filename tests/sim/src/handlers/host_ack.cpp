// The host's acknowledgements (HTD_ACK 91, HTD_NAK 90, with any sub bytes)
// of frames the device sent asking for one. Counted, never answered.
#include "handler.h"

namespace kvsim {
namespace {

bool on_host_ack(Request& r) {
  ++r.state.host_acks;
  return true;
}

bool on_host_nak(Request& r) {
  ++r.state.host_naks;
  return true;
}

const RegisterHandler reg_ack({"host-ack", kHtdAck, 0xFF, -1, -1, false, on_host_ack});
const RegisterHandler reg_nak({"host-nak", kHtdNak, 0xFF, -1, -1, false, on_host_nak});

}  // namespace
}  // namespace kvsim
