// A program the plenzo tests start for what needs a process of its own.
// Modes (argv[1]):
//   lock            takes the communication lock and prints the answer; then
//                   per input line "acquire" / "release" does that and prints
//                   the answer / "released", "launch" starts the companion
//                   (whose line comes on the same output);
//                   ends when its input closes
//   multi           the same with the multi-instance flag set
//   launch NAME [P] starts Ferroquill/NAME with P through run_companion; per
//                   input line "poll" prints poll_child_process()
//   view NAME P     the same with DovoverAviduvor/NAME through run_viewer
//   exit-app        runs the Exit command (prints what the shell calls)
//   loop-end        runs the shell until the window is closed, returns its result
//   local-ini       reads and writes local.ini, printing what it reads
//   xvfb-window MASK  a Qt window on the display with MASK cut and a test picture,
//                   "shown x y" once painted; ends when its input closes
// Started under any other name it is the companion: it prints its arguments
// and ends once a writer has opened and closed the fifo $KV_TEST_COMPANION_GO.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/host/headless_host.h"
#include "platform/text.h"
#include "plenzo/host/qt_host.h"
#include "plenzo/shell/services.h"
#include "plenzo/shell/shell.h"

using namespace kv::host;
using namespace plenzo;

namespace {

std::u16string wide(const char* s) { return kv::text::from_utf8(s); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int companion(int argc, char** argv) {
  // The fifo is open for reading before the line goes out, so the test can
  // open its other end at once; its closing ends the wait.
  const char* go = std::getenv("KV_TEST_COMPANION_GO");
  const int fd = go ? ::open(go, O_RDONLY | O_NONBLOCK) : -1;
  std::string line = "companion " + std::to_string(argc - 1);
  for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  say(line);
  if (fd >= 0) {
    // Not for ever: a test that failed before letting it go must not leave
    // it holding the test runner's output open.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 60000) < 0 && errno == EINTR) {
    }
  }
  return 0;
}

int lock(bool multi) {
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  ProgramSystem system;
  system.set_multi_instance(multi);
  say(std::to_string(acquire_comm_lock()));
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "acquire") say(std::to_string(acquire_comm_lock()));
    if (line == "release") {
      release_comm_lock();
      say("released");
    }
    if (line == "launch") run_companion(u"Downloader.exe", u"held");  // started while the lock is held
  }
  return 0;
}

int launch(int argc, char** argv) {
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  ProgramSystem system;
  if (argc < 3) return 2;
  const std::u16string name = wide(argv[2]);
  const std::u16string params = argc > 3 ? wide(argv[3]) : u"";
  if (std::string(argv[1]) == "view")
    run_viewer(name.c_str(), params.c_str());
  else
    run_companion(name.c_str(), argc > 3 ? params.c_str() : nullptr);
  for (std::string line; std::getline(std::cin, line);)
    if (line == "poll") say(std::to_string(poll_child_process()));
  return 0;
}

kv::ui::UiEntryPoints telling_ui() {
  kv::ui::UiEntryPoints ui;
  ui.render_exit = [] { say("render_exit"); };
  ui.stage_exit = [] { say("stage_exit"); };
  ui.destroy_back_buffer = [] { say("destroy_back_buffer"); };
  return ui;
}

AppEntryPoints telling_app() {
  AppEntryPoints app;
  app.leave_host_link = [] { say("leave_host_link"); };
  app.app_exit = [] { say("app_exit"); };
  return app;
}

int exit_app() {
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  const kv::ui::UiEntryPoints ui = telling_ui();
  const AppEntryPoints app = telling_app();
  Shell shell(ui, app);
  std::printf("buffered, not yet flushed\n");  // the Exit command flushes before it ends
  exit_application();
}

int loop_end(char** argv) {
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  const kv::ui::UiEntryPoints ui = telling_ui();
  const AppEntryPoints app = telling_app();
  Shell shell(ui, app);
  h.close();
  const char* args[] = {argv[0]};
  return shell.shell_main(1, args);
}

int local_ini() {
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  char16_t buf[64];
  auto read = [&](const char16_t* key, const char16_t* fallback, int size) {
    const int n = read_local_setting(key, fallback, buf, size);
    say(std::to_string(n) + " " + kv::text::to_utf8(buf));
  };
  read(u"Port", u"none", 64);
  say(std::to_string(write_local_setting(u"Port", u"COM3")));
  say(std::to_string(write_local_setting(u"Lang", u"caf\u00E9")));
  read(u"port", u"none", 64);  // names compare without case
  read(u"Lang", nullptr, 64);
  read(u"Port", nullptr, 3);  // cut to the size
  say(std::to_string(write_local_setting(u"Port", nullptr)));  // removes it
  read(u"Port", u"gone", 64);
  say(std::to_string(write_local_setting(u"Bad", u"a\nb")));  // would add a line
  read(u"Bad", u"none", 64);
  return 0;
}

// The test picture: pixel (x, y) is red x, green y (both mod 256), blue 0x80.
int xvfb_window(int argc, char** argv) {
  auto h = QtHost::open(argc, argv);
  if (!h) return 3;
  kv::ui::Context context({.host = h.get()});
  kv::ui::ContextScope current(context);
  if (!create_main_window(*h) || argc < 3) return 4;
  const std::u16string mask = wide(argv[2]);
  if (shape_window_corners(*h, mask.c_str(), 0x0000FF) < 0) return 5;
  const int stride = back_buffer_stride(kClientWidth);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * kClientHeight);
  for (int y = 0; y < kClientHeight; ++y)
    for (int x = 0; x < kClientWidth; ++x) {
      uint8_t* p = &bits[static_cast<size_t>(kClientHeight - 1 - y) * stride + x * 3];
      p[0] = 0x80;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
    }
  h->present({bits.data(), kClientWidth, kClientHeight, stride}, {0, 0, kClientWidth, kClientHeight});
  h->set_title(u"Kestravon Dravelkit");
  h->show();
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char c;
    if (::read(0, &c, 1) <= 0) {
      input.setEnabled(false);
      h->post_record({kEventEnd, 0, 0});
    }
  });
  for (EventRecord r; h->wait_record(r);) {
    if (r.type == kEventPaint) {
      h->widget()->repaint();
      QGuiApplication::sync();
      const Point p = h->window_position();
      say("shown " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    if (r.type == kEventEnd) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  if (self.substr(self.rfind('/') + 1) != "plenzo_test_child") return companion(argc, argv);
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "lock") return lock(false);
  if (mode == "multi") return lock(true);
  if (mode == "launch" || mode == "view") return launch(argc, argv);
  if (mode == "exit-app") return exit_app();
  if (mode == "loop-end") return loop_end(argv);
  if (mode == "local-ini") return local_ini();
  if (mode == "xvfb-window") return xvfb_window(argc, argv);
  return 2;
}
