// The two tables of entry points through which plenzo's shell reaches the UI
// library (kv::ui::UiEntryPoints, libplenzo/core/entry/entry.h) and the
// application; an entry left null is skipped. The shell holds them
// (plenzo/shell/shell.h: Shell).
#pragma once
#include <cstdint>

#include "libplenzo/core/entry/entry.h"
#include "libplenzo/host/host.h"

namespace plenzo {

struct AppEntryPoints {
  void (*load_libraries)() = nullptr;    // first thing at start-up
  void (*set_trace)(int32_t on) = nullptr;  // "TRACE!!"
  void (*set_force_2d)(int32_t on) = nullptr;  // "2D!!"
  void (*build_main_window)() = nullptr;  // last step of global_init
  // The window title once the UI is up; null keeps "Kestravon Dravelkit".
  const char16_t* (*window_title)() = nullptr;
  void (*app_exit)() = nullptr;  // run by global_exit
  void (*command)(int32_t id, int32_t value) = nullptr;  // type-17 records
  void (*leave_host_link)() = nullptr;  // exit_application, before the teardown
};

}  // namespace plenzo
