// The window's commands: the two drop-down menus, the tool bar, the tools
// page and the document commands they request.
#include <iterator>
#include <string>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/timer/timer.h"
#include "libplenzo/host/host.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;

namespace {

struct ToolButton {
  int32_t id;  // the sprite's id and its picture's class
  int32_t shift;
};

constexpr ToolButton kTools[] = {
    {0x5708, 16}, {0x5709, 16}, {0x5701, 36}, {0x5702, 36}, {0x5703, 36}, {0x5704, 36}, {0x5705, 36},
    {0x5706, 36}, {0x5707, 36}, {130, 60},    {131, 60},    {132, 60},    {133, 60},
};
static_assert(std::size(kTools) == kToolButtons);

CommandWindowState& state() { return window_state().commands; }

// The button of a tool sprite, -1 for none.
int tool_of(Instance* sprite) {
  for (int i = 0; i < kToolButtons; ++i)
    if (sprite && state().tool_sprites[i] == sprite) return i;
  return -1;
}

int32_t picture_class(int32_t id) {
  switch (id) {
    case 130: return 0x5774;
    case 131: return 0x5776;
    case 132: return 0x5775;
    case 133: return 0x5777;
    default: return id;
  }
}

void shift_picture(int tool, bool hovered) {
  if (Instance* picture = find_child(state().tool_sprites[tool], 1))
    move_instance(picture, 0, hovered ? 0 : kTools[tool].shift);
}

void open_menu(int index) {
  if (Instance* m = state().menus[index]) send_message(m, m, MENU_OPEN, 0, 0);
}

void press_action(int32_t id) {
  switch (id) {
    case 0x5709: window_state().document_commands.request_document_command(5); break;
    case 0x5701: open_menu(0); break;
    case 0x5702: window_state().document_commands.request_document_command(8); break;
    case 0x5703: window_state().document_commands.request_document_command(6); break;
    case 0x5704: window_state().document_commands.request_document_command(7); break;
    case 0x5705: open_menu(1); break;
    case 0x5706: window_state().document_commands.show_about_box(); break;
    case 0x5707: window_state().document_commands.show_help_box(); break;
    case 130: window_state().operation_flow.start_tool(0); break;
    case 131: window_state().operation_flow.start_tool(1); break;
    case 132: window_state().operation_flow.start_tool(2); break;
    case 133: close_configuration_page(1); break;
    default: break;  // 0x5708: the title bar's minimise area
  }
}

int32_t on_tool_button(int32_t event, Instance* sprite, intptr_t, intptr_t) {
  const int t = tool_of(sprite);
  if (t < 0) return 0;
  if (event == kEventHover) {
    shift_picture(t, true);
    set_cursor_shape(kCursorHand);
  } else if (event == kEventHoverEnd) {
    shift_picture(t, false);
    set_cursor_shape(kCursorArrow);
  } else if (event == kEventTargetPress) {
    shift_picture(t, false);
    press_action(kTools[t].id);
  }
  return 0;
}

// The tool-bar button whose face (its sprite's clip) holds the window point,
// or null.
const ToolButton* tool_bar_button_at(int32_t x, int32_t y) {
  for (int i = 0; i < kToolButtons; ++i) {
    const ToolButton& t = kTools[i];
    Instance* sprite = state().tool_sprites[i];
    if (t.id < 0x5701 || t.id > 0x5707 || !sprite || !is_visible(sprite)) continue;
    if (point_in_clip(sprite, x - instance_screen_x(sprite), y - instance_screen_y(sprite)) == 1) return &t;
  }
  return nullptr;
}

// A press outside an open menu closes it (the menu's own handler); one on
// another tool-bar button then does what that button does, so the menu
// does not swallow it. A press on the menu's own button only closes it.
int32_t on_menu_host_press(int32_t event, Instance* host, intptr_t x, intptr_t y) {
  const int index = host == state().menus[1] ? 1 : 0;
  if (EventHandler close = state().menu_host_press[index]) close(event, host, x, y);
  const Stage* s = current_stage();
  const ToolButton* t = s ? tool_bar_button_at(s->press_x, s->press_y) : nullptr;
  if (t && t->id != (index == 0 ? 0x5701 : 0x5705)) press_action(t->id);
  return 0;
}

void run_requested(void* command) {
  window_state().document_commands.request_document_command(static_cast<int32_t>(reinterpret_cast<intptr_t>(command)));
}

// The pick comes in the middle of the menu's own press handling: the command
// runs right after it, on the timer wheel.
void request_after_pick(int32_t command) {
  add_timer(reinterpret_cast<void*>(static_cast<intptr_t>(command)), 0, &run_requested);
}

intptr_t on_file_menu(int32_t, Instance*, Instance*, intptr_t, intptr_t item) {
  static const int32_t kCommands[] = {0, 1, 2, 3, 5};
  if (item >= 0 && item < 5) request_after_pick(kCommands[item]);
  return 0;
}

intptr_t on_diagnostic_menu(int32_t, Instance*, Instance*, intptr_t, intptr_t item) {
  if (item == 0) request_after_pick(9);
  if (item == 1) request_after_pick(11);
  return 0;
}

}  // namespace

