// The remote terminal: paging (80 90 01), messages, indications, lock,
// unlock and clear (80 90 02), remote programming (80 90 06), each answered
// DTH_ACK; and the host's replies to device data (HOST_ACK 91 10 00,
// HOST_NAK 90 10 00 and their forms with text, 91 10 01 / 90 10 01), which
// are recorded and never answered.
#include <string>
#include <vector>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// One line per command received, "NAME HEX-DATA", oldest first.
std::vector<std::string>& received() {
  static std::vector<std::string> lines;
  return lines;
}

void note(const char* name, const Request& r) {
  received().push_back(std::string(name) + (r.frame.data.empty() ? "" : " " + to_hex(r.frame.data)));
}

bool on_paging(Request& r) {
  note("paging", r);
  r.ack();
  return true;
}

// The message forms are 512 bytes, indications 64.
bool on_message(Request& r) {
  const size_t n = r.frame.data.size();
  if (n != 512 && n != 64) {
    r.refuse();
    return true;
  }
  note("message", r);
  r.ack();
  return true;
}

// One byte (01 enter, 00 leave) or a 512-byte message.
bool on_programming(Request& r) {
  const size_t n = r.frame.data.size();
  if (n != 1 && n != 512) {
    r.refuse();
    return true;
  }
  note("programming", r);
  r.ack();
  return true;
}

bool on_host_ack(Request& r) {
  note("host-ack", r);
  return true;
}
bool on_host_nak(Request& r) {
  note("host-nak", r);
  return true;
}
bool on_host_ack_ex(Request& r) {
  note("host-ack-ex", r);
  return true;
}
bool on_host_nak_ex(Request& r) {
  note("host-nak-ex", r);
  return true;
}

ControlResult cmd_terminal_show(Simulator&, const ControlRequest&) {
  ControlResult res;
  res.data_lines = received();
  res.text = std::to_string(received().size());
  return res;
}

ControlResult cmd_terminal_clear(Simulator&, const ControlRequest&) {
  received().clear();
  return ControlResult::success();
}

const RegisterHandler reg_paging({"wc-paging", 0x80, 0xFF, 0x90, 0x01, true, on_paging});
const RegisterHandler reg_message({"wc-sendmsg", 0x80, 0xFF, 0x90, 0x02, true, on_message});
const RegisterHandler reg_rp({"enter-exit-rp", 0x80, 0xFF, 0x90, 0x06, true, on_programming});
const RegisterHandler reg_hack({"host-reply-ack", 0x91, 0xFF, 0x10, 0x00, false, on_host_ack});
const RegisterHandler reg_hnak({"host-reply-nak", 0x90, 0xFF, 0x10, 0x00, false, on_host_nak});
const RegisterHandler reg_hack_ex({"host-reply-ack-ex", 0x91, 0xFF, 0x10, 0x01, false, on_host_ack_ex});
const RegisterHandler reg_hnak_ex({"host-reply-nak-ex", 0x90, 0xFF, 0x10, 0x01, false, on_host_nak_ex});

const RegisterControl reg_show({"terminal-show", "terminal-show",
                                "lists the remote-terminal commands and host replies received: NAME HEX-DATA "
                                "(paging, message, programming, host-ack, host-nak, host-ack-ex, host-nak-ex)",
                                cmd_terminal_show});
const RegisterControl reg_clear({"terminal-clear", "terminal-clear", "forgets the commands terminal-show lists",
                                 cmd_terminal_clear});

}  // namespace
}  // namespace kvsim
