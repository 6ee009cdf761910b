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
  const kv::ui::UiEntryPoints& ui = ui_entry_points();
  if (ui.set_key_state) ui.set_key_state(kKeyControl, h->control_down() ? 1 : 0);
  g_current = &record;
  EventRecord raw;
  if (!h->wait_record(raw)) return false;
  window_proc(*h, raw);
  return true;
}

void dispatch_event(const EventRecord& r) {
  if (r.type == kEventCommand) {
    if (const AppEntryPoints& app = app_entry_points(); app.command) app.command(r.a, r.b);
    return;
  }
  kv::ui::dispatch_record(ui_entry_points(), r, g_button_held);
}

void render_frame() { kv::ui::render_frame(ui_entry_points()); }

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
