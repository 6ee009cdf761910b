// A test run in a fresh folder under the temporary directory, made the
// current folder in SetUp before the test's own setting up, and a fresh data
// home (XDG_DATA_HOME) beside it, so nothing reaches the user's real data
// folder and the current folder holds only what is written there. TearDown
// makes the folder current before current again, puts XDG_DATA_HOME back and
// removes both folders with their contents.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "temp_folder.h"

namespace kv::test {

class WorkFolderTest : public ::testing::Test {
 protected:
  // `prefix` names the folder: <TMPDIR>/<prefix>XXXXXX.
  explicit WorkFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir_ = make_temp_folder(prefix_);
    ASSERT_FALSE(dir_.empty());
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    data_home_ = make_temp_folder(prefix_ + "data_");
    ASSERT_FALSE(data_home_.empty());
    if (const char* v = std::getenv("XDG_DATA_HOME")) data_home_before_ = v;
    ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    if (!data_home_.empty()) {
      if (data_home_before_)
        ::setenv("XDG_DATA_HOME", data_home_before_->c_str(), 1);
      else
        ::unsetenv("XDG_DATA_HOME");
      std::filesystem::remove_all(data_home_, ec);
    }
    std::filesystem::current_path(before_, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // A file of the user's data folder (made by whoever writes there first).
  std::string data_path(const std::string& name) const { return data_home_ + "/ZEVO/" + name; }

  std::string dir_;
  std::string data_home_;

 private:
  std::string prefix_;
  std::filesystem::path before_;
  std::optional<std::string> data_home_before_;
};

}  // namespace kv::test