int32_t picture_class_width(int32_t class_id) {
  // A BITMAP class of a skin file is a shape of its picture's size.
  const int32_t w = class_width(class_id);
  return w > 0 ? w : 0;
}

Instance* tool_sprite(int32_t id) {
  for (int i = 0; i < kToolButtons; ++i)
    if (kTools[i].id == id) return state().tool_sprites[i];
  return nullptr;
}

Instance* main_menu(int index) { return index == 0 || index == 1 ? state().menus[index] : nullptr; }

void build_tool_buttons(Instance* main_page) {
  const int32_t sprite_class = find_control_class(u"normalSprite");
  int32_t next_x = 8;
  for (int i = 0; i < kToolButtons; ++i) {
    const ToolButton& t = kTools[i];
    int32_t x = 0, y = 0;
    bool shown = true;
    switch (t.id) {
      case 0x5708: x = 753, y = 10; break;
      case 0x5709: x = picture_class_width(0x5708) + 755, y = 10; break;
      case 130: x = 54, y = 406, shown = false; break;
      case 131: x = 502, y = 406, shown = false; break;
      case 132: x = 278, y = 406, shown = false; break;
      case 133: x = 726, y = 406, shown = false; break;
      default:  // the tool-bar row, left to right
        x = next_x, y = 37;
        next_x += picture_class_width(t.id);
        break;
    }
    Instance* sprite = create_instance(sprite_class, main_page, x, y, shown ? kCreateVisible : 0, t.id);
    state().tool_sprites[i] = sprite;
    if (!sprite) continue;
    // The picture is a strip of its two looks; the sprite shows the row in
    // its face and is hit there alone, so what lies below gets the pointer.
    create_instance(picture_class(t.id), sprite, 0, t.shift, kCreateVisible, 1);
    set_container_clip_bounds(sprite, 0, t.shift, picture_class_width(picture_class(t.id)), 2 * t.shift);
    for (int32_t event : {kEventTargetPress, kEventHover, kEventHoverEnd})
      set_event_handler(sprite, event, &on_tool_button);
  }
}

void build_main_menus(int32_t first_id) {
  const int32_t menu_class = find_control_class(u"menuList");
  Instance* root = get_root();
  // The dialog layer takes the id after the first menu, so the second menu
  // goes above it rather than replacing it.
  Instance** menus = state().menus;
  menus[0] = create_instance(menu_class, root, 100, 75, kCreateVisible, first_id);
  menus[1] = create_instance(menu_class, root, 430, 75, kCreateVisible, first_id + 2);
  if (Instance* m = menus[0]) {
    send_message(m, m, MSG_SET_SIZE, 230, 110);
    for (const char16_t* item : {u"New Configuration", u"Open Configuration"})
      send_message(m, m, MENU_ADD_ITEM, reinterpret_cast<intptr_t>(item), 0);
    send_message(m, m, MENU_ADD_SEPARATOR, 0, 0);
    for (const char16_t* item : {u"Save", u"Save As"})
      send_message(m, m, MENU_ADD_ITEM, reinterpret_cast<intptr_t>(item), 0);
    send_message(m, m, MENU_ADD_SEPARATOR, 0, 0);
    send_message(m, m, MENU_ADD_ITEM, reinterpret_cast<intptr_t>(u"Exit"), 0);
    send_message(m, m, MENU_SET_DISABLED, 2, 1);
    send_message(m, m, MENU_SET_DISABLED, 3, 1);
    add_listener(m, m, NT_SELECTED, &on_file_menu);
  }
  if (Instance* m = menus[1]) {
    send_message(m, m, MSG_SET_SIZE, 200, 60);
    for (const char16_t* item : {u"On-line Diagnostic", u"Ferroquill Premium"})
      send_message(m, m, MENU_ADD_ITEM, reinterpret_cast<intptr_t>(item), 0);
    add_listener(m, m, NT_SELECTED, &on_diagnostic_menu);
  }
  for (int index : {0, 1})
    if (Instance* m = menus[index])
      state().menu_host_press[index] = set_event_handler(m, kEventTargetPress, &on_menu_host_press);
}

}  // namespace plenzo
