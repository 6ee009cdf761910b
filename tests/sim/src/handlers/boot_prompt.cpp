// A scanner waiting in its boot loader: it answers no frames; every CR byte
// it receives is answered with the prompt "\r\nBoot>". Control command:
// "boot-prompt on|off".
#include <string>

#include "control.h"
#include "handler.h"
#include "handlers/first_gen.h"
#include "simulator.h"

namespace kvsim {
namespace {

void on_raw_bytes(Simulator& sim, const uint8_t* bytes, size_t n) {
  static const std::vector<uint8_t> kPrompt = {'\r', '\n', 'B', 'o', 'o', 't', '>'};
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == '\r') sim.send_bytes(kPrompt);
}

ControlResult cmd_boot_prompt(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() != 2 || (r.args[1] != "on" && r.args[1] != "off"))
    return ControlResult::error("usage: boot-prompt on|off");
  // A first-generation device keeps its own line handling (its rate, its mode).
  if (first_gen_on()) {
    first_gen_boot_prompt(r.args[1] == "on");
    return ControlResult::success();
  }
  if (r.args[1] == "on")
    sim.set_raw_hook(on_raw_bytes);
  else
    sim.clear_raw_hook();
  return ControlResult::success();
}

const RegisterControl reg_boot({"boot-prompt", "boot-prompt on|off",
                                "on: the device sits in its boot loader, ignores frames and answers every CR "
                                "with \"\\r\\nBoot>\"",
                                cmd_boot_prompt});

}  // namespace
}  // namespace kvsim
