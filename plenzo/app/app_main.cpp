// The program over the Qt host.
#include "plenzo/app/app.h"

#include <signal.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer.h"
#include "plenzo/app/main_window.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/host/qt_host.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

const UiEntryPoints& application_ui_entry_points() {
  static const UiEntryPoints table = [] {
    UiEntryPoints t;
    t.render_init = [] { return static_cast<int>(kv::ui::render_init()); };
    t.render_exit = &kv::ui::render_exit;
    t.create_back_buffer = [](Host* window) { kv::ui::create_back_buffer(window); };
    t.destroy_back_buffer = &kv::ui::destroy_back_buffer;
    t.blit_back_buffer = &kv::ui::blit_back_buffer;
    t.stage_render_frame = &kv::ui::stage_render_frame;
    t.stage_init = [] { kv::ui::stage_init(); };
    t.stage_exit = [] { kv::ui::stage_exit(); };
    t.stage = &kv::ui::current_stage;
    t.set_right_button = &kv::ui::set_right_button;
    t.set_key_state = &kv::ui::set_key_state;
    t.stage_collect_deleted = &kv::ui::stage_collect_deleted;
    t.dispatch_mouse_down = [](kv::ui::Stage* s, int32_t x, int32_t y) { kv::ui::dispatch_mouse_down(s, x, y); };
    t.dispatch_mouse_up = [](kv::ui::Stage* s, int32_t x, int32_t y) { kv::ui::dispatch_mouse_up(s, x, y); };
    t.dispatch_double_click = [](kv::ui::Stage* s, int32_t x, int32_t y) { kv::ui::dispatch_double_click(s, x, y); };
    t.dispatch_mouse_move = [](kv::ui::Stage* s, int32_t x, int32_t y, int32_t held) {
      kv::ui::dispatch_mouse_move(s, x, y, held);
    };
    t.dispatch_key_down = [](kv::ui::Stage* s, int32_t code) { kv::ui::dispatch_key_down(s, code); };
    t.dispatch_key_up = [](kv::ui::Stage* s, int32_t code) { kv::ui::dispatch_key_up(s, code); };
    t.dispatch_char = [](kv::ui::Stage* s, int32_t unit, int32_t high) { kv::ui::dispatch_char(s, unit, high); };
    t.dispatch_wheel = [](kv::ui::Stage* s, int32_t a, int32_t b) { kv::ui::dispatch_wheel(s, a, b); };
    t.run_timers = &kv::ui::run_timers;
    return t;
  }();
  return table;
}

const AppEntryPoints& application_entry_points() {
  static const AppEntryPoints table = [] {
    AppEntryPoints t;
    t.load_libraries = &load_libraries_at_start;
    t.set_trace = [](int32_t on) {
      if (const auto& b = plenzo::scan_binding(); b.SetTraceinfile) b.SetTraceinfile(on);
    };
    t.set_force_2d = [](int32_t on) { plenzo::set_force_2d(on); };
    t.build_main_window = &build_main_window;
    t.window_title = [] {
      const char16_t* title = main_window_title();
      start_message_socket(title ? title : u"Kestravon Dravelkit");
      return title;
    };
    t.app_exit = &application_exit;
    t.command = &on_sheet_command;
    t.leave_host_link = [] {
      const auto& b = plenzo::scan_binding();
      if (b.IsConneted && b.IsConneted() != 0 && b.ExitHostLinkMode) b.ExitHostLinkMode();
    };
    return t;
  }();
  return table;
}

int plenzo_main(int argc, char** argv) {
  // SIGTERM ends the loop as a closed window does: the message socket's
  // thread takes it, so it is blocked before any thread starts.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  std::unique_ptr<QtHost> h = QtHost::open(argc, argv);  // Qt takes its own options out of argv
  if (!h) return 1;  // the reason is on standard error
  // The box needs a display the user sees; offscreen the text on standard
  // error is all.
  if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
    set_fatal_box([](const char16_t* text) {
      QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromUtf16(text));
    });
  // The UI library's one context for the whole run.
  kv::ui::Context ui({.host = h.get()});
  kv::ui::ContextScope current(ui);
  set_entry_points(&application_ui_entry_points(), &application_entry_points());
  return shell_main(argc, argv);
}

}  // namespace plenzo
