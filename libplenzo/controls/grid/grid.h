// The "Grid" control: a table of rows under a header row, with a vertical
// scroll bar, row selection, row tips, column resizing by the header
// dividers and in-cell editors (combo, text, digits, number, date and time).
//
// Rows are ordinary (the grid copies every text it shows) or bound (switched
// on with GRID_BIND_ROWS before the first row): a bound row only points at
// texts and two flag bytes (modified, keep) of the caller, so an edit lands
// in the caller's record. Every text the grid writes in place is bounded: a
// copied text is reallocated when a longer one replaces it, a borrowed text
// carries its capacity (units, terminator included) and a longer write is
// cut to capacity - 1 units and the terminator. Borrowed texts given
// without a capacity (messages 16, 17/20, 21) are taken as 256 units.
//
// Results that carry a row, a text, an editor or the editor array are
// pointers in an intptr_t; so are the row arguments of the messages.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

constexpr int32_t kGridMaxColumns = 16;
constexpr int32_t kGridNameUnits = 64;
// The capacity of a borrowed text given without one, and the most an
// editor's commit reads (255 units and the terminator).
constexpr int32_t kGridDefaultTextUnits = 256;
constexpr int32_t kGridOptionUnits = 1023;  // of a combo editor's option text

enum GridMessage : int32_t {
  GRID_ADD_COLUMN = 1,           // p = name, n = width; answers the index or 0xFFFF
  GRID_SET_COLUMN_WIDTH = 2,     // p = column, n = width
  GRID_SET_COLUMN_BOLD = 3,      // p = column
  GRID_SET_VALUE_COLUMN = 4,     // p = column
  GRID_SET_COLUMN_COLOUR = 5,    // p = column, n = const uint8_t[4] R, G, B, A
  GRID_SET_TRAILING_IMAGE = 6,   // p = column, n = class id
  GRID_SET_MIN_WIDTH = 7,        // p = column, n = width
  GRID_ADD_BOUND_ROW = 16,       // p = char16_t* [column_count], n = uint8_t[2] (modified, keep)
  GRID_SET_ROW_TIP = 17,         // p = row, n = text (borrowed)
  GRID_SET_ROW_DATA = 18,        // p = row index | column << 16, n = value
  GRID_SET_ROW_EDITORS = 19,     // p = row, n = Instance* [column_count]
  GRID_SET_ROW_TIP_ALT = 20,     // as 17
  GRID_SET_VALUE_TEXT = 21,      // p = row, n = text (borrowed)
  GRID_GET_CELL_TEXT = 22,       // p = row, n = column
  GRID_GET_ROW = 23,             // p = row index
  GRID_SET_ROW_VALUE = 24,       // p = row, n = text copied over column 1
  GRID_SET_ROW_TIP_TEXT = 25,    // p = row, n = text copied over the tip
  GRID_GET_ROW_EDITORS = 26,     // p = row
  GRID_SET_ROW_CHECKED = 27,     // p = row, n = 0 or 1
  GRID_ROW_OF_EDITOR = 28,       // p = editor
  GRID_GET_ROW_TIP = 29,         // p = row
  GRID_SET_TIP_MARKUP = 30,      // p = flag
  GRID_ENABLE_ROW_CHECK = 31,    // p = row
  GRID_MULTI_SELECT = 32,
  GRID_SELECT_ROW = 33,          // p = index
  GRID_ADD_TO_SELECTION = 34,    // p = index
  GRID_SELECT_NEXT = 35,
  GRID_SELECT_PREVIOUS = 36,
  GRID_GET_SELECTED_ROW = 37,
  GRID_GET_SELECTED_INDEX = 38,
  GRID_GET_SELECTION = 39,       // p = int32_t array or null; answers the count
  GRID_CLEAR_SELECTION = 40,
  GRID_DESELECT_ROW = 41,        // p = index
  GRID_GET_CELL_POSITION = 42,   // p = row index, n = column; answers x << 16 | y, or -1
  GRID_GET_ROW_DATA = 43,        // p = row index, n = column
  GRID_GET_ROW_CHECKED = 44,     // p = row, or 0 and n = row index
  GRID_NEW_COMBO_EDITOR = 48,    // p = id, n = option text "A|B\tip|C"
  GRID_NEW_TEXT_EDITOR = 49,     // p = id, n = non-null
  GRID_NEW_NUMBER_EDITOR = 50,   // p = id, n = non-null
  GRID_GET_INSTANCE_ID = 51,     // p = instance
  GRID_NEW_DIGITS_EDITOR = 52,   // p = id, n = non-null
  GRID_NEW_NOTHING = 53,
  GRID_NEW_DATE_EDITOR = 54,     // p = id, n = non-null
  GRID_REBUILD = 0xF0,
  GRID_CLEAR = 0xF1,
  GRID_BIND_ROWS = 0xF2,
  GRID_GET_ROW_COUNT = 0xF3,
  GRID_REMOVE_ROW = 0xF4,        // p = index
  GRID_SHOW_ROW_NUMBERS = 0xF5,
  GRID_MOVE_ROW = 0xF6,          // p = from, n = to
  GRID_FLAT_FRAME = 0xF7,
  GRID_SET_FIXED_WIDTH = 0xF8,   // p = column, n = flag
};

constexpr int32_t kGridRefused = 0xFFFF;

