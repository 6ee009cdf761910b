// Labels, edit boxes and rectangle drawing. A label is a read-only text
// (class 0x4100) placed everywhere; an edit box is an editable one-line
// text (class 0x4300) that numEdit, textEdit and ecombox embed. Both are
// driven by messages; the text field does their text work.
#pragma once
#include <cstdint>
#include <string>

#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// ---------------------------------------------------------------------------
// Labels

enum LabelMessage : int32_t {
  LABEL_SET_FONT = 1,           // p = face, n = const LabelFont*
  LABEL_SET_TEXT = 2,           // p = characters, n = count (replaces)
  LABEL_SET_COLOR = 3,          // p = const Rgba*
  LABEL_SET_BACKGROUND = 4,     // p = const Rgba*
  LABEL_SET_NO_BACKGROUND = 5,  // p = flag
  LABEL_SET_BOLD_ITALIC = 6,    // p = bold, n = italic
  LABEL_AUTOSIZE_BALANCED = 7,  // autosize, then wrapped near the golden ratio
  LABEL_AUTOSIZE = 8,
  LABEL_WRAP_TO_WIDTH = 9,  // p = width
  LABEL_SET_FONT_SIZE = 10,  // p = px
  LABEL_SET_WRAP = 12,       // p = flag
};

struct LabelFont {
  int32_t size, italic, bold;
  uint8_t red, green, blue, alpha;
};

// A visible 100 x 15 label without background box whose texts have their
// Tabs expanded and carriage returns dropped; null when it cannot be made.
Instance* create_label(Instance* parent, int32_t x, int32_t y, int32_t id);
intptr_t label_proc(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);
// The text as a label `width` px wide shows it whole: cut, it ends in an
// ellipsis (labels draw in "arial" at 12 px).
std::u16string fitted_label_text(const char16_t* text, int32_t count, int32_t width, bool bold);
// The width of the text in a label, px (without the field's margins).
int32_t label_text_width(const char16_t* text, int32_t count, bool bold);
// The text fitted as fitted_label_text, in any face and size (px).
std::u16string fitted_text(const char16_t* text, int32_t count, int32_t width, const char16_t* face, int32_t size,
                           bool bold);

// ---------------------------------------------------------------------------
// Edit boxes

enum EditBoxMessage : int32_t {
  EDIT_GET_SELECTION = 1,      // p = buffer, n = most characters; answers the count
  EDIT_INSERT_TEXT = 2,        // p = characters, n = count: at the caret
  EDIT_SET_NO_BACKGROUND = 3,  // p = flag
  EDIT_SET_BACKGROUND = 4,     // p = const Rgba*
  EDIT_SET_TEXT_COLOR = 5,     // p = const Rgba*
  EDIT_SET_PASSWORD = 6,
  EDIT_SET_MAX_LENGTH = 7,  // p = most characters
  EDIT_SET_TEXT = 8,        // p = characters, n = count (replaces)
  EDIT_TAKE_FOCUS = 9,
  EDIT_GET_TEXT = 10,       // p = buffer, n = its size in characters; answers the count
  EDIT_TEXT_POINTER = 17,   // p = int32_t* for the length; answers the terminated character array
};

// The edit box's control data: its focus flag, then seven fields that
// belong to the control embedding it (zero otherwise; see numEdit and
// textEdit for their use). Pointer-sized, as they hold links and callbacks.
struct EditBoxRecord {
  int32_t focused;
  intptr_t embedder[7];
};

// A visible one-line editable text of 100 px and one line high at (x, y);
// null when it cannot be made.
Instance* create_edit_box(Instance* parent, int32_t x, int32_t y, int32_t id);
EditBoxRecord* edit_box_record(Instance* edit_box);
intptr_t edit_box_proc(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);

// Keys for an edit box held by another control: `holder`'s control data is
// the edit box instance.
void edit_key_right(Instance* holder);
void edit_key_home(Instance* holder);
void edit_key_left(Instance* holder);
void edit_key_back(Instance* holder);
void edit_type_char(Instance* holder, char16_t ch);

// ---------------------------------------------------------------------------
// Rectangles in an instance's drawing records (pixels)

// Fill style, the four corners, end of path.
void fill_rectangle(Instance* instance, Rgba colour, int32_t left, int32_t top, int32_t bottom, int32_t right);
// The outline with the current line style; no end of path.
void stroke_rectangle(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void clear_instance_drawing(Instance* instance);
// From n on, the first class id without a record, plus one.
int32_t next_class_id_after_used(int32_t n);

}  // namespace kv::ui
