// The page's commands over libscan.so: Apply's temporary file, Reset, Nulvo
// with the viewer's one argument and the watch over it, the list dialog's
// texts and Save As, and the document state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer.h"
#include "page_support.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/document_state.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using plenzo::scan_binding;

// What the window would have shown.
struct Seen {
  std::vector<std::string> boxes;  // "title: text"
  std::vector<int> errors;
  std::vector<std::string> calls;
};
Seen g_seen;

plenzo::PageUi recording_ui() {
  plenzo::PageUi ui;
  ui.show_message_box = [](const char16_t* text, const char16_t* title, int style) {
    g_seen.boxes.push_back(u8(title) + " " + std::to_string(style) + ": " + u8(text));
  };
  ui.show_error_message = [](int code) { g_seen.errors.push_back(code); };
  ui.show_cover = [] { g_seen.calls.push_back("cover"); };
  ui.hide_cover = [] { g_seen.calls.push_back("uncover"); };
  ui.hide_configuration_page = [] { g_seen.calls.push_back("hide page"); };
  ui.show_operation_page = [](int mode, const char16_t* path) {
    g_seen.calls.push_back("operation " + std::to_string(mode) + " " + u8(path));
  };
  ui.request_document_command = [](int c) { g_seen.calls.push_back("document " + std::to_string(c)); };
  ui.update_operation_tabs = [] { g_seen.calls.push_back("update tabs"); };
  return ui;
}

class Commands : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    g_seen = {};
    page.ui = recording_ui();
    // As after a new configuration: the rows show the library's values.
    plenzo::refresh_after_load();
    ASSERT_EQ(plenzo::load_settings_from_device(-1), 0);
    // The scanner's defaults are the configuration as shown (the build
    // folder may hold no default image for the model).
    ASSERT_EQ(plenzo::store_settings_to_device(), 0);
    std::memcpy(scan_binding().GetDefaultBuffer(), scan_binding().GetCurrentParamBuffer(), 1792);
    // The sheet goes to a scratch folder; the viewer's path is checked apart.
    flow.hooks().sheet_path = [](char16_t* out, size_t capacity, const char16_t* model) {
      const std::u16string p = u16(g_scratch) + u"/" + model + u".rtf";
      const size_t n = std::min(p.size(), capacity - 1);
      p.copy(out, n);
      out[n] = 0;
      return out;
    };
    g_scratch = temp.dir();
    kv::ui::stage_init();
  }
  void TearDown() override {
    kv::ui::stage_exit();
    plenzo::delete_temp_config();
    PageTest::TearDown();
  }
  // A shown value off its default (another option), so the sheet has
  // something to program.
  void change(const char16_t* key) {
    const auto options = plenzo::option_fields(cell(key));
    ASSERT_GE(options.size(), 2u);
    set_current(key, std::u16string(options[current(key) == u8(options[1]) ? 2 : 1]));
    cell(key).modified_flag = 1;
  }
  void run_timers_to(uint64_t ms) {
    host.advance(ms - host.now_ms());
    kv::ui::run_timers();
  }

  static std::string g_scratch;
  RecordingHost host;
  kv::ui::Context ui{{.host = &host}};
  kv::ui::ContextScope scope{ui};
  // The values' errors go to the page's error box, as on the window.
  plenzo::ValueErrorReporter value_errors{&plenzo::show_page_error};
  // The page's services and its sheet flow over them.
  plenzo::ConfigurationServices services = plenzo::configuration_page_services();
  kv::sheet::SheetFlow flow = plenzo::make_sheet_flow(services);
};
std::string Commands::g_scratch;

TEST_F(Commands, NulvoStartsTheViewerWithOneArgumentAndWatchesIt) {
  // Nothing off its defaults: the warning, nothing started.
  EXPECT_EQ(plenzo::on_nulvo_button(flow, services), plenzo::NulvoOutcome::kNothingChanged);
  EXPECT_EQ(g_seen.boxes, std::vector<std::string>{"Warning 1: No parameters been change !"});
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(g_seen.calls.empty());

  change(u"ID_BEEP_PITCH");
  host.running_polls = 2;
  ASSERT_EQ(plenzo::on_nulvo_button(flow, services), plenzo::NulvoOutcome::kViewerStarted);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].path, exe_dir() + "DovoverAviduvor/Docuvio");
  const std::string sheet = u8(flow.sheet_path_for(u"KESTRAVON A334"));
  EXPECT_EQ(host.started[0].args, std::vector<std::string>{sheet + " 201"});
  EXPECT_EQ(g_seen.calls, std::vector<std::string>{"cover"});

  // The watch: first look at 500 ms, then every 100 ms; once ended, the
  // cover goes and a click goes into the window.
  run_timers_to(489);  // a timer fires within 9 ms of its time
  EXPECT_EQ(host.polls, 0);
  run_timers_to(500);
  EXPECT_EQ(host.polls, 1);
  run_timers_to(600);
  EXPECT_EQ(host.polls, 2);
  EXPECT_EQ(g_seen.calls.size(), 1u);
  run_timers_to(700);
  EXPECT_EQ(host.polls, 3);
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"cover", "uncover"}));
  EXPECT_GT(host.queued(), 0u) << "the click into the window";
  run_timers_to(2000);
  EXPECT_EQ(host.polls, 3) << "the watch has ended";

  // An interface setting off its default: the middle digit.
  change(u"ID_HOSTINTERFACE");
  ASSERT_EQ(plenzo::on_nulvo_button(flow, services), plenzo::NulvoOutcome::kViewerStarted);
  EXPECT_EQ(host.started.back().args, std::vector<std::string>{sheet + " 211"});

  // Without the test's folder the sheet is the program folder's.
  flow.hooks().sheet_path = nullptr;
  EXPECT_EQ(u8(flow.sheet_path_for(u"KESTRAVON A334")), exe_dir() + "DovoverAviduvor/KESTRAVON A334.rtf");
}

