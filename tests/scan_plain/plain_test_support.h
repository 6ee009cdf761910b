// Shared helpers of the plain-layer tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "temp_folder.h"

namespace plain_test {

// Runs each test in a fresh temporary directory (./trace.log, INI files).
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kv::test::make_temp_folder("kv_plain_");
    ASSERT_FALSE(dir_.empty());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::filesystem::path old_cwd_;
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
