// The message and notification numbers several controls share. A control
// message goes to one control's MessageProc through send_message (p and n as
// listed); a notification reaches every listener registered on the control
// that raises it. Each control's own numbers stand in that control's header.
#pragma once
#include <cstdint>

#include "libplenzo/core/input/dispatch.h"  // NT_CLICKED, NT_ENTER, NT_ESCAPE
#include "libplenzo/core/stage/stage.h"     // MSG_SHOW, MSG_HIDE

namespace kv::ui {

// ---------------------------------------------------------------------------
// Common control messages

constexpr int32_t MSG_SET_SIZE = 0x8029;   // p = width, n = height (px)
// MSG_SHOW 0x802B and MSG_HIDE 0x802E: stage.h (show_instance sends them).
constexpr int32_t MSG_ON_ENTER = 0x802F;   // p = ListenerProc for NT_ENTER of the inner text
constexpr int32_t MSG_ON_ESCAPE = 0x8030;  // p = ListenerProc for NT_ESCAPE of the inner text
constexpr int32_t MSG_HSCROLL = 0x8060;    // p = scroll code, n = the scroll bar
constexpr int32_t MSG_VSCROLL = 0x8061;    // p = scroll code, n = the scroll bar
constexpr int32_t MSG_ENABLE = 0x8063;     // p = 1 enable, 0 disable
constexpr int32_t MSG_TREE_SELECT = 0x8064;  // p = a tree item: expanded and made the focus item

// ---------------------------------------------------------------------------
// Common notifications

// NT_CLICKED 0, NT_ENTER 0x9072, NT_ESCAPE 0x9073: dispatch.h.
constexpr int32_t NT_SELECTED = 0x9055;   // a selection or value was committed
constexpr int32_t NT_SELECTING = 0x9056;  // before a selection takes effect, or a list closes
constexpr int32_t NT_PRESSED = 0x9057;
constexpr int32_t NT_CELL_RCLICK = 0x9058;
constexpr int32_t NT_CELL_CLICK = 0x9059;
// Text fields: p = the text instance, n = the instance that contains it.
constexpr int32_t NT_TEXT_CHANGED = 0x9061;
// p = the characters, n = the address of their int32_t count (a negative count cancels).
constexpr int32_t NT_TEXT_BEFORE_SET = 0x9062;
constexpr int32_t NT_FOCUS = 0x9063;  // p = 1 gained, 0 lost; n = 0
// p = the text instance, n = the address of an int32_t that starts at 0 (-1 cancels).
constexpr int32_t NT_BEFORE_DELETE = 0x9064;
constexpr int32_t NT_DELETED = 0x9065;
constexpr int32_t NT_TEXT_SET = 0x9066;
constexpr int32_t NT_TOGGLED = 0x9070;        // p = the new state
constexpr int32_t NT_DIALOG_CLOSED = 0x9071;  // p = the dialog's result
constexpr int32_t NT_TREE_SELECTED = 0x9080;
constexpr int32_t NT_TREE_FIRST_EXPANDED = 0x9081;
constexpr int32_t NT_TREE_REMOVED = 0x9082;
constexpr int32_t NT_TREE_EXPANDED = 0x9083;  // expanded or collapsed
constexpr int32_t NT_CELL_CHANGED = 0x9090;

}  // namespace kv::ui
