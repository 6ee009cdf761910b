// The UI library as a shell drives it: one table of entry points, the
// library's own table, and the table-driven half of the shell's work (a
// record of types 1 to 16 and 19 to its receiver, one frame after it). The
// shell keeps the window procedure, the mouse button's state and what the
// application receives (type 17).
#pragma once
#include <cstdint>

#include "libplenzo/host/host.h"

namespace kv::ui {

struct Stage;

// An entry left null is skipped.
struct UiEntryPoints {
  int (*render_init)() = nullptr;  // negative on failure
  void (*render_exit)() = nullptr;
  void (*stage_init)() = nullptr;
  void (*stage_exit)() = nullptr;
  Stage* (*stage)() = nullptr;  // the stage handed to the calls below
  void (*set_right_button)(Stage*, int32_t down) = nullptr;
  void (*dispatch_mouse_down)(Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_mouse_up)(Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_double_click)(Stage*, int32_t x, int32_t y) = nullptr;
  void (*dispatch_mouse_move)(Stage*, int32_t x, int32_t y, int32_t button_held) = nullptr;
  void (*dispatch_mouse_leave)(Stage*, int32_t button_held) = nullptr;
  void (*dispatch_key_down)(Stage*, int32_t key_code) = nullptr;
  void (*dispatch_key_up)(Stage*, int32_t key_code) = nullptr;
  void (*dispatch_char)(Stage*, int32_t unit, int32_t high) = nullptr;
  void (*dispatch_wheel)(Stage*, int32_t wparam, int32_t lparam) = nullptr;
  void (*set_key_state)(int32_t key_code, int32_t down) = nullptr;
  // Fires due timers; the delay to the next one in ms, -1 when none is pending.
  int32_t (*run_timers)() = nullptr;
  void (*create_back_buffer)(kv::host::Host*) = nullptr;
  void (*destroy_back_buffer)() = nullptr;
  void (*blit_back_buffer)() = nullptr;  // presents the whole back buffer
  void (*stage_render_frame)() = nullptr;
  void (*stage_collect_deleted)(Stage*) = nullptr;
};

// The UI library's own table: render, stage, input dispatch, key states,
// timers and the back buffer.
const UiEntryPoints& library_entry_points();

// Hands one record to its receiver through `ui`: presses (1, 3) set
// `button_held` and releases (4, 6) clear it, moves (7) and the pointer
// leaving the window (19) pass it on; the right button's state brackets its
// press and release; key records (9, 11) store the key's state before their
// dispatch; a timer record (14) stops the system timer, runs the timers and
// arms it again for the next one; activation and paint (15, 16) present the
// back buffer. Other types, command records (17) among them, do nothing here.
void dispatch_record(const UiEntryPoints& ui, const kv::host::EventRecord& record, int32_t& button_held);

// One frame: render, then free what was deleted during the event.
void render_frame(const UiEntryPoints& ui);

}  // namespace kv::ui
