// Host-link mode: HOSTLINK_CMD 80 05 00 enters it, 80 05 01 without data
// leaves it (with data it is the download flag, kept in DeviceState), 80 05 02
// checks it: DTH_ACK while in host link, a NAK otherwise. The device starts in
// host link. With host-link-rescan on it enters host link again as soon as it
// leaves it, as when the user scans the Host Link code each time (the demo's
// scanner). Control commands: "host-link on|off|show", "host-link-rescan on|off".
#include "control.h"
#include "handler.h"
#include "simulator.h"

namespace kvsim {
namespace {

bool on_enter(Request& r) {
  r.state.host_link = true;
  r.ack();
  return true;
}

bool on_exit_or_flag(Request& r) {
  if (r.frame.data.empty()) {
    ++r.state.host_link_exits;
    r.state.host_link = r.state.host_link_rescan;
  } else {
    r.state.download_flag = r.frame.data;
  }
  r.ack();
  return true;
}

bool on_check(Request& r) {
  if (r.state.host_link)
    r.ack();
  else
    r.refuse();
  return true;
}

ControlResult cmd_host_link(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() == 2 && r.args[1] == "show") return ControlResult::success(sim.state().host_link ? "on" : "off");
  if (r.args.size() != 2 || (r.args[1] != "on" && r.args[1] != "off"))
    return ControlResult::error("usage: host-link on|off|show");
  sim.state().host_link = r.args[1] == "on";
  return ControlResult::success();
}

ControlResult cmd_rescan(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() != 2 || (r.args[1] != "on" && r.args[1] != "off"))
    return ControlResult::error("usage: host-link-rescan on|off");
  sim.state().host_link_rescan = r.args[1] == "on";
  return ControlResult::success();
}

const RegisterHandler reg_enter({"host-link-enter", 0x80, 0xFF, 0x05, 0x00, true, on_enter});
const RegisterHandler reg_exit({"host-link-exit", 0x80, 0xFF, 0x05, 0x01, true, on_exit_or_flag});
const RegisterHandler reg_check({"host-link-check", 0x80, 0xFF, 0x05, 0x02, true, on_check});
const RegisterControl reg_cmd({"host-link", "host-link on|off|show",
                               "whether the device is in host-link mode (the check command is refused when off)",
                               cmd_host_link});
const RegisterControl reg_rescan({"host-link-rescan", "host-link-rescan on|off",
                                  "on: the device enters host link again as soon as it leaves it (the user "
                                  "scans the Host Link code again); device-show counts the exits",
                                  cmd_rescan});

}  // namespace
}  // namespace kvsim
