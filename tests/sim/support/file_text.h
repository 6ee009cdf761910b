// A whole file as text, and a file written from text. Header only.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::test {

// "" when the file cannot be read.
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace kv::test
