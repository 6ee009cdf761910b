// The two tables of entry points through which plenzo's shell reaches the UI
// library and the application; an entry left null is skipped.
#pragma once
#include <cstdint>

#include "libplenzo/host/host.h"

namespace kv::ui {
struct Stage;  // the UI core's scene
}

namespace plenzo {

struct UiEntryPoints {
  int (*render_init)() = nullptr;  // negative on failure
  void (*render_exit)() = nullptr;
  void (*stage_init)() = nullptr;
  void (*stage_exit)() = nullptr;
  kv::ui::Stage* (*stage)() = nullptr;  // the stage handed to the calls below
  void (*set_right_button)(kv::ui::Stage*, int32_t down) = nullptr;
  void (*dispatch_mouse_down)(kv::ui::Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_mouse_up)(kv::ui::Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_double_click)(kv::ui::Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_mouse_move)(kv::ui::Stage*, int32_t x, int32_t y, int32_t button_held) = nullptr;
  void (*dispatch_key_down)(kv::ui::Stage*, int32_t key_code) = nullptr;
  void (*dispatch_key_up)(kv::ui::Stage*, int32_t key_code) = nullptr;
  void (*dispatch_char)(kv::ui::Stage*, int32_t unit, int32_t high) = nullptr;
  void (*dispatch_wheel)(kv::ui::Stage*, int32_t wparam, int32_t lparam) = nullptr;
  void (*set_key_state)(int32_t key_code, int32_t down) = nullptr;
  // Fires due timers; the delay to the next one in ms, -1 when none is pending.
  int32_t (*run_timers)() = nullptr;
  void (*create_back_buffer)(kv::host::Host*) = nullptr;
  void (*destroy_back_buffer)() = nullptr;
  void (*blit_back_buffer)() = nullptr;  // presents the whole back buffer
  void (*stage_render_frame)() = nullptr;
  void (*stage_collect_deleted)(kv::ui::Stage*) = nullptr;
};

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

// Installs the tables (copied); null installs an empty one.
void set_entry_points(const UiEntryPoints* ui, const AppEntryPoints* app);
const UiEntryPoints& ui_entry_points();
const AppEntryPoints& app_entry_points();

}  // namespace plenzo
