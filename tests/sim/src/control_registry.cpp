/*
 * Keeps the table of control commands and turns a received line into a ControlRequest. The table
 * is a function-local static, so it exists whenever a RegisterControl constructor in any file
 * first uses it. Parsing trims spaces, tabs, CR and LF from both ends and splits the line on them.
 */
#include <algorithm>
#include <cstring>

#include "control.h"

namespace kvsim {

namespace {
std::vector<ControlEntry>& registry() {
  static std::vector<ControlEntry> controls;
  return controls;
}
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

RegisterControl::RegisterControl(const ControlEntry& entry) {
  auto& r = registry();
  r.push_back(entry);
  // Sorting after each insert keeps the list alphabetical. The stable sort keeps duplicate names
  // in registration order, and find_control returns the first of them.
  std::stable_sort(r.begin(), r.end(), [](const ControlEntry& a, const ControlEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
}

const std::vector<ControlEntry>& all_controls() { return registry(); }

const ControlEntry* find_control(const std::string& name) {
  for (const auto& s : registry())
    if (name == s.name) return &s;
  return nullptr;
}

ControlRequest parse_control_line(const std::string& line) {
  ControlRequest req;
  size_t b = 0, e = line.size();
  while (b < e && blank(line[b])) ++b;
  while (e > b && blank(line[e - 1])) --e;
  req.line = line.substr(b, e - b);
  size_t i = 0;
  while (i < req.line.size()) {
    while (i < req.line.size() && blank(req.line[i])) ++i;
    size_t j = i;
    while (j < req.line.size() && !blank(req.line[j])) ++j;
    if (j > i) req.args.push_back(req.line.substr(i, j - i));
    i = j;
  }
  return req;
}

std::string ControlRequest::rest(size_t idx) const {
  size_t i = 0, n = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    // For the line "frame  01 02", rest(1) returns "01 02" with inner blanks kept. An index past
    // the last token gives "".
    if (n == idx) return line.substr(i);
    while (i < line.size() && !blank(line[i])) ++i;
    ++n;
  }
  return {};
}

}  // namespace kvsim
