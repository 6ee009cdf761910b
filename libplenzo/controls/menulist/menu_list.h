// "menuList": a pop-up menu of text items, separators, check marks and
// nested submenus. A top-level menu is three objects: the host (the
// "menuList" instance, whose clip spans the whole window so that, modal
// while open, it catches every press), its panel (the visible box, id 1)
// and the highlight bar in the panel. A submenu is a sprite in its parent's
// panel that is its own host and panel. Picking an item raises NT_SELECTED
// (p = the menu's panel, n = the item's index) on the host, or on the
// submenu for a submenu's item.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum MenuMessage : int32_t {
  MENU_CLOSE = 1,
  MENU_OPEN = 2,
  MENU_IS_OPEN = 3,        // 1 while the panel is shown
  MENU_ADD_ITEM = 4,       // p = text (UTF-16, terminated), n = submenu instance or 0
  MENU_ADD_SEPARATOR = 5,
  MENU_SET_DISABLED = 6,   // p = index, n = flag
  MENU_NEW_SUBMENU = 7,    // answers the new submenu instance
  MENU_SET_CHECKED = 8,    // p = index, n = flag
};
// MSG_SET_SIZE (0x8029) with p = the width.

constexpr int32_t kMenuDefaultWidth = 223;
constexpr int32_t kMenuRowHeight = 26;
constexpr int32_t kMenuHighlightClass = 0x4201;
// Window pixels a submenu keeps inside.
constexpr int32_t kMenuWindowRight = 822, kMenuWindowBottom = 609;

// Colours.
constexpr Rgba kMenuBoxFill{242, 242, 242, 255};
constexpr Rgba kMenuBoxLine{206, 206, 206, 255};
constexpr Rgba kMenuSeparatorUpper{206, 206, 206, 255};
constexpr Rgba kMenuSeparatorLower{250, 250, 250, 255};
constexpr Rgba kMenuDisabledText{210, 210, 210, 255};
constexpr Rgba kMenuEnabledText{0, 0, 0, 255};
constexpr Rgba kMenuArrow{0, 0, 0, 255};

// One per menu (stage pool, zeroed): the control data of host, panel and
// highlight bar alike.
struct MenuRecord {
  int32_t item_count;
  int32_t width;    // px
  int32_t hovered;  // -1 for none
  Instance* highlight;
  int32_t highlight_width, highlight_height;  // the natural size of shape 0x4201, px
  Instance* highlight_shape;
  Instance* panel;
  Instance* close_target;  // the panel whose menu a pick closes
  Instance* host;
  int32_t is_submenu;
  Instance* parent_panel;
  DynArray items;  // Instance*, one per item
  int32_t next_y;
  int32_t id_counter;  // the next child of the panel gets id_counter + 2
  DynArray separators;  // Instance*: removed with the items by MSG_SET_SIZE
};

// The control data of one item instance.
struct MenuItem {
  MenuRecord* menu;
  Instance* submenu;
  int32_t has_submenu;
  int32_t index;
  int32_t y;
  int32_t disabled;
  int32_t checked;
  Instance* check_image;
  Instance* text;
};

// The create hook of "menuList" (also run on a submenu's sprite, which
// already carries its record).
int32_t menu_list_create(int32_t event, Instance* instance, intptr_t x, intptr_t y);
// The build the hook runs: answers the panel.
Instance* build_menu_list(Instance* instance);
intptr_t menu_list_proc(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);
MenuRecord* menu_record(Instance* menu);
// Item i's instance (null outside 0 .. item_count - 1).
Instance* menu_item(MenuRecord* menu, int32_t index);

// Text class 0x4200 of the items: flags 0xB0, face copied into the pool,
// size in px.
void define_menu_text_class(const char16_t* face, const uint8_t* colour, int32_t italic, int32_t bold,
                            int32_t size);

}  // namespace kv::ui
