// A record to its receiver through a table, and the frame after it.
#include "libplenzo/core/entry/entry.h"

namespace kv::ui {

using namespace kv::host;

// The stage is fetched once, before the switch. It is null when the table has no stage entry, and
// it is still passed to every dispatch. button_held is the shell's own variable, kept between
// calls. Moves and leaves therefore report 1 from a press until the next release.
void dispatch_record(const UiEntryPoints& ui, const EventRecord& r, int32_t& button_held) {
  Stage* stage = ui.stage ? ui.stage() : nullptr;
  switch (r.type) {
    case kEventLeftDown:
      button_held = 1;
      if (ui.dispatch_mouse_down) ui.dispatch_mouse_down(stage, r.a, r.b);
      break;
    case kEventRightDown:
      button_held = 1;
      // The right-button flag is set before the down dispatch and, on release, cleared only after
      // the up dispatch. The receiver sees the right button down during both its press and its
      // release.
      if (ui.set_right_button) ui.set_right_button(stage, 1);
      if (ui.dispatch_mouse_down) ui.dispatch_mouse_down(stage, r.a, r.b);
      break;
    case kEventLeftUp:
      button_held = 0;
      if (ui.dispatch_mouse_up) ui.dispatch_mouse_up(stage, r.a, r.b);
      break;
    case kEventRightUp:
      button_held = 0;
      if (ui.dispatch_mouse_up) ui.dispatch_mouse_up(stage, r.a, r.b);
      if (ui.set_right_button) ui.set_right_button(stage, 0);
      break;
    case kEventMouseMove:
      if (ui.dispatch_mouse_move) ui.dispatch_mouse_move(stage, r.a, r.b, button_held);
      break;
    case kEventMouseLeave:
      if (ui.dispatch_mouse_leave) ui.dispatch_mouse_leave(stage, button_held);
      break;
    case kEventDoubleClick:
      if (ui.dispatch_double_click) ui.dispatch_double_click(stage, r.a, r.b);
      break;
    case kEventKeyDown:
      // The key state is stored before dispatch, so a handler that reads key states sees its own
      // key as already down.
      if (ui.set_key_state) ui.set_key_state(r.a, 1);
      if (ui.dispatch_key_down) ui.dispatch_key_down(stage, r.a);
      break;
    case kEventChar:
      if (ui.dispatch_char) ui.dispatch_char(stage, r.a, r.b);
      break;
    case kEventKeyUp:
      if (ui.set_key_state) ui.set_key_state(r.a, 0);
      if (ui.dispatch_key_up) ui.dispatch_key_up(stage, r.a);
      break;
    case kEventWheel:
      if (ui.dispatch_wheel) ui.dispatch_wheel(stage, r.a, r.b);
      break;
    case kEventTimer: {
      // The system timer is stopped before the timers run. It is armed again afterwards with the
      // delay run_timers returns; a table without run_timers yields -1.
      stop_system_timer();
      const int32_t next = ui.run_timers ? ui.run_timers() : -1;
      if (next != 0) start_system_timer(next);  // -1: no timer pending, stays stopped
      break;
    }
    case kEventActivate:
    case kEventPaint:
      if (ui.blit_back_buffer) ui.blit_back_buffer();
      break;
    default:
      break;  // middle button, commands and the rest: nothing
  }
}

// Rendering comes first, so the frame is drawn before the stage frees what was deleted.
void render_frame(const UiEntryPoints& ui) {
  if (ui.stage_render_frame) ui.stage_render_frame();
  if (ui.stage_collect_deleted) ui.stage_collect_deleted(ui.stage ? ui.stage() : nullptr);
}

}  // namespace kv::ui