TEST_F(Commands, NulvoWithTheFirstGenerationLibrary) {
  // The image itself differs from the defaults; the rows are not stored
  // through the other generation's converters here.
  services.store_settings_to_device = nullptr;
  auto& b = scan_binding();
  static uint8_t mask[2048];
  ASSERT_NE(b.GetMask(mask, 2048, 0), 0);
  int p = 0;
  while (p < 1792 && !mask[p]) ++p;
  ASSERT_LT(p, 1792);
  b.GetCurrentParamBuffer()[p] = static_cast<uint8_t>(b.GetDefaultBuffer()[p] ^ 0x01);

  b.DisConnectWithoutExitHostlink = nullptr;  // Scanvira bound
  const auto defaults = b.GetDefaultParam;
  b.GetDefaultParam = nullptr;  // without the scanner's defaults
  plenzo::set_came_from_scanner(1);
  EXPECT_EQ(plenzo::on_nulvo_button(flow, services), plenzo::NulvoOutcome::kNotAvailable);
  EXPECT_EQ(g_seen.boxes, std::vector<std::string>{"Warning 1: This function is not available for your scanner"});
  EXPECT_TRUE(host.started.empty());
  b.GetDefaultParam = defaults;
  plenzo::set_came_from_scanner(0);  // an opened or off-line configuration
  ASSERT_EQ(plenzo::on_nulvo_button(flow, services), plenzo::NulvoOutcome::kViewerStarted);
  const std::string arg = host.started.at(0).args.at(0);
  EXPECT_EQ(arg.substr(arg.size() - 4), " 101");
  EXPECT_EQ(kv::sheet::sheet_options().format, 3);
}

TEST_F(Commands, ApplyWritesAnExclusiveTemporaryFile) {
  ASSERT_EQ(setenv("TMPDIR", temp.dir().c_str(), 1), 0);
  // Two files made at once never share a name.
  const std::u16string a = plenzo::create_temp_config_file(), b = plenzo::create_temp_config_file();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // Each in a folder of its own, which nobody else can write to: in a
  // temporary folder without the sticky bit no one can swap the file.
  EXPECT_NE(fs::path(u8(a)).parent_path(), fs::path(u8(b)).parent_path());
  for (const std::u16string& p : {a, b}) {
    const std::string s = u8(p);
    EXPECT_EQ(fs::path(s).parent_path().parent_path(), fs::path(temp.dir()));
    EXPECT_EQ(s.substr(s.size() - 11), "_temp_.conf");
    struct stat st {};
    ASSERT_EQ(::stat(s.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(fs::path(s).parent_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    fs::remove_all(fs::path(s).parent_path());
  }

  ASSERT_EQ(plenzo::apply_configuration(), 0);
  const std::string first = u8(plenzo::temp_config());
  EXPECT_GT(fs::file_size(first), 4096u) << "the saved configuration";
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"hide page", "operation 8 " + first}));
  // The next Apply replaces the previous file, and its folder goes with it.
  ASSERT_EQ(plenzo::apply_configuration(), 0);
  EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
  EXPECT_TRUE(fs::exists(u8(plenzo::temp_config())));

  // A save that fails is shown, and the page stays.
  g_seen = {};
  scan_binding().SaveConfigFileAs = [](const char16_t*) -> int32_t { return 6; };
  EXPECT_EQ(plenzo::apply_configuration(), 6);
  EXPECT_EQ(g_seen.errors, std::vector<int>{6});
  EXPECT_TRUE(g_seen.calls.empty());
  // No temporary folder to write in: code 6 and nothing else.
  ASSERT_EQ(setenv("TMPDIR", (temp.dir() + "/missing").c_str(), 1), 0);
  g_seen = {};
  EXPECT_EQ(plenzo::apply_configuration(), 6);
  EXPECT_EQ(g_seen.errors, std::vector<int>{6});
  unsetenv("TMPDIR");
  const std::string last = u8(plenzo::temp_config());
  plenzo::delete_temp_config();
  EXPECT_TRUE(plenzo::temp_config().empty());
  EXPECT_FALSE(fs::exists(fs::path(last).parent_path()));
  EXPECT_EQ(fs::directory_iterator(temp.dir()), fs::directory_iterator()) << "nothing left in the temporary folder";
}

