// The main loop: one record at a time from the host, what the window
// procedure does with it, the dispatch to the UI library, one frame after it.
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

namespace {

// Title bar: the strip down to y = 25 drags the window. The minimise box is
// where the minimise sprite's face is drawn (32 x 16 at (753, 26)), so a
// press minimises only there.
constexpr int kTitleBarBottom = 25;
constexpr int kMinimiseLeft = 753, kMinimiseRight = 784, kMinimiseTop = 26, kMinimiseBottom = 41;

bool on_minimise_box(const EventRecord& r) {
  return r.a >= kMinimiseLeft && r.a <= kMinimiseRight && r.b >= kMinimiseTop && r.b <= kMinimiseBottom;
}

void fill(EventRecord& r, const EventRecord& raw) { r = raw; }

}  // namespace

void Shell::window_proc(Host& h, const EventRecord& raw) {
  EventRecord* cur = current_;
  if (!cur) return;
  switch (raw.type) {
    case kEventLeftDown:
      fill(*cur, raw);
      if (on_minimise_box(raw))
        h.minimise();
      else if (raw.b <= kTitleBarBottom)
        drag_origin_ = {raw.a, raw.b};
      break;
    case kEventLeftUp:
      fill(*cur, raw);
      set_cursor_shape(kCursorArrow);
      drag_origin_ = {};
      break;
    case kEventMouseMove:
      fill(*cur, raw);
      // Both coordinates non-zero, as the window procedure always asked.
      if (drag_origin_.x != 0 && drag_origin_.y != 0) {
        const Point p = h.cursor_position();
        h.move_window(p.x - drag_origin_.x, p.y - drag_origin_.y);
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
    case kEventMouseLeave:  // a title-bar drag goes on: its moves still come
      fill(*cur, raw);
      break;
    default:
      break;  // not translated: the record stays 18
  }
}

bool Shell::pump_message(EventRecord& record) {
  Host* h = host();
  if (!h) return false;
  if (ui_.set_key_state) ui_.set_key_state(kKeyControl, h->control_down() ? 1 : 0);
  current_ = &record;
  EventRecord raw;
  if (!h->wait_record(raw)) return false;
  window_proc(*h, raw);
  return true;
}

void Shell::dispatch_event(const EventRecord& r) {
  if (r.type == kEventCommand) {
    if (app_.command) app_.command(r.a, r.b);
    return;
  }
  kv::ui::dispatch_record(ui_, r, button_held_);
}

void Shell::render_frame() { kv::ui::render_frame(ui_); }

int Shell::main_loop() {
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
  current_ = nullptr;
  return 0;
}

void dispatch_event(const EventRecord& record) {
  if (Shell* s = current_shell()) s->dispatch_event(record);
}

void render_frame() {
  if (Shell* s = current_shell()) s->render_frame();
}

int main_loop() {
  Shell* s = current_shell();
  return s ? s->main_loop() : 0;
}

}  // namespace plenzo
