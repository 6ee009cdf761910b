// Combo boxes: "combox", a drop-down list box (the closed box shows the
// selected item's text and an arrow button; the list panel opens under or
// above it, modal and focused, with a scroll bar once it holds more items
// than its rows, and item tips), and "ecombox", the same with a one-line
// edit box in place of the box text. Driven by messages; a pick raises
// NT_SELECTED (n = the selection), a list closed without a pick
// NT_SELECTING, a press on the arrow NT_PRESSED, all with p = the box.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum ComboMessage : int32_t {
  COMBO_ADD_ITEM = 1,        // p = text (UTF-16), n = length; answers the index
  COMBO_SELECT_INDEX = 2,    // p = index (no notification)
  COMBO_OPEN = 3,
  COMBO_GET_TEXT = 4,        // p = buffer, n = capacity in characters
  COMBO_SET_ROWS = 5,        // p = rows shown before a scroll bar (items added later)
  COMBO_SET_WIDTH = 6,       // p = width (also MSG_SET_SIZE)
  COMBO_GET_SELECTION = 7,
  COMBO_SELECT_TEXT = 8,     // p = terminated text, n = int32_t* receiving the index or -1
  COMBO_CLEAR = 9,           // the box text and the tip table stay
  COMBO_SET_TIP = 10,        // p = terminated text, n = slot 0..6 (-1: the first empty one)
  COMBO_SET_TIP_MODE = 11,   // p = 0 texts, else image names under img/
  COMBO_GET_HIGHLIGHT = 12,
  COMBO_SET_TEXT = 13,       // ecombox: p = text, n = length (the first line only)
};

constexpr int32_t kComboTextClass = 0x4004;
constexpr int32_t kComboArrowClass = 0x4000;
constexpr int32_t kComboListId = 3;
constexpr int32_t kComboScrollBarId = 0xFFFE;
constexpr int32_t kComboTipEntries = 7;
constexpr int32_t kComboTipEntryUnits = 32;  // 31 characters and the terminator
constexpr int32_t kComboTipTableUnits = 256;  // 512 bytes: the mode, then the entries
constexpr int32_t kComboDefaultRows = 10;
// A list reaching below this window row opens above the box.
constexpr int32_t kComboListLimit = 609;

// A row slot: where a scrolled row is placed.
struct ComboSlot {
  int32_t x, y;
};

// The control data of a "combox" or "ecombox" instance (stage pool, zeroed).
struct ComboBox {
  int32_t selected;
  int32_t highlighted;
  int32_t count;
  int32_t max_rows;
  DynArray rows;  // Instance*, in item order
  int32_t first_visible, last_visible;
  DynArray slots;  // ComboSlot
  Instance* list_panel;
  Instance* scroll_bar;  // null until the list overflows
  Instance* arrow_button;
  Instance* arrow_image;
  Instance* box_text;
  Instance* highlight_bar;
  Instance* box;
  int32_t width, height;  // w and H, px
  int32_t arrow_width, arrow_height;
  int32_t text_width;
  int32_t row_height, row_gap, list_margin;
  int32_t row_class;
  int32_t list_x0, list_y0, list_x1, list_y1;
  char16_t* tip_table;  // "combox" only: null until a tip message
  int32_t list_above;
  int32_t editable;  // 1 for an "ecombox"
};

// The create hooks and message procedures.
int32_t combo_box_create(int32_t event, Instance* box, intptr_t x, intptr_t y);
int32_t editable_combo_create(int32_t event, Instance* box, intptr_t x, intptr_t y);
intptr_t combo_box_proc(int32_t message, Instance* sender, Instance* box, intptr_t p, intptr_t n);
ComboBox* combo_record(Instance* box);

// combox.def: the box height, colours 0-5 (box, list, highlight: line and
// fill) and class 0x4004 from font 0.
void load_combo_skin(const SkinProperty* block);

// Direct calls, for either box. The text of item `index` with its
// terminator when it is shorter than `capacity`: its length; else 0 and the
// buffer untouched (also for an index outside the items).
int32_t get_editable_combo_item_text(Instance* box, int32_t index, char16_t* buffer, int32_t capacity);
int32_t get_editable_combo_highlight(Instance* box);
// The box text: the edit box of an "ecombox", the 0x4004 text of a "combox".
Instance* get_editable_combo_edit_box(Instance* box);

// Shared by the two boxes (combo_box.cpp).
void combo_open(ComboBox* c);
Instance* combo_row(ComboBox* c, int32_t index);
void scroll_combo_list(ComboBox* c, int32_t d);
// One closed rectangle (0,0)-(a,b) with a 1-px line, the drawing cleared first.
void draw_combo_rect(Instance* instance, int32_t a, int32_t b, const uint8_t* line, const uint8_t* fill);
// A zeroed record with the starting values, set as the box's control data.
ComboBox* new_combo_record(Instance* box, int32_t editable);
// The box's instances and handlers once the record holds the sizes; the
// editable box passes its own box text.
void build_combo(ComboBox* c, Instance* box_text);

}  // namespace kv::ui
