// Start-up and the two ways out.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plenzo/shell/services.h"
#include "plenzo/shell/services/living.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

namespace {

constexpr char16_t kDefaultTitle[] = u"Kestravon Dravelkit";
constexpr uint32_t kMaskKey = 0x0000FF;  // pure red as a colour value 0x00BBGGRR

std::u16string exe_dir16() {
  char16_t buf[4096];
  exe_directory(buf, sizeof buf / sizeof buf[0]);
  return buf;
}

// The Exit command's end once the UI is down.
[[noreturn]] void end_process() {
  free_debug_console();
  const std::u16string fonts = exe_dir16() + u"temp_fnts.fpk";
  ::unlink(native_path(fonts.c_str()).c_str());  // a missing file is no error
  std::fflush(nullptr);
  // Worker threads of the scanner libraries may still run: end without
  // running static destructors under them.
  ::_exit(0);
}

// The shell that lives now: the one pointer through which callers with fixed
// signatures and no room for a shell argument (the Exit command from a
// control's listener, the host's loop callbacks) reach it.
Shell* g_current_shell = nullptr;

}  // namespace

Shell::Shell(const kv::ui::UiEntryPoints& ui, const AppEntryPoints& app)
    : ui_(ui), app_(app), previous_(enter_living(g_current_shell, this)) {}

Shell::~Shell() { leave_living(g_current_shell, this, &Shell::previous_); }

Shell* current_shell() { return g_current_shell; }

bool create_main_window(Host& h) {
  const Rect area = h.available_area();
  const int x = (area.right - kClientWidth) / 2;
  const int y = (area.bottom - kClientHeight) / 2;
  return h.create_window({x, y, x + kClientWidth, y + kClientHeight});
}

void Shell::apply_command_line(int argc, const char* const* argv) {
  if (argc != 2 && argc != 3) return;  // one or two arguments, else none counts
  const AppEntryPoints& app = app_;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "TRACE!!") == 0) {
      if (app.set_trace) app.set_trace(1);
    } else if (std::strcmp(argv[i], "MULTI!!") == 0) {
      if (ProgramSystem* system = current_program_system()) system->set_multi_instance(true);
    } else if (std::strcmp(argv[i], "2D!!") == 0) {
      if (app.set_force_2d) app.set_force_2d(1);
    }
  }
}

int Shell::global_init() {
  const kv::ui::UiEntryPoints& ui = ui_;
  if (ui.set_key_state)
    for (int32_t code = 0; code <= kKeyOther - 1; ++code) ui.set_key_state(code, 0);
  if (ui.render_init && ui.render_init() < 0) return -1;
  if (ui.stage_init) ui.stage_init();
  if (app_.build_main_window) app_.build_main_window();
  return 0;
}

void Shell::global_exit() {
  if (ui_.render_exit) ui_.render_exit();
  if (app_.app_exit) app_.app_exit();
  if (ui_.stage_exit) ui_.stage_exit();
}

void Shell::exit_application() {
  if (app_.leave_host_link) app_.leave_host_link();
  global_exit();
  if (ui_.destroy_back_buffer) ui_.destroy_back_buffer();
  end_process();
}

int Shell::shell_main(int argc, const char* const* argv) {
  const AppEntryPoints& app = app_;
  const kv::ui::UiEntryPoints& ui = ui_;
  if (app.load_libraries) app.load_libraries();
  apply_command_line(argc, argv);
  build_key_table();
  Host* h = host();
  if (!h || !create_main_window(*h)) {
    free_debug_console();
    return -1;
  }
  h->set_title(kDefaultTitle);
  const std::u16string mask = exe_dir16() + u"img/mask.bmp";
  shape_window_corners(*h, mask.c_str(), kMaskKey);
  if (ui.create_back_buffer) ui.create_back_buffer(h);
  if (global_init() != 0) {
    log_printf("globalInit error\n");
    return -1;
  }
  if (app.window_title)
    if (const char16_t* title = app.window_title()) h->set_title(title);
  h->show();
  const int result = main_loop();
  global_exit();
  if (ui.destroy_back_buffer) ui.destroy_back_buffer();
  free_debug_console();
  return result;
}

void exit_application() {
  if (Shell* s = current_shell()) s->exit_application();
  end_process();  // no shell: no UI to tear down
}

}  // namespace plenzo