TEST_F(Commands, ResetMakesTheConfigurationNewAndReloads) {
  set_current(u"ID_DW_RULE", u"Rule 3");
  change(u"ID_BEEP_PITCH");
  EXPECT_EQ(plenzo::on_reset_confirmed(2), -1) << "not confirmed";
  EXPECT_EQ(current(u"ID_DW_RULE"), "Rule 3");
  ASSERT_EQ(plenzo::on_reset_confirmed(0), 0);
  EXPECT_EQ(current(u"ID_DW_RULE"), "No Rule");
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
  EXPECT_EQ(scan_binding().IfDefaultValue(param(u"ID_BEEP_PITCH") & 0xFFFF, 1), 1) << "defaults again";
  EXPECT_EQ(g_seen.calls, std::vector<std::string>{"update tabs"});
  // A model the map lacks: NewConfig's code is shown, nothing reloads.
  plenzo::set_current_configuration(u"KESTRAVON A999", u"1.00.05");
  g_seen = {};
  EXPECT_NE(plenzo::on_reset_confirmed(0), 0);
  EXPECT_EQ(g_seen.errors.size(), 1u);
  EXPECT_TRUE(g_seen.calls.empty());
}

TEST_F(Commands, ListDialogTextsAndSaveAs) {
  EXPECT_EQ(u8(plenzo::list_dialog_title()), "ZEVO KESTRAVON A334 Rev. 1.00.05");
  EXPECT_EQ(u8(plenzo::full_data_window_title()), "Kestravon Dravelkit");
  EXPECT_EQ(u8(plenzo::generated_by_text(plenzo::full_data_product_name())),
            "(Generated by 2D Scanners )");
  EXPECT_EQ(u8(plenzo::generated_by_text(u"Kestravon Dravelkit Pro\nVersion 2.1.7\n")),
            "(Generated by Dravelkit Pro 1.7)");
  EXPECT_EQ(u8(plenzo::file_name_label()), "File Name : ?");
  plenzo::set_document_name(u"/home/u/configs/Sample.conf");
  EXPECT_EQ(u8(plenzo::file_name_label()), "File Name : Sample.conf");
  const std::u16string deep = u"/d/" + std::u16string(300, u'a') + u"/Long.conf";
  plenzo::set_document_name(deep);
  EXPECT_EQ(plenzo::document_name(), deep) << "never cut";
  EXPECT_EQ(u8(plenzo::file_name_label()), "File Name : Long.conf");
  // Print hands at most 40959 characters and the terminator.
  EXPECT_EQ(plenzo::print_text(std::u16string(50000, u'x')).size(), 40959u);
  EXPECT_EQ(plenzo::print_text(u"short").size(), 5u);

  // Save As is the export command; the list it writes goes through a
  // temporary file, so a failed write leaves the old list.
  EXPECT_EQ(plenzo::on_sheet_dialog_command(11), 1);
  EXPECT_EQ(plenzo::on_sheet_dialog_command(10), 1);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>{"document 4"});
  const std::string list = temp.path("list.txt");
  EXPECT_EQ(plenzo::write_configuration_list(services, u16(list).c_str()), 0);
  std::ifstream in(list, std::ios::binary);
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_EQ(first_line, "\tZEVO KESTRAVON A334 1.00.05\r");
  plenzo::set_current_configuration(u"KESTRAVON A999", u"1.00.05");
  fs::remove(list);
  EXPECT_EQ(plenzo::write_configuration_list(services, u16(list).c_str()), -1);
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(g_seen.errors, std::vector<int>{3});
}

TEST_F(Commands, DocumentState) {
  plenzo::set_came_from_scanner(5);
  EXPECT_EQ(plenzo::came_from_scanner(), 1);
  plenzo::set_document_name(u"C:\\configs\\x.conf");
  EXPECT_EQ(u8(plenzo::document_file_name()), "x.conf");
  const std::string path = temp.path("a_temp_.conf");
  std::ofstream(path) << "x";
  plenzo::remember_temp_config(u16(path));
  plenzo::delete_temp_config();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(temp.dir())) << "only a folder made for the file goes with it";
  plenzo::delete_temp_config();  // nothing remembered: nothing happens
}

}  // namespace
}  // namespace kv::test
