// Framed one-line edits: "textEdit" (text with an optional per-character
// filter and two change callbacks) and "numEdit" (a decimal number checked
// against a range and, optionally, a partner that must hold a smaller or a
// larger number, explained in the tip popup while the check fails). Each
// embeds an edit box (id 2) over the edit skin's shape 0x4301 (id 1).
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// ---------------------------------------------------------------------------
// textEdit

enum TextEditMessage : int32_t {
  TEXTEDIT_SET_TEXT = 1,         // p = NUL-terminated text (replaces)
  TEXTEDIT_GET_TEXT = 2,         // p = buffer, n = capacity in characters; answers the count
  TEXTEDIT_SELECT_ALL = 3,
  TEXTEDIT_SET_DIMMED = 4,       // p = flag
  TEXTEDIT_SET_MAX_LENGTH = 5,   // p = characters
  TEXTEDIT_SET_FILTER = 6,       // p = TextEditFilter or 0
  TEXTEDIT_ON_TEXT_SET = 7,      // p = TextEditCallback, n = its value
  TEXTEDIT_ON_TEXT_CHANGED = 8,  // p = TextEditCallback, n = its value
};

// Non-zero rejects the character; typing and pasting stop at it.
using TextEditFilter = int32_t (*)(char16_t ch, Instance* text_edit);
using TextEditCallback = void (*)(intptr_t value);

// The textEdit's control data is its edit box.
Instance* text_edit_box(Instance* text_edit);
int32_t text_edit_create(int32_t event, Instance* text_edit, intptr_t x, intptr_t y);
intptr_t text_edit_proc(int32_t message, Instance* sender, Instance* text_edit, intptr_t p, intptr_t n);

// ---------------------------------------------------------------------------
// numEdit

enum NumEditMessage : int32_t {
  NUMEDIT_SET_RANGE = 1,          // p = minimum, n = maximum (no new check)
  NUMEDIT_NOT_BELOW_SENDER = 2,   // the sender becomes the lower partner
  NUMEDIT_NOT_ABOVE_SENDER = 3,   // the sender becomes the upper partner
  NUMEDIT_SET_TEXT = 4,           // p = NUL-terminated text
  NUMEDIT_GET_VALUE = 5,          // answers the last number that passed
  NUMEDIT_SELECT_ALL = 6,
  NUMEDIT_SET_DIMMED = 7,         // p = flag
  NUMEDIT_IS_VALID = 8,           // answers 1 when the check passes
};

// The check's result.
enum NumEditError : int32_t {
  kNumEditOk = 0,
  kNumEditOutOfRange = 1,  // or not a number
  kNumEditAbovePartner = 2,
  kNumEditBelowPartner = 3,
};

// The control data of a numEdit (stage pool, zeroed).
struct NumEditRecord {
  int32_t lower_partner;  // 1: not smaller than the partner's value
  int32_t upper_partner;  // 1: not bigger than it
  Instance* partner;
  Instance* instance;
  Instance* edit_box;
  Instance* background;
  int32_t minimum, maximum;
  int32_t value;  // the last number that passed
  int32_t error;
  int32_t hovered;
  int32_t frame_width, frame_height;
};

NumEditRecord* num_edit_record(Instance* num_edit);
int32_t num_edit_create(int32_t event, Instance* num_edit, intptr_t x, intptr_t y);
intptr_t num_edit_proc(int32_t message, Instance* sender, Instance* num_edit, intptr_t p, intptr_t n);

}  // namespace kv::ui
