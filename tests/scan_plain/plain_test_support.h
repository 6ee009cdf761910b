// Shared helpers of the plain-layer tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "work_folder_test.h"

namespace plain_test {

// Runs each test in a fresh temporary directory (./trace.log, INI files).
class TempDirTest : public kv::test::WorkFolderTest {
 protected:
  TempDirTest() : WorkFolderTest("kv_plain_") {}
};

inline std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace plain_test
