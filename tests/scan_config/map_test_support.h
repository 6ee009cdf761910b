// Fixture for configuration-map tests: a fresh engine state, a private
// temporary working directory where the maps live, and a data home of its
// own (config.ini lives in its data folder).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "../sim/support/work_folder_test.h"

namespace kv::test {

class MapTest : public WorkFolderTest {
 protected:
  MapTest() : WorkFolderTest("kv_map_test_") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
    kv::scan::ResetEngineState();
  }
  void TearDown() override {
    WorkFolderTest::TearDown();
    kv::scan::ResetEngineState();
  }

  std::string write(const std::string& name, const std::string& text) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Writes a plain map and loads it through the export.
  int32_t load_plain(const std::string& text, const std::string& name = "param.map") {
    std::u16string p = kv::text::from_utf8(write(name, text));
    return InitDLLConfig(p.c_str());
  }

  static std::string narrow(const char16_t* s) { return kv::text::to_utf8(s); }
};

// The smallest map that passes the vendor check.
inline const char* kCustomOk =
    "// [CUSTOM]\n"
    "ZEVO,KESTRAVON A334\n"
    "Title\n"
    "Line one\n"
    "Line two\n";

}  // namespace kv::test
