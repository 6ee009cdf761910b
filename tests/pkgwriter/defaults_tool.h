// What binwriter and imagewriter share: the command line
// `<tool> <stored map> <defaults file> <out folder>`, the map loaded into the
// engine, and the byte lists of the defaults files.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scan/config_tables.h"

namespace kv::test {

inline int tool_fail(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  return 1;
}

// Checks the arguments, loads the map and opens the defaults file; 0, or the
// exit status after saying what is wrong.
inline int open_defaults_tool(const char* tool, int argc, char** argv, std::ifstream& in) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <stored map> <defaults file> <out folder>\n", tool);
    return 2;
  }
  const std::u16string map = kv::text::from_utf8(argv[1]);
  if (InitDLLConfig(map.c_str()) != 0) return tool_fail(tool, std::string("cannot load ") + argv[1]);
  in.open(argv[2]);
  if (!in) return tool_fail(tool, std::string("cannot read ") + argv[2]);
  return 0;
}

// "1,44" -> {1, 44}; "0,3*255" -> {0, 255, 255, 255} (a count, '*', the byte).
inline std::vector<int> byte_list(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  for (std::string n; std::getline(in, n, ',');) {
    const size_t star = n.find('*');
    const int count = star == std::string::npos ? 1 : std::atoi(n.c_str());
    const int byte = std::atoi(n.c_str() + (star == std::string::npos ? 0 : star + 1));
    out.insert(out.end(), static_cast<size_t>(std::max(count, 0)), byte);
  }
  return out;
}

}  // namespace kv::test
