#include "app_fixture.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "docuvio/core/preview.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/app/app.h"
#include "plenzo/app/program.h"
#include "plenzo/app/window_state.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/identity/identity.h"
#include "plenzo/page/document_state.h"
#include "plenzo/shell/services.h"
#include "plenzo/shell/shell.h"
#include "private_root.h"
#include "platform/text.h"
#include "saved_setting_rows.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"
#include "text/font_service_freetype.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo::test {

// The test program's UI context, made once at start-up and never destroyed;
// held here (outside the unnamed namespace, so the stores stay) where the
// leak checker finds it.
kv::print::PrintJobs* g_app_printing = nullptr;
kv::ui::Context* g_app_context = nullptr;
kv::ui::ContextScope* g_app_context_scope = nullptr;

namespace {

HeadlessHost* g_host = nullptr;
std::string g_scratch;
plenzo::ScanBindingTable g_bound;
kv::test::SavedSettingRows g_rows_at_start;

// shell_main's start-up over the host, without its loop.
bool start_app(HeadlessHost& h) {
  // The UI library's context for the rest of the process, as the host's.
  g_app_printing = new kv::print::PrintJobs(&plenzo::printed_header_texts);
  // The fonts outlive the context and go at exit: they give fontconfig's
  // objects back, which a leak checker cannot follow.
  static kv::raster::FreeTypeFontService fonts;
  g_app_context = new kv::ui::Context({.host = &h, .fonts = &fonts, .print = g_app_printing->services()});
  g_app_context_scope = new kv::ui::ContextScope(*g_app_context);
  // The program's objects and the shell of the test program, as plenzo's
  // main holds its own.
  static Program program;
  static Shell shell(kv::ui::library_entry_points(), application_entry_points());
  const AppEntryPoints& app = shell.app();
  app.load_libraries();
  build_key_table();
  if (!create_main_window(h)) return false;
  h.set_title(u"Kestravon Dravelkit");
  char16_t dir[4096];
  exe_directory(dir, 4096);
  shape_window_corners(h, (std::u16string(dir) + u"img/mask.bmp").c_str(), 0x0000FF);
  shell.ui().create_back_buffer(&h);
  if (shell.global_init() != 0) return false;
  if (const char16_t* title = app.window_title()) h.set_title(title);
  h.show();
  return true;
}

// --startup-box: starts the application from this program's folder, prints
// "box TITLE|TEXT" for the box start-up left open (line breaks as \r \n)
// or "no box", then closes the box as the user would (its callback may end
// the process).
int startup_box() {
  HeadlessHost h(HeadlessHost::Clock::Manual);
  if (!start_app(h)) return 3;
  h.run_until(h.now_ms(), &main_loop);
  kv::ui::Instance* box = nullptr;
  for (kv::ui::Instance* c = kv::ui::dialog_layer()->container->first_child; c; c = c->next)
    if (kv::ui::dialog_record(c) && kv::ui::is_visible(c)) box = c;
  if (!box) {
    std::printf("no box\n");
    return 0;
  }
  std::string text;
  for (char ch : u8(kv::ui::dialog_record(box)->text)) text += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
  std::printf("box %s|%s|%d\n", u8(kv::ui::dialog_record(box)->title).c_str(), text.c_str(),
              kv::ui::dialog_record(box)->kind);
  std::fflush(stdout);
  kv::ui::send_message(box, box, kv::ui::DIALOG_CLOSE, 0, 0);
  return 4;  // the box's callback should have ended the process
}

// --instance SHEET: the application as plenzo's main starts it (SIGTERM
// blocked for the message socket's thread), over a headless host on the
// system clock, started while another plenzo runs. Prints "window NAME" (the
// socket its viewer is given), starts its viewer on SHEET as the Nulvo
// button does, prints "built F" for each sheet it builds (F the format),
// and runs until its loop ends; answers the loop's result.
int instance(const std::string& sheet) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  HeadlessHost h(HeadlessHost::Clock::System);
  if (!start_app(h)) return 3;
  static std::u16string path;
  path = kv::text::from_utf8(sheet);
  kv::sheet::NulvoSheetHooks& hooks = window_state().configuration.sheet_flow.hooks();
  hooks.model_text = [] {
    std::printf("built %d\n", static_cast<int>(kv::sheet::sheet_options().format));
    std::fflush(stdout);
    return u"";
  };
  hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t*) {
    const size_t n = std::min(path.size(), capacity - 1);
    path.copy(out, n);
    out[n] = 0;
    return out;
  };
  std::printf("window %s\n", current_program_system()->window_socket().c_str());
  std::fflush(stdout);
  run_viewer(u"Docuvio.exe", (path + u" 201").c_str());
  const int result = h.run_until(h.now_ms() + 600000, &main_loop);
  current_shell()->global_exit();  // as after plenzo's loop: the message socket stops before the host goes
  return result;
}

// Makes every later call of the system calls `calls` fail with `error`, in
// every thread of the process (a thread already waiting in one fails when
// it calls again). A filter, not a descriptor limit: under an exhausted
// descriptor table the sanitizers' own checks fail as well.
bool fail_calls(std::initializer_list<int> calls, int error) {
  std::vector<sock_filter> code = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  uint8_t left = static_cast<uint8_t>(calls.size());
  for (int call : calls) code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), left--, 0));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// --socket-fault WHAT: the message socket as plenzo's main starts it (SIGTERM
