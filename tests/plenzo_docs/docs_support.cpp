/*
 * Support for the document tests: UTF conversion, a timer queue on a virtual or real clock,
 * recording views that log each call as an event string, a host that counts lock takes and records
 * started programs, temporary-folder file helpers, and the DocsTest fixture. SetUp points HOME,
 * the XDG folders and the drive map into the temporary folder. It binds libscan.so once for the
 * whole program, puts back the setting rows captured at the first binding, and wires the services
 * to plenzo's globals. TearDown clears the document state and restores the working folder. Tests
 * then select a configuration and edit setting cells directly.
 */
#include "docs_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/document_state.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "saved_setting_rows.h"
#include "../sim/support/temp_folder.h"

namespace kv::test {

std::u16string u16(const std::string& s) { return kv::text::from_utf8(s); }
std::string u8(std::u16string_view s) { return kv::text::to_utf8(s); }

namespace {
std::string hex4(int v) {
  char buf[16];
  // Uppercase hex with no padding: 0x5720 gives "5720" and 255 gives "FF". Sixteen bytes hold any
  // int this way.
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}
}  // namespace

// ---- timers ------------------------------------------------------------------

TestTimers::TestTimers(Clock clock) : clock_(clock), base_(kv::clock::now_ms()) {}

uint64_t TestTimers::now() const {
  // Virtual time moves only when fire_next or advance moves it. Real time counts milliseconds
  // since construction.
  return clock_ == Clock::kVirtual ? virtual_now_ : kv::clock::now_ms() - base_;
}

void TestTimers::start(uint32_t ms, std::function<void()> fn) {
  // seq_ breaks ties, so timers with the same deadline fire in the order they were started.
  queue_.push_back({now() + ms, seq_++, std::move(fn)});
}

uint64_t TestTimers::next_deadline() const {
  // An empty queue yields UINT64_MAX.
  uint64_t at = UINT64_MAX;
  for (const Entry& e : queue_) at = std::min(at, e.at);
  return at;
}

bool TestTimers::fire_next(uint64_t limit) {
  if (queue_.empty()) return false;
  // The earliest deadline is chosen, with ties going to the lower seq. For example, two entries
  // due at 100 with seq 3 and seq 1 fire seq 1 first.
  auto it = std::min_element(queue_.begin(), queue_.end(),
                             [](const Entry& a, const Entry& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
  // An entry due after the limit stays queued, and the call reports that nothing fired.
  if (it->at > limit) return false;
  // The entry is moved out and erased before its callback runs, so the callback can start new
  // timers without touching a stale iterator.
  Entry e = std::move(*it);
  queue_.erase(it);
  if (clock_ == Clock::kVirtual) {
    // Taking the max keeps virtual time from going backwards when an overdue entry fires.
    virtual_now_ = std::max(virtual_now_, e.at);
  } else {
    const uint64_t n = now();
    // On the real clock the call sleeps until the entry is due and then fires it.
    if (e.at > n) kv::clock::sleep(static_cast<uint32_t>(e.at - n));
  }
  e.fn();
  return true;
}

bool TestTimers::run_until(const std::function<bool()>& done, uint64_t limit_ms, uint32_t pause_ms) {
  const uint64_t limit = now() + limit_ms;
  while (!done()) {
    // When nothing more is due within the limit, the result is whatever done() says at that
    // moment.
    if (!fire_next(limit)) return done();
    // The optional pause gives real-clock work time to progress between timers.
    if (pause_ms) kv::clock::sleep(pause_ms);
  }
  return true;
}

void TestTimers::advance(uint64_t ms) {
  const uint64_t limit = now() + ms;
  while (fire_next(limit)) {
  }
  // Virtual time reaches the full limit even when no timer fired. For example, at 40, advance(100)
  // fires a timer due at 90 and leaves now() at 140.
  if (clock_ == Clock::kVirtual) virtual_now_ = std::max(virtual_now_, limit);
}

// ---- operation view -------------------------------------------------------------

size_t RecordingOperationView::count(const std::string& event) const {
  return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

void RecordingOperationView::show_cover() {
  ++covers_shown;
  cover = true;
  events.push_back("cover+");
}

void RecordingOperationView::hide_cover() {
  ++covers_hidden;
  cover = false;
  events.push_back("cover-");
}

void RecordingOperationView::set_progress(int position, int maximum) {
  // Each progress entry is stamped with the timers' current time, so tests can check pacing.
  progress.push_back({timers_.now(), position, maximum});
  events.push_back("progress " + std::to_string(position) + "/" + std::to_string(maximum));
}

void RecordingOperationView::set_status_picture(int picture_class, int kind) {
  pictures.emplace_back(picture_class, kind);
  events.push_back("picture " + hex4(picture_class) + " " + std::to_string(kind));
}

void RecordingOperationView::add_status_text(const std::u16string& text, int style) {
  // Status texts are joined without separators.
  status += text;
  events.push_back("text" + std::to_string(style) + " " + u8(text));
}

void RecordingOperationView::set_autodetect_enabled(bool enabled) {
  events.push_back(std::string("autodetect ") + (enabled ? "1" : "0"));
}

void RecordingOperationView::show_conflict_choice_dialog() {
  ++conflict_dialogs;
  events.push_back("conflict");
}

void RecordingOperationView::place_upgrade_picture(bool visible) {
  events.push_back(std::string("upgrade-picture ") + (visible ? "1" : "0"));
}

bool RecordingOperationView::return_to_configuration_page() {
  events.push_back("return-to-page");
  // The answer is the test-set configuration_page_exists flag.
  return configuration_page_exists;
}

void RecordingOperationView::close_configuration_page(int flag) {
  events.push_back("config-page-closed " + std::to_string(flag));
}

void RecordingOperationView::show_error_message(int code) { events.push_back("error-box " + std::to_string(code)); }

// ---- document view --------------------------------------------------------------

size_t RecordingDocumentView::count(const std::string& event) const {
  return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

void RecordingDocumentView::message_box(const std::u16string& text, const std::u16string& title, int style,
                                        std::function<void(int)> closed) {
  // The closed callback is kept so that answer() can close the box later.
  boxes.push_back({text, title, style, std::move(closed)});
}

void RecordingDocumentView::show_error_message(int code) { error_codes.push_back(code); }

void RecordingDocumentView::show_save_error(int code, const std::u16string& note) {
  error_codes.push_back(code);
  save_notes.push_back(note);
}

void RecordingDocumentView::show_file_browser(plenzo::FileBrowser& browser, std::function<int(bool)> result) {
  browser_open = true;
  browser_open_mode = browser.open_mode();
  browser_mask = browser.mask();
  browser_result = std::move(result);
  events.push_back(browser_open_mode ? "browser-open" : "browser-save");
}

void RecordingDocumentView::hide_file_browser() {
  browser_open = false;
  events.push_back("browser-hidden");
}

void RecordingDocumentView::destroy_file_browser() {
  browser_open = false;
  events.push_back("browser-destroyed");
}

void RecordingDocumentView::close_configuration_page(int flag) {
  events.push_back("config-page-closed " + std::to_string(flag));
}

void RecordingDocumentView::show_operation_page(int mode, const std::u16string& path) {
  operation_pages.emplace_back(mode, path);
  events.push_back("operation-page " + std::to_string(mode));
}

void RecordingDocumentView::show_configuration_page(const std::u16string& title) {
  titles.push_back(title);
  events.push_back("config-page " + u8(title));
}

void RecordingDocumentView::set_save_items_enabled(bool enabled) {
  events.push_back(std::string("save-items ") + (enabled ? "1" : "0"));
}

void RecordingDocumentView::show_revision_chooser(std::function<int(const plenzo::RevisionChoice*)> chosen) {
  chooser = std::move(chosen);
  events.push_back("revision-chooser");
}

void RecordingDocumentView::show_configuration_mode_dialog(std::function<void(int)> closed) {
  mode_dialog = std::move(closed);
  mode_dialog_open = true;
  events.push_back("mode-dialog");
}

bool RecordingDocumentView::answer(int a) {
  // The search runs from the newest box to the oldest. The callback is moved out and cleared
  // before it runs, so no box is answered twice even if the callback pushes new boxes.
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    if (!it->closed) continue;
    auto closed = std::move(it->closed);
    it->closed = nullptr;
    closed(a);
    return true;
  }
  // Returns false when no box is waiting for an answer.
  return false;
}

int RecordingDocumentView::choose(const std::u16string& folder, const std::u16string& name) {
  // The browser comes from the bound document state. Without one the test fails and -1 is
  // returned.
  plenzo::FileBrowser* b = state ? state->browser.get() : nullptr;
  EXPECT_NE(b, nullptr);
  if (!b) return -1;
  std::u16string f = folder;
  // A trailing slash is added, so "/tmp/x" becomes "/tmp/x/". An empty folder leaves the browser
  // where it is.
  if (!f.empty() && f.back() != u'/') f += u'/';
  if (!f.empty()) {
    EXPECT_TRUE(b->open_folder(f)) << u8(f);
  }
  b->set_name(name);
  auto result = browser_result;  // the callback may replace it
  // Passing false means the file is chosen, not cancelled. A zero result means the browser closed.
  const int keep = result(false);
  if (!keep) browser_open = false;
  return keep;
}

int RecordingDocumentView::cancel_browser() {
  auto result = browser_result;
  // Passing true reports a cancel. A zero result again marks the browser closed.
  const int keep = result(true);
  if (!keep) browser_open = false;
  return keep;
}

// ---- host ---------------------------------------------------------------------------

int TestHost::take_comm_lock() {
  ++takes;
  // When another holder has the lock, the take still counts, but it fails with 0 and held stays
  // unchanged.
  if (other_holds_lock) return 0;
  held = true;
  return 1;
}

void TestHost::drop_comm_lock() {
  ++drops;
  held = false;
}

intptr_t TestHost::start_process(const std::string& path, const std::vector<std::string>& args) {
  started.emplace_back(path, args);
  // With no replacement nothing starts and -1 is returned. Otherwise the replacement program
  // starts with the same arguments.
  if (replacement.empty()) return -1;
  return ::plenzo::ProgramSystem::start_process(replacement, args);
}

// ---- files -------------------------------------------------------------------------

TempDir::TempDir() {
  dir_ = kv::test::make_temp_folder("kv_docs_");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is truncated, written, flushed and closed by the end of
  // this statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A missing file reads as an empty string.
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// ---- fixture ----------------------------------------------------------------------

void DocsTest::SetUp() {
  // Asserting first stops SetUp before the working folder or the environment change.
  ASSERT_FALSE(temp.dir().empty());
  old_cwd = std::filesystem::current_path();
  // Relative paths used by the code under test now land inside the temporary folder.
  std::filesystem::current_path(temp.dir());
  // Documents and drives inside the test's folder: C: is its "c", D: its "d".
  std::filesystem::create_directories(temp.path("c/home/Documents"));
  setenv("HOME", temp.path("c/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", temp.path("c/home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", temp.path("c/home/.local/share").c_str(), 1);
  // The drive map has the form "C=<dir>;D=<dir>", giving the browser two roots.
  setenv("KESTRAVON_DRIVES", ("C=" + temp.path("c") + ";D=" + temp.path("d")).c_str(), 1);
  unsetenv("KESTRAVON_NODRIVES_MACHINE");
  unsetenv("KESTRAVON_NODRIVES_USER");
  // D's folder must exist, or D would have no root.
  std::filesystem::create_directories(temp.path("d"));

  // The test program's one binding, as plenzo's Program holds one:
  // libscan.so is initialised at the first test and bound again for every other.
  static plenzo::ScopedScanBinding binding({.folder = KV_BIN_DIR});
  // force_2d is reset for every test because the binding is static and outlives each test.
  binding.set_force_2d(0);
  ASSERT_EQ(plenzo::load_scan_library(), plenzo::LoadOutcome::kBound);
  ASSERT_EQ(plenzo::scan_init_status(), 0);
  // Restores the rows that earlier tests may have written into.
  put_back_scan_rows();
  // The host is the system for started programs and the lock while it lives.
  host.set_multi_instance(false);
  doc.state = &documents;
  plenzo::set_document_name(u"");
  plenzo::set_came_from_scanner(0);
  plenzo::set_current_configuration(u"", u"");
  services.model_name = [] { return plenzo::current_model_name().c_str(); };
  services.revision = [] { return plenzo::current_revision().c_str(); };
  services.tab_list = [] { return plenzo::current_tab_list(); };
  services.came_from_scanner = [] { return plenzo::came_from_scanner(); };
  services.store_settings_to_device = [] { plenzo::store_settings_to_device(); };
  // The lambda captures this, so service errors land in this test's doc.error_codes.
  services.show_error_message = [this](int code) { doc.show_error_message(code); };
}

void DocsTest::put_back_scan_rows() {
  // Taken at the first binding, before any test wrote into them.
  static const SavedSettingRows rows_at_load = [] {
    SavedSettingRows r;
    r.take();
    return r;
  }();
  rows_at_load.put_back();
}

void DocsTest::TearDown() {
  plenzo::set_document_name(u"");
  plenzo::set_came_from_scanner(0);
  // The function pointers are checked because the binding may not provide them.
  if (plenzo::scan_binding().ClearError) plenzo::scan_binding().ClearError();
  if (plenzo::scan_binding().ResetUploadProgress) plenzo::scan_binding().ResetUploadProgress();
  std::filesystem::current_path(old_cwd);
}

void DocsTest::select(const char16_t* model, const char16_t* revision) {
  std::u16string folder = u16(std::string(KV_BIN_DIR) + "/bin");
  // Creates a configuration for model and revision from the bin folder, then loads the device
  // settings. Modified flags are cleared so each test starts with no modified rows.
  ASSERT_EQ(plenzo::scan_binding().NewConfig(u"ZEVO", model, revision, folder.c_str()), 0);
  plenzo::set_current_configuration(model, revision);
  ASSERT_EQ(plenzo::load_settings_from_device(-1), 0);
  plenzo::clear_modified_flags();
}

namespace {
kv::scan::SettingCell& cell_of(const char16_t* key) {
  plenzo::BoundSettingRows rows;
  // A key that is not found fails the test and returns a shared zeroed cell, so later writes touch
  // no real row.
  kv::scan::SettingCell* c = rows.row(rows.id_by_name(key));
  EXPECT_NE(c, nullptr) << u8(key);
  static kv::scan::SettingCell none{};
  return c ? *c : none;
}
}  // namespace

void DocsTest::set_text(const char16_t* key, const std::u16string& text) {
  kv::scan::SettingCell& c = cell_of(key);
  // Zero-filling first leaves no old characters after a shorter new text.
  std::fill(std::begin(c.value_text), std::end(c.value_text), u'\0');
  std::copy(text.begin(), text.end(), c.value_text);
}

void DocsTest::set_modified(const char16_t* key) { cell_of(key).modified_flag = 1; }

}  // namespace kv::test
