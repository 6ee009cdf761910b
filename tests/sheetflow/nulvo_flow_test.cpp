// build_nulvo_sheet's results and what it leaves at the sheet path, the
// header lines, the viewer's option commands, and the Nulvo button's build
// over the real libscan.so.
#include <cstring>

#include "flow_support.h"
#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/shell/services.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/sheet_options.h"

namespace kv::test::flow {
namespace {

using kv::sheet::sheet_options;

class NulvoFlow : public FlowTest {
 protected:
  void older_sheet() { kv::test::sheets::write_file(sheet(), {'{', '\\', 'r', 't', 'f', '1', '}'}); }
  bool has_sheet() const { return std::filesystem::exists(sheet()); }
};

TEST_F(NulvoFlow, ResultsAndTheSheetLeftAtThePath) {
  // Written.
  FakeLibrary::changes(3);
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoWritten);
  EXPECT_TRUE(has_sheet());
  EXPECT_EQ(std::string(flow.last_sheet_path()), sheet().string());
  // Nothing to program: no sheet, the older one removed.
  FakeLibrary::install();
  older_sheet();
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoNothing);
  EXPECT_FALSE(has_sheet());
  // Nothing listed although there are slots.
  FakeLibrary::changes(3);
  FakeList::entries.clear();
  older_sheet();
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoNothing);
  EXPECT_FALSE(has_sheet());
  // No tab list: one walk (its message), no sheet.
  FakeList::install();
  FakeList::no_tab_list = true;
  older_sheet();
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoNoTabList);
  EXPECT_EQ(FakeList::walks, 1);
  EXPECT_FALSE(has_sheet());
  // The sheet folder is not there.
  FakeList::install();
  set_sheet_folder(flow, scratch.path() / "missing");
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoFileError);
}

TEST_F(NulvoFlow, AFailedWriteGivesAFileErrorAndNoSheet) {
  FakeLibrary::changes(300);
  older_sheet();
  {
    FileSizeLimit limit(2048);
    EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoFileError);
  }
  EXPECT_FALSE(has_sheet());
}

TEST_F(NulvoFlow, HeaderLines) {
  FakeLibrary::changes(1);
  FakeLibrary::bind_code_text("A3.05");
  ASSERT_EQ(flow.build_nulvo_sheet(), 1);
  EXPECT_NE(read_text(sheet()).find("\\fs42 ZEVO MODEL X \\cf0\\fs24  1.00.05 <A3.05> \\par"), std::string::npos);

  // Texts longer than the lines' buffers are cut at a character: 1023 and
  // 127 bytes of the code page at most.
  static std::u16string long_model, long_revision;
  long_model = std::u16string(1500, u'\u00e9');
  long_revision = std::u16string(300, u'r');
  kv::sheet::NulvoSheetHooks& hooks = flow.hooks();
  hooks.model_text = [] { return long_model.c_str(); };
  hooks.revision_text = [] { return long_revision.c_str(); };
  hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t*) {
    const std::u16string p = kv::text::from_utf8(sheet_folder().string()) + u"/long.rtf";
    p.copy(out, std::min(p.size(), capacity - 1));
    out[std::min(p.size(), capacity - 1)] = 0;
    return out;
  };
  ASSERT_EQ(flow.build_nulvo_sheet(), 1);
  const std::string t = read_text(scratch.file("long.rtf"));
  EXPECT_EQ(count_of(t, "\\u233?"), 2 * (1023 - 5));  // "ZEVO " then 1018 of them, on two pages
  EXPECT_NE(t.find(" \\cf0\\fs24  " + std::string(127 - 8, 'r') + " <A3.05> \\par"), std::string::npos);
}

TEST_F(NulvoFlow, TheDefaultPathIsBesideTheProgram) {
  kv::sheet::NulvoSheetHooks& hooks = flow.hooks();
  hooks.sheet_path = nullptr;
  static std::u16string model;
  model = u"sheetflow-test-" + kv::text::from_utf8(std::to_string(::getpid()));
  hooks.model_text = [] { return model.c_str(); };
  flow.build_nulvo_sheet();  // nothing to program
  char16_t expected[4096];
  ::plenzo::build_sheet_path(expected, 4096, model.c_str());
  EXPECT_EQ(std::string(flow.last_sheet_path()), kv::host::native_path(expected));
  EXPECT_NE(std::string(flow.last_sheet_path()).find("/DovoverAviduvor/sheetflow-test-"), std::string::npos);
}

