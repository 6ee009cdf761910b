// Fixtures of the setting-value tests: a scanner library bound as plenzo
// binds it, a configuration map (the shipped one, or the shipped one with
// rows of the test's own), a configuration selected with NewConfig, and
// the rows reached by key.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plenzo/binding/scan_binding.h"
#include "plenzo/rules/setting_rows.h"
#include "scan/config_tables.h"

namespace kv::test {

std::u16string u16(const std::string& s);
std::string u8(std::u16string_view s);
std::string hex_of(const uint8_t* p, size_t n);

// The shipped map with additions. Each added parameter gets its own byte
// pair from offset 320 on in every offset list (parameter i at 320 + 2 i),
// after the shipped parameters.
struct TestMap {
  std::vector<std::string> params;     // "min,max,name"
  std::vector<std::string> cells;      // [CELL] lines, before the rule rows
  std::vector<std::string> tabs;       // [TAB] lines, before TAB_DW_ST
  std::vector<std::string> tree_rows;  // appended to every tree
  std::vector<std::string> sections;   // whole sections (host lists), before [Version]
  std::vector<std::string> versions;   // appended to [Version]
  std::vector<std::string> modules;    // appended to [Moduel]
  // Whole-line replacements of shipped lines (the line must exist).
  std::vector<std::pair<std::string, std::string>> replace;
  std::string text() const;
  static int extra_offset(int i) { return 320 + 2 * i; }
};

// The shipped map's text (data/param.map).
std::string shipped_map_text();

// A temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// libscan.so bound as at start-up, in a binding of the test's own; a test
// may load another map.
class ValuesTest : public ::testing::Test {
 protected:
  ValuesTest();
  void SetUp() override;
  void TearDown() override;

  // Binds the library of that generation with a map (empty: the shipped
  // map), each map in an instance of the library of its own.
  void use_library(bool first_generation, const std::string& text);
  // The same library generation with another map.
  void load_map(const std::string& text);
  // NewConfig with the family "ZEVO" and sets the current configuration.
  void select(const char16_t* model, const char16_t* revision);
  // Binds Scanvira with the shipped map instead.
  void bind_first_generation();

  int32_t id(const char16_t* key) { return rows.id_by_name(key); }
  kv::scan::SettingCell& cell(const char16_t* key);
  std::string current(const char16_t* key);
  std::string user(const char16_t* key);
  void set_current(const char16_t* key, const std::u16string& text);
  void set_user(const char16_t* key, const std::u16string& text);
  int param(const char16_t* key) { return cell(key).param; }
  // The parameter's byte through get_ConfigParam, and raw image bytes at
  // the parameter's offset (GetCurrentParamBuffer).
  int config_byte(const char16_t* key);
  int tab(const char16_t* key);
  // The current parameter image (GetCurrentParamBuffer) and a parameter's
  // offset in it for the map last loaded.
  uint8_t* image();
  int offset(const std::string& param, const std::string& list = "OFFSET_2D");

  plenzo::ScopedScanBinding binding;
  TempDir temp;
  std::string map_text = shipped_map_text();
  plenzo::BoundSettingRows rows;
};

// Records the put_ calls of the bound library (and still makes them).
struct PutRecord {
  std::vector<std::string> calls;  // "put_eKBRecordSuffix 3", ...
  std::vector<uint8_t> devname;    // the 32 bytes of the last put_eBTDevName
  std::vector<uint8_t> pin;        // the 8 bytes of the last put_eBTPINCode
  bool called(const std::string& prefix) const;
};
// Installs recorders over the put_ slots of the bound table; the next
// binding removes them.
PutRecord& record_puts();

// The byte offset of a parameter (by name) in an offset list of a map text;
// -1 when the list has none for it.
int map_offset(const std::string& map_text, const std::string& param, const std::string& list);

}  // namespace kv::test
