// Fixtures of the document and device-operation tests: one-shot timers on a
// clock of the test's, recording views in place of the window, a headless
// host whose communication lock and started programs the test controls, and
// libscan.so bound as plenzo binds it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/configuration.h"

namespace kv::test {

std::u16string u16(const std::string& s);
std::string u8(std::u16string_view s);

// One-shot timers. On the virtual clock run_until jumps from deadline to
// deadline; between two timers it gives the library's threads `pause_ms` of
// the platform clock. On the platform clock it waits for each deadline.
class TestTimers {
 public:
  enum class Clock { kVirtual, kPlatform };
  explicit TestTimers(Clock clock = Clock::kVirtual);
  uint64_t now() const;
  void start(uint32_t ms, std::function<void()> fn);
  // Fires timers in deadline order until `done` answers true (checked after
  // each), none is left, or the clock passes `limit_ms` from now. True when
  // `done` answered true.
  bool run_until(const std::function<bool()>& done, uint64_t limit_ms, uint32_t pause_ms = 0);
  // Fires everything due within `ms` from now and moves the clock there.
  void advance(uint64_t ms);
  size_t pending() const { return queue_.size(); }
  // Deadline of the next timer, or UINT64_MAX.
  uint64_t next_deadline() const;

 private:
  struct Entry {
    uint64_t at;
    uint64_t seq;
    std::function<void()> fn;
  };
  bool fire_next(uint64_t limit);
  Clock clock_;
  uint64_t base_ = 0;
  uint64_t virtual_now_ = 0;
  uint64_t seq_ = 0;
  std::vector<Entry> queue_;
};

// The operation page as events: "cover+", "cover-", "progress 3/100",
// "picture 5747 -1", "text1 Connecting ...\n", "conflict", "upgrade-picture 1",
// "autodetect 0", "error-box 31", "config-page-closed 1", ...
class RecordingOperationView : public plenzo::OperationView {
 public:
  explicit RecordingOperationView(TestTimers& timers) : timers_(timers) {}
  void show_cover() override;
  void hide_cover() override;
  bool progress_visible() override { return progress_visible_; }
  void set_progress(int position, int maximum) override;
  void set_status_picture(int picture_class, int kind) override;
  void add_status_text(const std::u16string& text, int style) override;
  void set_autodetect_enabled(bool enabled) override;
  std::u16string port_text() override { return port; }
  void show_conflict_choice_dialog() override;
  void place_upgrade_picture(bool visible) override;
  void start_timer(uint32_t ms, std::function<void()> fn) override { timers_.start(ms, std::move(fn)); }
  void show_auto_detect_dialog() override { events.push_back("autodetect-dialog"); }
  bool return_to_configuration_page() override;
  void close_configuration_page(int flag) override;
  void show_error_message(int code) override;
  void refresh_after_load() override { events.push_back("refresh-after-load"); }
  void update_nulvo_button() override { events.push_back("nulvo"); }

  // The status text as one string.
  std::u16string status;
  std::vector<std::string> events;
  struct Progress {
    uint64_t at;
    int position;
    int maximum;
  };
  std::vector<Progress> progress;
  std::vector<std::pair<int, int>> pictures;  // (class, kind)
  int covers_shown = 0, covers_hidden = 0;
  bool cover = false;
  int conflict_dialogs = 0;
  bool progress_visible_ = true;
  bool configuration_page_exists = false;
  std::u16string port = u"COM7";
  size_t count(const std::string& event) const;