// blocked for its thread) over a headless host, with WHAT failing under it:
// "eventfd", no descriptor to be had when it starts; "poll", every wait of
// its thread from a point on (a SIGTERM wakes a thread already waiting).
// Prints what the thread said in the meantime, then "stopped" once
// stop_message_socket returned, then sends itself SIGTERM; answers 0 when
// that did not end it.
int socket_fault(const std::string& what) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  HeadlessHost h(HeadlessHost::Clock::System);
  kv::ui::Context ui({.host = &h});
  kv::ui::ContextScope scope(ui);
  if (what == "eventfd") {
    if (!fail_calls({__NR_eventfd, __NR_eventfd2}, EMFILE)) return 3;
    if (!start_message_socket(u"socket fault")) return 3;
    stop_message_socket();
  } else {
    if (!start_message_socket(u"socket fault")) return 3;
    // The thread's standard error comes here: its line is the sign it ended.
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0) return 3;
    const int error_out = ::dup(2);
    ::dup2(said[1], 2);
    ::close(said[1]);
    if (!fail_calls({__NR_poll, __NR_ppoll}, EINVAL)) return 3;
    ::kill(::getpid(), SIGTERM);
    std::string line;
    char c = 0;
    while (::read(said[0], &c, 1) == 1 && c != '\n') line += c;
    stop_message_socket();
    ::dup2(error_out, 2);  // the pipe's last writer goes: what else was said follows
    char rest[512];
    for (ssize_t n; (n = ::read(said[0], rest, sizeof rest)) > 0;) line.append(rest, static_cast<size_t>(n));
    std::printf("%s\n", line.c_str());
  }
  std::printf("stopped\n");
  std::fflush(stdout);
  ::kill(::getpid(), SIGTERM);
  return 0;
}

// Under the name Docuvio: the viewer as the Nulvo button starts it, posting
// one option the viewer's way and printing "posted" or "not posted".
int viewer() {
  std::printf(docuvio::notify_main_program(docuvio::kOptionFormat, 2) ? "posted\n" : "not posted\n");
  return 0;
}

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_scratch = (fs::temp_directory_path() / ("kv-plenzo-app-" + std::to_string(getpid()))).string() + "/";
    fs::remove_all(g_scratch);
    const fs::path runtime = kv::test::make_runtime_folder(g_scratch + "root");
    setenv(kv::test::kPrivateRootVariable, (g_scratch + "root").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);  // Qt's, in the programs the tests start
    link_ports({});
    g_host = new HeadlessHost(HeadlessHost::Clock::Manual);
    ASSERT_TRUE(start_app(*g_host));
    pump();
    g_bound = plenzo::scan_binding();
    g_rows_at_start.take();
  }
  void TearDown() override {
    stop_message_socket();
    fs::remove_all(g_scratch);
  }
};

}  // namespace

HeadlessHost& app_host() { return *g_host; }

void pump(uint64_t ms) {
  render_frame();  // what direct calls changed, drawn (hit tests use the drawn bounds)
  g_host->run_until(g_host->now_ms() + ms, &main_loop);
}

const std::string& scratch() { return g_scratch; }

void link_ports(std::initializer_list<int> numbers) {
  const std::string dir = g_scratch + "ports";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A negative number links that port to nothing: it is not listed, and the
  // machine's own port of that number is hidden.
  for (int n : numbers)
    fs::create_symlink(n > 0 ? "/dev/null" : "/nonexistent/tty", dir + "/COM" + std::to_string(n > 0 ? n : -n));
  setenv("KESTRAVON_PORT_DIR", dir.c_str(), 1);
}

std::string u8(std::u16string_view s) { return kv::text::to_utf8(s); }

void AppTest::SetUp() {
  plenzo::scan_binding() = g_bound;
  // The program as it started: scan's rows as they were, no document, no
  // scanner identity.
  g_rows_at_start.put_back();
  plenzo::set_document_name(u"");
  plenzo::set_came_from_scanner(0);
  plenzo::store_machine_identity("", "", "");
  window_state().document_state = plenzo::DocumentState{};
}

void AppTest::TearDown() {
  plenzo::scan_binding() = g_bound;
  // Whatever a test left open goes: a box it did not answer, the page.
  close_dialogs();
  close_configuration_page(1);
  release_comm_lock();
  pump();
}

void close_dialogs() {
  using namespace kv::ui;
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c)) send_message(c, c, DIALOG_SHOW, 0, 0);
}

std::vector<std::string> status_lines() {
  std::vector<std::string> v;
  for (const StatusLine& l : operation_page().lines) v.push_back(u8(l.text));
  return v;
}

kv::ui::DialogRecord* top_dialog() {
  using namespace kv::ui;
  Instance* last = nullptr;
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c)) last = c;
  return last ? dialog_record(last) : nullptr;
}

std::vector<uint8_t> read_rgba(const fs::path& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> px;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return px;
  image.format = PNG_FORMAT_RGBA;
  px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) px.clear();
  *width = int(image.width);
  *height = int(image.height);
  return px;
}

uint32_t picture_pixel(const char* file, int x, int y) {
  int w = 0, h = 0;
  const std::vector<uint8_t> px = read_rgba(kBin / "img" / file, &w, &h);
  if (px.empty() || x < 0 || y < 0 || x >= w || y >= h) return 0;
  const uint8_t* p = &px[(size_t(y) * w + x) * 4];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

}  // namespace plenzo::test

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--startup-box") return plenzo::test::startup_box();
  if (argc == 3 && std::string(argv[1]) == "--instance") return plenzo::test::instance(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--socket-fault") return plenzo::test::socket_fault(argv[2]);
  if (std::filesystem::path(argv[0]).filename() == "Docuvio") return plenzo::test::viewer();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new plenzo::test::AppEnvironment);
  return RUN_ALL_TESTS();
}
