// "assicInputPlug": a modal dialog in which the user types display text (see
// ascii/ascii_names.h) or inserts tokens from two panels of 34 keys, and
// which hands back the bytes and their display text by notification:
// NT_SELECTED (p = bytes, n = count), then NT_PRESSED (p = the display
// characters of the accepted part, n = their count) on OK, both with the
// text "some thing error" and n = 0 when nothing resulted; NT_SELECTING
// (p = the control) on Cancel.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum AsciiInputMessage : int32_t {
  ASCII_INPUT_SHOW = 1,          // shows the dialog (modal), the focus to the edit
  ASCII_INPUT_HIDE = 2,
  ASCII_INPUT_SET_TEXT = 3,      // p = NUL-terminated display text (an empty one is ignored)
  ASCII_INPUT_SET_MAX_BYTES = 4,  // p = count
  ASCII_INPUT_SET_TITLE = 5,     // p = NUL-terminated title
};

// Skin classes (assic_input.def): the header arrow and the highlight strip.
constexpr int32_t kAsciiArrowClass = 0x4500;
constexpr int32_t kAsciiHighlightClass = 0x4502;
constexpr int32_t kAsciiKeys = 34;
constexpr int32_t kAsciiDialogWidth = 440, kAsciiDialogTall = 310, kAsciiDialogShort = 155;

// One key panel: its sprite, the header holding the arrow, the key grid and
// the grid's highlight bar.
struct AsciiPanel {
  Instance* panel;
  Instance* header;
  Instance* arrow;
  Instance* keys;
  int32_t collapsed;
  Instance* highlight;
};

// The control's data (stage pool, zeroed).
struct AsciiInputData {
  Instance* control;
  Instance* dialog;  // null once the dialog is gone
  DynArray bytes;    // uint8_t: the result of the last OK
  DynArray display;  // char16_t: the accepted part of the last OK
  Instance* edit;
  Instance* edit_text;
  Instance* ok_button;
  Instance* cancel_button;
  Instance* clear_button;
  AsciiPanel special;   // serial names
  AsciiPanel function;  // keyboard names
  int32_t max_bytes;    // 0x7FFFFFFF at creation
};

// One key's data (stage pool): the byte its tip shows, its row of the name
// tables, the panel's highlight and the owner.
struct AsciiKey {
  int32_t value;
  int32_t index;
  Instance* highlight;
  AsciiInputData* owner;
};

int32_t ascii_input_create(int32_t event, Instance* control, intptr_t x, intptr_t y);
intptr_t ascii_input_proc(int32_t message, Instance* sender, Instance* control, intptr_t p, intptr_t n);
AsciiInputData* ascii_input_data(Instance* control);

// The token a key inserts: its name in brackets, or "[%d]" when the name
// would read back as another byte (the keyboard's ESC stands for 0x06,
// while [ESC] reads back as 0x1B). Answers the units written (at most 15).
int32_t ascii_key_token(int32_t index, int32_t keyboard, char16_t* out);

}  // namespace kv::ui
