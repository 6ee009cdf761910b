// Control channel commands: one text line in, one answer out. The answer is
// any number of data lines followed by a line starting with "ok" or "error".
// Every file may register commands; `scanner-sim --help` lists them all.
#pragma once
#include <string>
#include <vector>

namespace kvsim {

class Simulator;

struct ControlRequest {
  std::string line;               // the whole line, trimmed
  std::vector<std::string> args;  // split on blanks; args[0] is the command name
  // The raw text of the line from argument `i` on (keeps inner blanks); "" when absent.
  std::string rest(size_t i) const;
};

struct ControlResult {
  bool ok = true;
  std::string text;                     // after "ok " / "error "
  std::vector<std::string> data_lines;  // sent before the final line
  static ControlResult success(std::string t = {}) { return {true, std::move(t), {}}; }
  static ControlResult error(std::string t) { return {false, std::move(t), {}}; }
};

using ControlFn = ControlResult (*)(Simulator&, const ControlRequest&);

struct ControlEntry {
  const char* name;
  const char* usage;  // e.g. "fault delay MS [times N]"
  const char* help;
  ControlFn fn;
};

struct RegisterControl {
  explicit RegisterControl(const ControlEntry& entry);
};

const ControlEntry* find_control(const std::string& name);
const std::vector<ControlEntry>& all_controls();
ControlRequest parse_control_line(const std::string& line);

}  // namespace kvsim
