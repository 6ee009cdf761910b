// Control commands on the internal-block side of the device: the log of
// written pages (so tests can compare the bytes that arrived) and a cut of
// the page data in read replies (a device answering short).
#include <string>

#include "control.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// One line per written page: "AREA PAGE HEX".
ControlResult cmd_block_writes(Simulator& sim, const ControlRequest& r) {
  auto& writes = sim.state().page_writes;
  if (r.args.size() == 2 && r.args[1] == "clear") {
    writes.clear();
    return ControlResult::success();
  }
  if (r.args.size() != 1) return ControlResult::error("usage: block-writes [clear]");
  ControlResult res;
  for (const auto& w : writes)
    res.data_lines.push_back(std::to_string(w.area) + " " + std::to_string(w.page) + " " + to_hex(w.data));
  res.text = std::to_string(writes.size());
  return res;
}

ControlResult cmd_misc_cut(Simulator& sim, const ControlRequest& r) {
  long long n = 0;
  if (r.args.size() == 2 && r.args[1] == "off") {
    sim.state().misc_reply_cut = -1;
    return ControlResult::success();
  }
  if (r.args.size() != 2 || !parse_number(r.args[1], 0, 1024, n))
    return ControlResult::error("usage: misc-cut BYTES|off");
  sim.state().misc_reply_cut = static_cast<int>(n);
  return ControlResult::success();
}

const RegisterControl reg_writes({"block-writes", "block-writes [clear]",
                                  "lists every internal-block page written, in order, as 'AREA PAGE HEX' "
                                  "(the final line counts them), or forgets them",
                                  cmd_block_writes});
const RegisterControl reg_cut({"misc-cut", "misc-cut BYTES|off",
                               "internal-block read replies carry only the first BYTES of their page", cmd_misc_cut});

}  // namespace
}  // namespace kvsim
