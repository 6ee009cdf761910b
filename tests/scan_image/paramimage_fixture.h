// Fixture of the parameter-image tests: our shipped configuration map with
// its model sections replaced by test models, loaded in a temporary folder
// that is the current directory while a test runs.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <platform/text.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/plain_state.h"
#include "../sim/support/work_folder_test.h"

namespace paramimage_test {

// Test models. Family "Kestravon"; the host lists pick the converter tables:
//   "Kestravon A334" 1.00.05  HOST_AD      code A3.05
//   "Kestravon A334" 1.00.06  HOST_AD      no code
//   "Kestravon KESTRAVON A334" 3.00  HOST_ST
//   "Kestravon A314" 4.00     HOST_AD_OLD  older offsets (no code pages)
//   "Kestravon A500" 5.00     HOST_RS      (ordinary tables)
//   "Kestravon A334" 6.00     default-image name holding ".." and "/"
inline const char* const kModelSections =
    "// ---- [Version]\n"
    "V_10005,1.00.05,ZEVO_2D_PITEST.bin,TREE-2D,OFFSET_2D,HOST_AD,A3.05\n"
    "V_10006,1.00.06,ZEVO_2D_PITEST.bin,TREE-2D,OFFSET_2D,HOST_AD\n"
    "V_300,3.00,ZEVO_2D_PITEST_BT.pkg,TREE-2D-BT,OFFSET_2D,HOST_ST\n"
    "V_400,4.00,ZEVO_2D_PITEST_OLD.bin,TREE-2D,OFFSET_2D_OLD,HOST_AD_OLD\n"
    "V_500,5.00,ZEVO_2D_PITEST_RS.bin,TREE-2D,OFFSET_2D,HOST_RS\n"
    "V_600,6.00,ZEVO_2D/../../escape.bin,TREE-2D,OFFSET_2D,HOST_AD\n"
    "// ---- [Moduel]\n"
    "A334,none,V_10005,V_10006,V_600,end\n"
    "KESTRAVON A334,none,V_300,end\n"
    "A314,none,V_400,end\n"
    "A500,none,V_500,end\n"
    "// ---- [CUSTOM]\n"
    "Kestravon,A334,KESTRAVON A334,A314,A500,ZEVO\n"
    "Kestravon Test\n"
    "Kestravon 2D Scanners\n"
    "Configuration Utility\n"
    "// ---- [FullList]\n"
    "Kestravon,A334,KESTRAVON A334,A314,A500,end\n";

inline std::string read_text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<uint8_t> read_bytes(const std::string& p) {
  std::string s = read_text(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline void write_bytes(const std::string& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The shipped map up to its model sections, then the test models.
inline std::string test_map_text() {
  std::string map = read_text(KV_PARAM_MAP);
  size_t cut = map.find("[Version]");
  cut = map.rfind('\n', cut);
  return map.substr(0, cut + 1) + kModelSections;
}

class ParamImageTest : public kv::test::WorkFolderTest {
 protected:
  ParamImageTest() : WorkFolderTest("kv_paramimage_") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
    kv::scan::ResetEngineState();
    // The map and its stored form live apart from the files a test writes.
    std::filesystem::create_directory(path("map"));
    std::ofstream(path("map/param.map"), std::ios::binary) << test_map_text();
    ASSERT_EQ(kv::scan::LoadConfigMap(kv::text::from_utf8(path("map/param.map")).c_str()), 0);
    ASSERT_TRUE(kv::scan::RefusedMapLines().empty()) << kv::scan::RefusedMapLines()[0].reason;
    ASSERT_EQ(kv::scan::map_family_name(), "Kestravon");
  }
  static std::u16string wide(const std::string& s) { return kv::text::from_utf8(s); }

  // Selects one of the test models: "AD", "AD_NOCODE", "ST", "OLD" or "RS".
  static void select(const std::string& model, const char* code_text = nullptr) {
    struct M { const char* key; const char* module; const char* version; };
    static const M kModels[] = {{"AD", "Kestravon A334", "1.00.05"},
                                {"AD_NOCODE", "Kestravon A334", "1.00.06"},
                                {"ST", "Kestravon KESTRAVON A334", "3.00"},
                                {"OLD", "Kestravon A314", "4.00"},
                                {"RS", "Kestravon A500", "5.00"}};
    for (const M& m : kModels)
      if (model == m.key) {
        ASSERT_EQ(kv::scan::SelectConfiguration(m.module, nullptr, m.version, code_text), 0) << model;
        return;
      }
    FAIL() << "unknown model " << model;
  }

  static int offset(const char* name) { return kv::scan::param_offset_named(name); }
  static int index(const char* name) { return kv::scan::param_index_named(name); }
  static uint8_t& byte(const char* name) {
    int off = offset(name);
    EXPECT_GE(off, 0) << name;
    return kv::scan::parameter_image()[off < 0 ? 0 : off];
  }

  kv::scan::ScopedLibraryState state_;  // nothing selected, no scanner identity, zero images
};

}  // namespace paramimage_test
