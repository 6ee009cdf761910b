// Loopback: the device hands every byte straight back, unframed. The smallest
// user of the raw byte hook and the timers, and a way to time the raw line.
#include "control.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

void arm_idle_timer(Simulator& sim) {
  DeviceState& st = sim.state();
  if (st.loopback_timer) sim.cancel_timer(st.loopback_timer);
  st.loopback_timer = 0;
  if (!st.loopback_idle_ms) return;
  st.loopback_timer = sim.add_timer(st.loopback_idle_ms, [](Simulator& s) {
    s.state().loopback_timer = 0;
    s.state().loopback_idle_ms = 0;
    s.clear_raw_hook();  // back to frames
  });
}

ControlResult cmd_loopback(Simulator& sim, const ControlRequest& r) {
  long long ms = 0;
  if (r.args.size() == 2 && r.args[1] == "off") {
    if (sim.state().loopback_timer) sim.cancel_timer(sim.state().loopback_timer);
    sim.state().loopback_timer = 0;
    sim.state().loopback_idle_ms = 0;
    sim.clear_raw_hook();
    return ControlResult::success();
  }
  if (r.args.size() < 2 || r.args[1] != "on" || r.args.size() > 3 ||
      (r.args.size() == 3 && !parse_number(r.args[2], 1, 3600000, ms)))
    return ControlResult::error("usage: loopback on [IDLE_MS] | loopback off");
  sim.state().loopback_idle_ms = static_cast<uint32_t>(ms);
  sim.set_raw_hook([](Simulator& s, const uint8_t* bytes, size_t len) {
    s.send_bytes(std::vector<uint8_t>(bytes, bytes + len));
    arm_idle_timer(s);
  });
  arm_idle_timer(sim);
  return ControlResult::success();
}

const RegisterControl reg({"loopback", "loopback on [IDLE_MS] | loopback off",
                           "hands every byte from the host straight back, unframed; with IDLE_MS, frames are "
                           "read again after IDLE_MS virtual ms without a byte",
                           cmd_loopback});

}  // namespace
}  // namespace kvsim