TEST_F(NulvoFlow, OptionCommandsSetOneFieldAndRebuild) {
  FakeLibrary::changes(3);
  struct Case {
    int32_t id, value;
    kv::sheet::SheetOptions after;
  } cases[] = {
      {32, 3, {3, 0, 0, 0}}, {31, 1, {3, 1, 0, 0}}, {30, 1, {3, 1, 1, 0}},
      {33, 1, {3, 1, 1, 1}}, {99, 7, {3, 1, 1, 1}}, {32, -5, {-5, 1, 1, 1}},
  };
  int walks = FakeList::walks;
  for (const Case& c : cases) {
    flow.on_sheet_option_command(c.id, c.value);
    const kv::sheet::SheetOptions& o = sheet_options();
    EXPECT_EQ(o.format, c.after.format);
    EXPECT_EQ(o.model_mode, c.after.model_mode);
    EXPECT_EQ(o.list_mode, c.after.list_mode);
    EXPECT_EQ(o.default_mode, c.after.default_mode);
    EXPECT_GT(FakeList::walks, walks) << "every command rebuilds";
    walks = FakeList::walks;
    EXPECT_TRUE(has_sheet());
  }
  sheet_options() = {};
  flow.on_sheet_option_command(32, 3);
  EXPECT_NE(read_text(sheet()).find("\\picwgoal3160"), std::string::npos);
  flow.on_sheet_option_command(30, 1);
  EXPECT_EQ(read_text(sheet()).find("Configuration List"), std::string::npos);
}

// The Nulvo button's build over libscan.so and plenzo's list.
class NulvoButton : public RealConfig {
 protected:
  // A parameter the map's mask covers, changed from the map's default.
  void change_a_parameter() {
    static uint8_t mask[2048];
    const auto& b = plenzo::scan_binding();
    ASSERT_NE(b.GetMask(mask, 2048, 0), 0);
    int p = 0;
    while (p < 1792 && !mask[p]) ++p;
    ASSERT_LT(p, 1792);
    b.GetCurrentParamBuffer()[p] = static_cast<uint8_t>(b.GetDefaultBuffer()[p] ^ 0x01);
    changed_ids = {rows.id_by_name(u"ID_OPRA_MODE")};
  }
  std::u16string path() const { return kv::text::from_utf8(sheet().string()); }
};

TEST_F(NulvoButton, BuildsAndNamesTheViewerCommandLine) {
  using R = plenzo::NulvoButtonResult;
  R r = plenzo::run_nulvo_button(flow, services);
  EXPECT_EQ(r.kind, R::kNothingChanged);  // a fresh configuration: nothing to program

  change_a_parameter();
  r = plenzo::run_nulvo_button(flow, services);
  ASSERT_EQ(r.kind, R::kStartViewer);
  EXPECT_EQ(r.viewer_text, path() + u" 201");
  EXPECT_EQ(sheet_options().format, 1);
  EXPECT_EQ(sheet_options().default_mode, 1);
  const std::string t = read_text(sheet());
  EXPECT_NE(t.find("\\fs42 ZEVO KESTRAVON A334 \\cf0\\fs24  1.00.05 <"), std::string::npos);
  EXPECT_NE(t.find("Trigger Mode"), std::string::npos);
  EXPECT_NE(t.find("Default:\\cell: \\tab Factory Default + Changed Settings"), std::string::npos);
  EXPECT_GE(stores, 2);  // the build's own, then the list's

  interface_changed = 1;
  EXPECT_EQ(plenzo::run_nulvo_button(flow, services).viewer_text, path() + u" 211");

  // The first-generation library: PDF Large, or nothing for a scanner's
  // configuration without the scanner's defaults.
  auto& b = plenzo::scan_binding();
  b.DisConnectWithoutExitHostlink = nullptr;
  interface_changed = 0;
  r = plenzo::run_nulvo_button(flow, services);
  ASSERT_EQ(r.kind, R::kStartViewer);
  EXPECT_EQ(r.viewer_text, path() + u" 101");
  EXPECT_EQ(sheet_options().format, 3);
  came_from_scanner = 1;
  EXPECT_EQ(plenzo::run_nulvo_button(flow, services).kind, R::kNotAvailable);
}

TEST_F(NulvoButton, FailuresOfTheBuild) {
  using R = plenzo::NulvoButtonResult;
  change_a_parameter();
  // No tab list for the model: error 3 shown by the build, no viewer.
  model = u"KESTRAVON NONE";
  R r = plenzo::run_nulvo_button(flow, services);
  EXPECT_EQ(r.kind, R::kShown);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(last_error, 3);
  model = u"KESTRAVON A334";
  // The folder of the sheet is not there: error 6.
  set_sheet_folder(flow, scratch.path() / "missing");
  r = plenzo::run_nulvo_button(flow, services);
  EXPECT_EQ(r.kind, R::kError);
  EXPECT_EQ(r.error_code, 6);
  set_sheet_folder(flow, scratch.path());
  // More symbols than a sheet takes: error 9.
  const auto& b = plenzo::scan_binding();
  static uint8_t mask[2048];
  b.GetMask(mask, 2048, 0);
  std::memset(b.get_Ferroquill(), 0x20, 4000);  // a long rule list
  b.get_Ferroquill()[4000] = b.get_Ferroquill()[4001] = 0xFF;
  r = plenzo::run_nulvo_button(flow, services);
  EXPECT_EQ(r.kind, R::kError);
  EXPECT_EQ(r.error_code, 9);
  std::memset(b.get_Ferroquill(), 0xFF, 4096);
}

}  // namespace
}  // namespace kv::test::flow
