// Three small controls: "panel" (a framed group box with an optional title
// bar: title, icon and a fold button raising NT_TOGGLED), "radio" (radio
// images at given positions, one selected, or check boxes toggling bits)
// and "progressBar" (a skinned bar whose fill shows value / max). Each has
// its create hook, message procedure and control data from the stage pool.
#pragma once
#include <cstdint>

#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// ---------------------------------------------------------------------------
// Panel

enum PanelMessage : int32_t {
  PANEL_SET_TITLE = 1,        // p = UTF-16 title (null: ignored)
  PANEL_GET_TITLE = 2,        // answers the title's characters
  PANEL_SET_ICON = 3,         // p = icon class, 0 removes it
  PANEL_SET_FOLD = 4,         // p = fold-button image class, 0 removes the button
  PANEL_SET_FOLD_STATE = 5,   // p = 0 or 1
  PANEL_GET_FOLD_STATE = 6,
  PANEL_SET_TITLE_STYLE = 7,  // p = flag
};

// Skin classes (panel.def): the title bar's left, right and middle pieces.
constexpr int32_t kPanelTitleLeft = 0x5401, kPanelTitleRight = 0x5402, kPanelTitleMiddle = 0x5403;
// Child ids of a panel.
constexpr int32_t kPanelTitleLabelId = 4, kPanelIconId = 5, kPanelFoldId = 0x5405;
constexpr int32_t kPanelTitleUnits = 256;  // 255 characters and the terminator
constexpr int32_t kDefaultPanelTitleHeight = 23;

struct PanelData {
  int32_t width, height;  // px, 400 x 400 at creation
  int32_t title_height;   // 0 until a title or icon is set
  char16_t title[kPanelTitleUnits];
  int32_t icon_class, fold_class;  // 0: none
  int32_t title_style;
};

// panel.def's block: colour 0 the line, 1 the body, font 0 the title; its
// height value (23 when the skin gives none) is every panel's title height.
void load_panel_skin(const SkinProperty* block);

int32_t panel_create(int32_t event, Instance* panel, intptr_t x, intptr_t y);
intptr_t panel_proc(int32_t message, Instance* sender, Instance* panel, intptr_t p, intptr_t n);
// The fold button's press, and the panel's destroy.
int32_t panel_event(int32_t event, Instance* owner, intptr_t x, intptr_t y);
void draw_panel(Instance* panel);
PanelData* panel_data(Instance* panel);

// ---------------------------------------------------------------------------
// Radio

enum RadioMessage : int32_t {
  RADIO_ADD_AT_Y = 1,   // p = y, n = id: the radio becomes vertical
  RADIO_ADD_AT_X = 2,   // p = x, n = id: the radio becomes horizontal
  RADIO_GET_ID = 3,     // the id of the selected entry; -1 when the selection is no entry
  RADIO_SELECT_ID = 4,  // p = id, no notification
};

// Skin classes: the radio strip (selected band from row 46) and the
// check-box images.
constexpr int32_t kRadioClass = 0x5429, kRadioSelectedRow = 46, kRadioHitSize = 13;
constexpr int32_t kRadioUnchecked = 0x6102, kRadioChecked = 0x575B;
constexpr int32_t kRadioEntries = 128;
// Check-box mode keeps one bit per entry in 32 bits.
constexpr int32_t kRadioMaskBits = 32;

struct RadioEntry {
  int32_t position;  // px along the layout axis
  int32_t id;        // id of the entry's image
};

struct RadioData {
  int32_t width, height;  // px, 350 x 400 at creation
  // Radio mode: the selected index. Check-box mode: a mask of entries 0 to 31.
  int32_t selection;
  int32_t count;
  int32_t vertical;
  int32_t multi;
  RadioEntry entries[kRadioEntries];
};

int32_t radio_create(int32_t event, Instance* radio, intptr_t x, intptr_t y);
intptr_t radio_proc(int32_t message, Instance* sender, Instance* radio, intptr_t p, intptr_t n);
int32_t radio_event(int32_t event, Instance* radio, intptr_t x, intptr_t y);
void draw_radio(Instance* radio);
// Check-box mode, and redraws.
void radio_set_multi(Instance* radio);
// The selection (index or mask); 0 for a null instance.
int32_t radio_get_selection(Instance* radio);
RadioData* radio_data(Instance* radio);

// ---------------------------------------------------------------------------
// Progress bar

enum ProgressMessage : int32_t {
  PROGRESS_SET_POS = 1,  // p = value, n = max
};

constexpr int32_t kProgressBackground = 0x4900, kProgressFill = 0x4901;

struct ProgressData {
  Instance* bar;   // background, id 1
  Instance* fill;  // id 2
  int32_t width, height;  // inner size, px
};

int32_t progress_bar_create(int32_t event, Instance* bar, intptr_t x, intptr_t y);
intptr_t progress_bar_proc(int32_t message, Instance* sender, Instance* bar, intptr_t p, intptr_t n);
void progress_bar_set_size(Instance* bar, int32_t w, int32_t h);
// value / max of the inner width; max <= 0 shows an empty fill, a negative
// value counts as 0, a value above max as max.
void progress_bar_set_pos(Instance* bar, int32_t value, int32_t max);
void draw_progress_frame(Instance* bar, int32_t w, int32_t h);
ProgressData* progress_data(Instance* bar);

}  // namespace kv::ui
