// Commands the device simply accepts: every set or action command (command
// byte 0x80..0xBF) that no more specific handler takes is answered DTH_ACK.
#include "handler.h"

namespace kvsim {
namespace {

bool on_set_or_action(Request& r) {
  r.ack();
  return true;
}

const RegisterHandler reg({"generic-ack", 0x80, 0xC0, -1, -1, true, on_set_or_action});

}  // namespace
}  // namespace kvsim
