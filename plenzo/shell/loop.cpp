// The main loop: one record at a time from the host, what the window
// procedure does with it, the dispatch to the UI library, one frame after it.
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

namespace {

// The record main_loop owns while a record is being taken (pump_message
// registers it); 15 and 16 change nothing without one.
EventRecord* g_current = nullptr;
// Where a title-bar press grabbed the window; (0, 0) when no drag is on.
Point g_drag_origin;
// Set by left and right presses, cleared by their releases.
int32_t g_button_held = 0;

// Title bar: the strip down to y = 25; its minimise box spans x 753 to 784.
constexpr int kTitleBarBottom = 25;
constexpr int kMinimiseLeft = 753, kMinimiseRight = 784;

void fill(EventRecord& r, const EventRecord& raw) { r = raw; }

// What the window procedure does with one message from the host.
void window_proc(Host& h, const EventRecord& raw) {
  EventRecord* cur = g_current;
  if (!cur) return;
  switch (raw.type) {
    case kEventLeftDown:
      fill(*cur, raw);
      if (raw.b <= kTitleBarBottom) {
        if (raw.a >= kMinimiseLeft && raw.a <= kMinimiseRight)
          h.minimise();
        else
          g_drag_origin = {raw.a, raw.b};
      }
      break;
    case kEventLeftUp:
      fill(*cur, raw);
      set_cursor_shape(kCursorArrow);
      g_drag_origin = {};
      break;
    case kEventMouseMove:
      fill(*cur, raw);
      // Both coordinates non-zero, as the window procedure always asked.
      if (g_drag_origin.x != 0 && g_drag_origin.y != 0) {
        const Point p = h.cursor_position();
        h.move_window(p.x - g_drag_origin.x, p.y - g_drag_origin.y);
      }
      break;
    case kEventKeyDown:
    case kEventKeyUp:
      *cur = {raw.type, key_code(raw.a), 0};
      break;
    case kEventTimer:
    case kEventActivate:
    case kEventPaint:
      cur->type = raw.type;  // a and b stay as they were
      break;
    case kEventEnd:
    case kEventMiddleDown:
    case kEventRightDown:
    case kEventMiddleUp:
    case kEventRightUp:
    case kEventDoubleClick:
    case kEventChar:
    case kEventWheel:
    case kEventCommand:
      fill(*cur, raw);
      break;
    default:
      break;  // not translated: the record stays 18
  }
}

}  // namespace

bool pump_message(EventRecord& record) {
  Host* h = host();
  if (!h) return false;
  const UiEntryPoints& ui = ui_entry_points();
  if (ui.set_key_state) ui.set_key_state(kKeyControl, h->control_down() ? 1 : 0);
  g_current = &record;
  EventRecord raw;
  if (!h->wait_record(raw)) return false;
  window_proc(*h, raw);
  return true;
}

void dispatch_event(const EventRecord& r) {
  const UiEntryPoints& ui = ui_entry_points();
  kv::ui::Stage* stage = ui.stage ? ui.stage() : nullptr;
  switch (r.type) {
    case kEventLeftDown:
      g_button_held = 1;
      if (ui.dispatch_mouse_down) ui.dispatch_mouse_down(stage, r.a, r.b);
      break;
    case kEventRightDown:
      g_button_held = 1;
      if (ui.set_right_button) ui.set_right_button(stage, 1);
      if (ui.dispatch_mouse_down) ui.dispatch_mouse_down(stage, r.a, r.b);
      break;
    case kEventLeftUp:
      g_button_held = 0;
      if (ui.dispatch_mouse_up) ui.dispatch_mouse_up(stage, r.a, r.b);
      break;
    case kEventRightUp:
      g_button_held = 0;
      if (ui.dispatch_mouse_up) ui.dispatch_mouse_up(stage, r.a, r.b);
      if (ui.set_right_button) ui.set_right_button(stage, 0);
      break;
    case kEventMouseMove:
      if (ui.dispatch_mouse_move) ui.dispatch_mouse_move(stage, r.a, r.b, g_button_held);
      break;
    case kEventDoubleClick:
      if (ui.dispatch_double_click) ui.dispatch_double_click(stage, r.a, r.b);
      break;
    case kEventKeyDown:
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
      stop_system_timer();
      const int32_t next = ui.run_timers ? ui.run_timers() : -1;
      if (next != 0) start_system_timer(next);  // -1: no timer pending, stays stopped
      break;
    }
    case kEventActivate:
    case kEventPaint:
      if (ui.blit_back_buffer) ui.blit_back_buffer();
      break;
    case kEventCommand:
      if (const AppEntryPoints& app = app_entry_points(); app.command) app.command(r.a, r.b);
      break;
    default:
      break;  // middle button and the rest: nothing
  }
}

void render_frame() {
  const UiEntryPoints& ui = ui_entry_points();
  if (ui.stage_render_frame) ui.stage_render_frame();
  if (ui.stage_collect_deleted) ui.stage_collect_deleted(ui.stage ? ui.stage() : nullptr);
}

int main_loop() {
  EventRecord record;  // 18: nothing new
  for (;;) {
    const bool got = pump_message(record);
    if (!got) break;
    if (record.type == kEventEnd) break;
    if (record.type == kEventNothing) continue;
    dispatch_event(record);
    record.type = kEventNothing;
    render_frame();
  }
  g_current = nullptr;
  return 0;
}

}  // namespace plenzo
