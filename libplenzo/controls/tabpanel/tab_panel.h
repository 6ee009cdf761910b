// "TabPanel": a strip of tab headers (92 px each, wider for a caption that
// needs it up to a limit, an optional close box, scroll arrows when they do
// not fit) above a framed page area. Each tab
// owns a list of instances that the panel shows while the tab is current
// and hides otherwise. Without tabs the strip shows one "Welcome" header.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum TabPanelMessage : int32_t {
  TAB_ADD = 1,              // p = index to insert after (-1: at the end), n = caption; answers the new index
  TAB_REMOVE = 2,           // p = index
  TAB_ADD_ITEM = 3,         // p = tab index, n = instance
  TAB_SELECT = 4,           // p = index
  TAB_SET_CLOSABLE = 5,     // p = tab index, n = flag
  TAB_KEEP_PAGES = 6,       // p = flag: a removed tab's items are hidden (1) or removed (0)
  TAB_REMOVE_ALL = 7,
  TAB_FIND = 8,             // p = caption: its index, -1 when none, 0 for null
  TAB_SHOW_ITEMS = 9,       // MSG_SHOW to every item of the current tab
  TAB_SET_BACKGROUND = 10,  // p = tab index, n = class id (0: the default)
  TAB_RECORD = 16,          // p = index: the TabRecord (tab_at)
  TAB_ITEM = 17,            // p = tab index, n = item index: the item, null outside the tab's items
};

// Skin classes (tab.def).
constexpr int32_t kTabEmptyPage = 0x5100, kTabPage = 0x5101, kTabHeaderCurrent = 0x5102, kTabHeader = 0x5103,
                  kTabDefaultPage = 0x5104, kTabClose = 0x5105, kTabLeftArrow = 0x5106, kTabRightArrow = 0x5107;
// Child ids: of the panel, and of the strip for the arrows.
constexpr int32_t kTabPageContainerId = 1, kTabPageAreaId = 2, kTabStripId = 3;
constexpr int32_t kTabLeftArrowId = 510, kTabRightArrowId = 511;
constexpr int32_t kTabHeaderWidth = 92;      // the narrowest header, and one arrow step
constexpr int32_t kTabHeaderMaxWidth = 200;  // wider captions end in an ellipsis
constexpr int32_t kTabCaptionUnits = 64;  // 63 characters and the terminator
constexpr int32_t kTabItemSlots = 64;     // at most 63 items: a null slot ends the list

struct TabRecord {
  char16_t caption[kTabCaptionUnits];
  int32_t item_count;
  int32_t closable;
  int32_t background_class;  // 0: kTabDefaultPage
  Instance* items[kTabItemSlots];
  TabRecord* next;
};

struct TabPanelData {
  TabRecord* first_tab;
  int32_t width, height;  // px, 400 x 400 at creation
  int32_t keep_pages;
  int32_t count;
  int32_t current;
  int32_t scroll_x;  // x of the first header in the strip
  Instance* page_area;
  Instance* page_container;
  Instance* tab_strip;
};

int32_t tab_panel_create(int32_t event, Instance* panel, intptr_t x, intptr_t y);
intptr_t tab_panel_proc(int32_t message, Instance* sender, Instance* panel, intptr_t p, intptr_t n);
// The strip's press, hover and leave, and the panel's destroy.
int32_t tab_strip_event(int32_t event, Instance* owner, intptr_t x, intptr_t y);
TabPanelData* tab_panel_data(Instance* panel);
// The width of the header of a tab with that caption: room for the caption
// whole, from kTabHeaderWidth up to kTabHeaderMaxWidth.
int32_t tab_header_width(const char16_t* caption);

// Tab i, clamped to the last tab (also for a negative i). On a panel
// without tabs: a placeholder record, not counted, that the next add_tab
// takes over.
TabRecord* tab_at(Instance* panel, int32_t i);
// Answers the new tab's index.
int32_t add_tab(Instance* panel, int32_t after, const char16_t* caption);
// Nothing for an index outside the tabs or the current one; raises
// NT_SELECTED (i, previous).
void select_tab(Instance* panel, int32_t i);
// Removes tab i (clamped as tab_at) after NT_SELECTING (index, count);
// nothing on a panel without tabs.
void remove_tab(Instance* panel, int32_t i);
void tab_panel_layout(Instance* panel);

}  // namespace kv::ui
