// The debug log, the clock and the one system timer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "libplenzo/host/host.h"
#include "platform/clock.h"

namespace kv::host {

namespace {

constexpr int32_t kTimerMinimum = 10;  // the window system's shortest period

// The current host's console record; null without a host or a console.
Host::DebugConsole* console() {
  Host* h = host();
  return h ? h->service_state.console.get() : nullptr;
}

}  // namespace

int create_debug_console(const char16_t* title) {
  Host* h = host();
  if (!h) return -1;  // nowhere to keep it
  auto& console = h->service_state.console;
  if (!console) console = std::make_unique<Host::DebugConsole>();
  console->title = title ? title : u"Debug";
  return 1;
}

void open_debug_console(int on) {
  if (Host::DebugConsole* c = console()) c->open = on != 0;  // standard error is the console
}

void free_debug_console() {
  if (Host* h = host()) h->service_state.console.reset();
}

int log_printf(const char* format, ...) {
  const Host::DebugConsole* c = console();
  if (!c || !c->open || !format) return 0;
  char line[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return 0;
  std::string text(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
  for (char& c : text)
    if (c == '\t') c = '^';
  host()->write_log(text);  // a console is kept only on a host
  return static_cast<int>(text.size());
}

uint32_t tick_count() {
  if (Host* h = host()) return static_cast<uint32_t>(h->now_ms());
  return kv::clock::tick();
}

void stop_system_timer() {
  Host* h = host();
  if (!h || !h->service_state.timer_armed) return;
  h->stop_timer();
  h->service_state.timer_armed = false;
}

int start_system_timer(int32_t ms) {
  Host* h = host();
  if (!h) return 0;
  if (ms < 0) {  // no timer pending: stays stopped until armed again
    stop_system_timer();
    return 0;
  }
  h->start_timer(static_cast<uint32_t>(std::max(ms, kTimerMinimum)));
  h->service_state.timer_armed = true;
  return 1;
}

void sleep_ms(uint32_t ms) {
  if (Host* h = host())
    h->sleep_ms(ms);
  else
    kv::clock::sleep(ms);
}

}  // namespace kv::host
