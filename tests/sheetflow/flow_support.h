// Fixtures of the sheet-flow tests: a scanner library faked slot by slot
// (parameter images, mask, formatting image, GetNulvo's record), sheets
// written into a scratch folder, a configuration list of the test's own,
// and readers of the written sheet.
#pragma once
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "logic_support.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "sheet_test_support.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/rtf_sheet.h"

namespace kv::test::flow {

using kv::test::sheets::Bytes;
using kv::test::sheets::ScratchDir;

// The library's side of a build, bound into scan_binding()'s slots.
struct FakeLibrary {
  static uint8_t current[4096];
  static uint8_t scanner_defaults[4096];
  static uint8_t map_defaults[4096];
  static uint8_t formatting[4096];
  static uint8_t mask[2048];
  static char nulvo[160];
  static bool has_scanner_defaults;
  static int mask_result;

  // Empty images (formatting all 0xFF), mask 0, no GetNulvo or code text;
  // the slots GetMask, GetDefaultParam, GetDefaultBuffer,
  // GetCurrentParamBuffer and get_Ferroquill bound.
  static void install();
  // A changed position: default `from`, current `to`, mask on.
  static void change(int position, uint8_t from, uint8_t to);
  // n changes at positions 0, 1, 2 ... (default 0, current 0x5A).
  static void changes(int n);
  // The rule list at the start of the formatting image.
  static void rules(const Bytes& list);
  // A rule list of `length` bytes ending in FF FF.
  static Bytes rule_list(int length);
  // GetNulvo bound to a record with this host, version and code.
  static void bind_nulvo(const char* host, const char* version, uint8_t c0, uint8_t c1);
  static void bind_code_text(const char* text);
};

// One entry of a test's configuration list.
struct ListEntry {
  bool title;
  std::u16string caption;  // the title when `title`
  std::u16string value;
};
// The list the sheet writers are given; `no_tab_list` makes the walk fail.
struct FakeList {
  static std::vector<ListEntry> entries;
  static bool no_tab_list;
  static int walks;
  static void install();  // these entries, nothing walked yet
  // The source over them, product "Kestravon 2D Scanners\nConfiguration Utility v.1.2\n".
  static kv::sheet::SheetListSource source();
  // `rows` rows under one title.
  static void rows(int rows);
};

// Sheets go to <folder>/<model>.rtf.
void set_sheet_folder(kv::sheet::SheetFlow& flow, const std::filesystem::path& folder);
const std::filesystem::path& sheet_folder();

// Reset of everything a build reads: generator, options, binding, hooks.
// The fake library is bound into a binding of the test's own.
class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path sheet(const std::string& model = "MODEL X") const;
  plenzo::ScopedScanBinding binding;
  ScratchDir scratch;
  // Over the fake library and list, header texts "ZEVO", "MODEL X", "1.00.05".
  kv::sheet::SheetFlow flow{{}, {}, {}};
};

// libscan.so bound as plenzo binds it, a configuration made with NewConfig,
// the configuration services answering for it, sheets into the scratch
// folder, and the sheet flow made as plenzo makes it. The rows are
// libscan.so's GetSettingData table.
class RealConfig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // NewConfig("ZEVO", model, revision, ...) and the services' document state.
  void open(const std::u16string& model_name, const std::u16string& revision_text);
  kv::scan::SettingCell& cell(const char16_t* key, int offset = 0);
  std::filesystem::path sheet() const;

 public:
  // What the services answer (static: they are plain function pointers).
  static std::u16string model, revision;
  static int errors, last_error, stores, refreshes, came_from_scanner, interface_changed;
  // The ids the refresh of at-default flags leaves changed (all others at
  // their default).
  static std::vector<int32_t> changed_ids;

 protected:
  plenzo::BoundSettingRows rows;
  ScratchDir scratch;
  // The services answering for the configuration, and plenzo's sheet flow
  // over them, its sheets into the scratch folder.
  plenzo::ConfigurationServices services;
  kv::sheet::SheetFlow flow{{}, {}, {}};
};

std::string read_text(const std::filesystem::path& path);
int count_of(const std::string& text, const std::string& what);

// The pictures of a sheet as unrtf --html writes them (pict001.bmp ...), and
// unrtf's text and HTML output, run in a folder of their own.
struct UnrtfResult {
  std::string text;
  std::string html;
  std::vector<Bytes> pictures;
};
UnrtfResult run_unrtf(const std::filesystem::path& sheet);

// Sets a file-size limit for the process while it lives (writes past it fail
// with EFBIG instead of a signal).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes);
  ~FileSizeLimit();

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

}  // namespace kv::test::flow
