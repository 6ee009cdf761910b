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
#include "plenzo/app/program.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/host/qt_host.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

const AppEntryPoints& application_entry_points() {
  static const AppEntryPoints table = [] {
    AppEntryPoints t;
    t.load_libraries = [] {
      if (Program* p = current_program()) p->load_libraries_at_start();
    };
    t.set_trace = [](int32_t on) {
      if (const auto& b = plenzo::scan_binding(); b.SetTraceinfile) b.SetTraceinfile(on);
    };
    t.set_force_2d = [](int32_t on) {
      if (Program* p = current_program()) p->binding().set_force_2d(on);
    };
    t.build_main_window = &build_main_window;
    t.window_title = [] {
      const char16_t* title = main_window_title();
      if (!start_message_socket(title ? title : u"Kestravon Dravelkit"))
        if (Program* p = current_program()) p->end_at_start(kNoOwnSocketText);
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
  FatalBox fatal_box = nullptr;
  if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
    fatal_box = [](const char16_t* text) {
      QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromUtf16(text));
    };
  Program program(fatal_box);  // the binding, started programs and lock of the run
  // The UI library's one context for the whole run; its print dialog
  // prints through the program's print jobs.
  kv::print::PrintJobs printing(&printed_header_texts);
  kv::ui::Context ui({.host = h.get(), .print = printing.services()});
  kv::ui::ContextScope current(ui);
  Shell shell(kv::ui::library_entry_points(), application_entry_points());  // the one of the run
  return shell.shell_main(argc, argv);
}

}  // namespace plenzo