// Class ids of the grid skin and the bound-mode check marks (button skin).
constexpr int32_t kGridHeaderClass = 0x5200;
constexpr int32_t kGridValueImage = 0x5202;
constexpr int32_t kGridDateEditorClass = 0x520A;
constexpr int32_t kGridChecked = 0x6101;
constexpr int32_t kGridUnchecked = 0x6102;

// Child ids inside a grid.
constexpr int32_t kGridHeaderId = 1, kGridBodyId = 2, kGridScrollBarId = 3, kGridDividerId = 40;
constexpr int32_t kGridFirstBodyObject = 10, kGridFirstHeaderObject = 50;

struct GridColumn {
  int32_t trailing_image;
  int32_t user_value;
  char16_t name[kGridNameUnits];
  int32_t value_column;
  int32_t width;
  int32_t min_width;
  int32_t bold;
  int32_t fixed_width;
  const int32_t* image_table;  // class ids; non-null for an image column
  int32_t single_image;
  Instance* divider;
  uint8_t text_colour[4];
  int32_t image_count;  // entries of a built-in state table; 0 for a caller's table
};

struct GridRow {
  int32_t data[kGridMaxColumns];
  char16_t* text[kGridMaxColumns];  // image columns: a byte string
  char16_t* tip;
  Instance* cell_editor[kGridMaxColumns];
  uint8_t cell_colour[kGridMaxColumns][4];
  int32_t selected;
  int32_t checked;
  int32_t has_check;
  uint8_t* modified;  // bound rows: the caller's byte
  uint8_t* keep;      // modified + 1
  GridRow* next;
  // What the row knows of its buffers: capacities in units (terminator
  // included) and which of them it copied (bit c: text[c], bit 16: the tip).
  int32_t capacity[kGridMaxColumns];
  int32_t tip_capacity;
  uint32_t owned;
};

struct GridRecord {
  int32_t x0, y0;
  int32_t width, height;
  Instance* header;
  Instance* scroll_bar;
  Instance* body;
  int32_t header_height, row_height;
  int32_t row_count;
  int32_t top_row;
  int32_t single_select;
  GridRow* rows;
  int32_t column_count;
  GridColumn columns[kGridMaxColumns];
  int32_t bound_rows;
  int32_t tip_markup;
  int32_t row_numbers;
  int32_t flat_frame;
  // Beyond the model: the instance, the unread spare flag, and the last
  // object ids the previous build used.
  Instance* self;
  int32_t spare_flag;
  int32_t last_body_id, last_header_id;
  int32_t layout_held;  // grid_hold_layout: rows come without a layout each
};

// One cell of grid_add_row: a text (copied) or a state 0/1 (a one-unit
// buffer for a single-image column).
struct GridCellArg {
  GridCellArg(const char16_t* t) : text(t), state(0) {}  // NOLINT: implicit on purpose
  GridCellArg(int s) : text(nullptr), state(s) {}        // NOLINT
  const char16_t* text;
  int32_t state;
};

// The create hook, the MessageProc and the skin slot.
int32_t grid_create(int32_t event, Instance* grid, intptr_t x, intptr_t y);
intptr_t grid_proc(int32_t message, Instance* sender, Instance* grid, intptr_t p, intptr_t n);
void load_grid_skin(const SkinProperty* block);
const SkinProperty& grid_skin();
// The scroll-bar allowance (16 until the skin is loaded).
int32_t grid_scroll_allowance();
GridRecord* grid_record(Instance* grid);

// Rows. An ordinary row; null on a bound grid or when memory runs out.
GridRow* grid_add_row(Instance* grid, const int32_t* data, const char16_t* tip, const GridCellArg* cells,
                      int32_t count);
GridRow* grid_add_row(Instance* grid, const int32_t* data, const char16_t* tip,
                      std::initializer_list<GridCellArg> cells);
// A bound row (bound grids only): one text per column with its capacity
// (null capacities: 256 each), and the caller's two flag bytes.
GridRow* grid_add_bound_row(Instance* grid, char16_t* const* texts, const int32_t* capacities, uint8_t* flags);
// Many rows at once: while held, adding rows lays nothing out; the release
// lays the grid out once.
void grid_hold_layout(Instance* grid, bool held);
// A borrowed tip with its capacity.
void grid_set_row_tip(Instance* grid, GridRow* row, char16_t* text, int32_t capacity);

// Columns and cells.
int32_t grid_set_column_icons(Instance* grid, int32_t column, intptr_t type);
int32_t grid_get_cell_value(Instance* grid, int32_t row, int32_t column);
int32_t grid_width(Instance* grid);
int32_t grid_column_count(Instance* grid);
int32_t grid_column_width(Instance* grid, int32_t column);
void grid_set_column_image_list(Instance* grid, int32_t column, const int32_t* table);
void grid_set_column_state(Instance* grid, int32_t column, int32_t state);
char16_t* grid_cell_text(Instance* grid, int32_t row, int32_t column);
void grid_set_cell_text(Instance* grid, const char16_t* text, int32_t row, int32_t column);
void grid_copy_cell_bytes(Instance* grid, int32_t column, int32_t row, const uint8_t* bytes, int32_t length);
void grid_refresh(Instance* grid);

// The divider being dragged (one for the program), or null.
Instance* grid_dragged_divider();

}  // namespace kv::ui
