// Loopback: the device hands every byte straight back, unframed. The smallest
// user of the raw byte hook and the timers, and a way to time the raw line.
#include "control.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

struct Loopback {
  uint32_t idle_ms = 0;  // 0: until switched off
  uint64_t timer = 0;
};
Loopback g_loop;

void arm_idle_timer(Simulator& sim) {
  if (g_loop.timer) sim.cancel_timer(g_loop.timer);
  g_loop.timer = 0;
  if (!g_loop.idle_ms) return;
  g_loop.timer = sim.add_timer(g_loop.idle_ms, [](Simulator& s) {
    g_loop.timer = 0;
    s.clear_raw_hook();  // back to frames
  });
}

ControlResult cmd_loopback(Simulator& sim, const ControlRequest& r) {
  long long ms = 0;
  if (r.args.size() == 2 && r.args[1] == "off") {
    if (g_loop.timer) sim.cancel_timer(g_loop.timer);
    g_loop = {};
    sim.clear_raw_hook();
    return ControlResult::success();
  }
  if (r.args.size() < 2 || r.args[1] != "on" || r.args.size() > 3 ||
      (r.args.size() == 3 && !parse_number(r.args[2], 1, 3600000, ms)))
    return ControlResult::error("usage: loopback on [IDLE_MS] | loopback off");
  g_loop.idle_ms = static_cast<uint32_t>(ms);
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