 private:
  TestTimers& timers_;
};

// The document side as data: every box with its callback, the browser's
// result callback, the pages asked for.
class RecordingDocumentView : public plenzo::DocumentView {
 public:
  struct Box {
    std::u16string text;
    std::u16string title;
    int style;
    std::function<void(int)> closed;
  };
  void message_box(const std::u16string& text, const std::u16string& title, int style,
                   std::function<void(int)> closed) override;
  void show_error_message(int code) override;
  void show_save_error(int code, const std::u16string& note) override;
  void show_file_browser(plenzo::FileBrowser& browser, std::function<int(bool)> result) override;
  void hide_file_browser() override;
  void destroy_file_browser() override;
  void close_configuration_page(int flag) override;
  void show_operation_page(int mode, const std::u16string& path) override;
  void show_configuration_page(const std::u16string& title) override;
  void set_save_items_enabled(bool enabled) override;
  void refresh_after_load() override { events.push_back("refresh-after-load"); }
  void update_nulvo_button() override { events.push_back("nulvo"); }
  void show_revision_chooser(std::function<int(const plenzo::RevisionChoice*)> chosen) override;
  bool configuration_mode_dialog_open() override { return mode_dialog_open; }
  void show_configuration_mode_dialog(std::function<void(int)> closed) override;
  void exit_application() override { events.push_back("exit"); }

  // Answers the last box (it closes); false when none is open.
  bool answer(int answer);
  // The browser's OK with a folder and a name typed in; answers the
  // callback's keep-open flag (the dialog closes on 0).
  int choose(const std::u16string& folder, const std::u16string& name);
  int cancel_browser();

  // The commands' state, whose browser model choose() fills in.
  const plenzo::DocumentState* state = nullptr;
  std::vector<Box> boxes;         // every box shown, in order
  std::vector<int> error_codes;   // show_error_message and show_save_error
  std::vector<std::u16string> save_notes;  // show_save_error's
  std::vector<std::string> events;
  std::vector<std::u16string> titles;  // configuration pages
  bool browser_open = false;
  bool browser_open_mode = false;
  int browser_mask = 0;
  std::function<int(bool)> browser_result;
  std::function<int(const plenzo::RevisionChoice*)> chooser;
  std::function<void(int)> mode_dialog;
  bool mode_dialog_open = false;
  std::vector<std::pair<int, std::u16string>> operation_pages;
  size_t count(const std::string& event) const;
};

// A headless host whose communication lock can be held "by another
// process", and whose started programs are recorded and replaced.
class TestHost : public kv::host::HeadlessHost, public ::plenzo::ProgramSystem {
 public:
  int take_comm_lock() override;
  void drop_comm_lock() override;
  intptr_t start_process(const std::string& path, const std::vector<std::string>& args) override;

  bool other_holds_lock = false;
  bool held = false;
  int takes = 0, drops = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::string replacement;  // when set, run this program with the same arguments
};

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

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// libscan.so bound as at start-up (loaded once per process, bound again for
// every test, its setting rows as it made them), views and host installed
// with fresh state, the current folder a temporary one (scan writes
// trace.log there) and the home and data folders inside it.
class DocsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // libscan.so's setting rows as the library made them, as at program start.
  static void put_back_scan_rows();

  // Selects a configuration with NewConfig ("ZEVO", model, revision).
  void select(const char16_t* model, const char16_t* revision);
  // The bound rows' current text of a key.
  void set_text(const char16_t* key, const std::u16string& text);
  void set_modified(const char16_t* key);

  TempDir temp;
  std::string old_cwd;
  TestTimers timers;
  TestHost host;
  kv::ui::Context ui{{.host = &host}};
  kv::ui::ContextScope scope{ui};
  RecordingOperationView op{timers};
  RecordingDocumentView doc;
  // What the flows keep for the window, made fresh for every test.
  plenzo::OperationState operations;
  plenzo::DocumentState documents;
  // What the list reads of the document, its errors in the recording view.
  plenzo::ConfigurationServices services;
  // The window's commands and operation flow over the recording views.
  plenzo::DocumentCommands commands{doc, documents, services};
  plenzo::OperationFlow flow{op, operations, commands};
  // The values' errors are dropped.
  plenzo::ValueErrorReporter value_errors{[](int) {}};
};

}  // namespace kv::test
