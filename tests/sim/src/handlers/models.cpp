// "model N|NAME": the device pretends to be a model of the scanner family by
// answering Get ID with that model name ("KESTRAVON " and the name). The
// list is the simulator's own copy of the model names, by index.
#include <string>

#include "control.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

constexpr const char* kModels[] = {
    "",       "F294",   "F284",   "F214",   "F884",   "F814",   "F811",   "F384",   "F380",   "F384N",
    "F381N",  "F314",   "F311",   "L814",   "L811",   "L314",   "L311",   "F814BT", "F811BT", "F314BT",
    "F311BT", "L814BT", "L811BT", "L314BT", "L314BT", "SE914",  "SE911",  "SE964",  "SE961",  "FM214",
    "F314WD", "F311WD", "F364WD", "F361WD", "L314WD", "L311WD", "ORV784PDFWL", "ORV784WL",
};
constexpr long long kModelCount = sizeof kModels / sizeof kModels[0];

ControlResult cmd_model(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() != 2) return ControlResult::error("usage: model N|NAME");
  std::string name;
  long long n = 0;
  if (parse_number(r.args[1], 1, kModelCount - 1, n)) {
    name = kModels[n];
  } else {
    for (long long i = 1; i < kModelCount; ++i)
      if (r.args[1] == kModels[i]) name = kModels[i];
  }
  if (name.empty()) return ControlResult::error("unknown model '" + r.args[1] + "'");
  const std::string text = "KESTRAVON " + name;
  sim.state().identity[ItemId{0x00, 0x01}] = Bytes(text.begin(), text.end());
  return ControlResult::success(text);
}

const RegisterControl reg_model({"model", "model N|NAME",
                                 "answers Get ID as model N of the model list (1..37) or by name, e.g. 'model 13' "
                                 "or 'model L814'; takes effect at the next identification",
                                 cmd_model});

}  // namespace
}  // namespace kvsim
