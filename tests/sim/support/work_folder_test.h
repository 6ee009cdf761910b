// A test run in a fresh folder under the temporary directory, made the
// current folder in SetUp before the test's own setting up; TearDown makes
// the folder current before current again and removes the scratch folder
// with its contents.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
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
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;

 private:
  std::string prefix_;
  std::filesystem::path before_;
};

}  // namespace kv::test
