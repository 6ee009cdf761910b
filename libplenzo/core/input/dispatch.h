// Input from the shell's loop to the stage: hit testing with the modal
// stack, the pressed (capture), hovered and focused containers, and the
// editing keys of a focused text field. Coordinates are window pixels.
// Handlers run inside these calls; every call answers 0.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// Notifications a focused text field raises for its keys, with p = the
// text instance and n = the owner of its parent container.
constexpr int32_t NT_CLICKED = 0;
constexpr int32_t NT_ENTER = 0x9072;   // Tab, Return
constexpr int32_t NT_ESCAPE = 0x9073;  // Escape

// Left or right button pressed: raw event 0 on the walk, the focus moves to
// the front-most focusable container under the point, the target becomes
// the capture and gets 8.
int32_t dispatch_mouse_down(Stage* stage, int32_t x, int32_t y);
// Raw event 1 on the walk; 9 (click) or 10 to the capture, 12 to a new
// hover, 11 to a hover left behind; the capture ends.
int32_t dispatch_mouse_up(Stage* stage, int32_t x, int32_t y);
// Not dragging: raw event 2 on the walk, hover 11/12. Dragging (low 16 bits
// of `dragging` non-zero): 3 or 4 to the capture, nothing else.
int32_t dispatch_mouse_move(Stage* stage, int32_t x, int32_t y, int32_t dragging);
// The pointer left the window: the hover ends (11), as no move will end it
// now. While a button is held (low 16 bits of `dragging`) nothing changes:
// the pressed container keeps the pointer, whose moves and release still
// come wherever they happen.
int32_t dispatch_mouse_leave(Stage* stage, int32_t dragging);
// Raw event 0 on the walk, 18 to the target; focus and capture unchanged.
int32_t dispatch_double_click(Stage* stage, int32_t x, int32_t y);
// 17 with the wheel message's words to the focused container.
int32_t dispatch_wheel(Stage* stage, int32_t a, int32_t b);
// A focused text field's editing keys first, then 5 (code, 0).
int32_t dispatch_key_down(Stage* stage, int32_t code);
int32_t dispatch_key_up(Stage* stage, int32_t code);
// A typed UTF-16 unit for a focused text field.
int32_t dispatch_char(Stage* stage, int32_t ch, int32_t extra);
// 19 (on) or 20 to every live, visible, enabled container that asks for
// it, parents before children.
int32_t broadcast_event(Stage* stage, int32_t on);

void set_capture(Stage* stage, Container* container);
Container* get_capture(Stage* stage);

// Move on the global stage.
int32_t stage_mouse_move(int32_t x, int32_t y, int32_t dragging);

// Whether the point (window pixels) hits the container, whose global
// matrix is `m`: a text container through its field's rectangle, others
// through their content bounds cut by the clips of their ancestors (up to
// the top modal container). Edges count.
bool hit_test(Stage* stage, Container* container, const Matrix& m, int32_t x, int32_t y);

}  // namespace kv::ui
