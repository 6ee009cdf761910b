/*
 * Renders fault state as text lines for "fault show". There is one line per switch in a fixed
 * order, then each queued injection tagged "unsolicited" or "plain", with " after" added to those
 * sent after the next answer.
 */
#include "faults.h"

#include "hex.h"

namespace kvsim {

std::string FaultSwitch::describe(const char* name) const {
  std::string s = std::string(name) + (on ? " on" : " off");
  if (!on) return s;
  s += " value " + std::to_string(value);
  if (pause) s += " pause " + std::to_string(pause);
  // A negative count prints as "times all", matching the control syntax.
  s += remaining < 0 ? std::string(" times all") : " times " + std::to_string(remaining);
  return s;
}

std::vector<std::string> Faults::describe() const {
  std::vector<std::string> lines = {silence.describe("silence"), delay.describe("delay"), nak.describe("nak"),
                                    split.describe("split"), badcheck.describe("badcheck")};
  for (const auto& p : before_next_reply)
    lines.push_back(std::string(p.is_frame ? "unsolicited " : "plain ") + to_hex(p.bytes));
  for (const auto& p : after_next_reply)
    lines.push_back(std::string(p.is_frame ? "unsolicited " : "plain ") + to_hex(p.bytes) + " after");
  return lines;
}

}  // namespace kvsim
