// Sprite markup: the small picture language of the tip popup. A markup is
// "W,H,{elements}": the box size, then image elements <keys,"path"> and
// text elements [keys,"text"]. Keys take a value up to the next ','
// ("width=16,"); the flags "italic" and "bold" take none; the quoted string
// is always an element's last part.
//
// The parser only reads the caller's string: elements point into it. It
// never reads past the end it is given, bounds every number (67 characters)
// and path (257 units), and stops at an element whose closing quote or
// bracket is missing, keeping what it had parsed.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"

namespace kv::ui {

struct MarkupText {
  int32_t xpos, ypos;    // px, 1 when not given
  int32_t italic, bold;  // flags
  int32_t height;        // font size in px, 12
  uint8_t r, g, b, a;    // 0, 0, 0, 255; each keeps the low byte of its value
  const char16_t* text;
  int32_t text_length;
};

struct MarkupImage {
  int32_t xpos, ypos;      // px, 0
  int32_t width, height;   // px, 64
  const char16_t* path;    // null when the element has no string
  int32_t path_length;     // at most kMarkupPathUnits - 1
};

constexpr int32_t kMarkupNumberBytes = 68;
constexpr int32_t kMarkupPathUnits = 258;

// The number a value text starts with, as C's atoi reads it (blanks, a
// sign, digits), from at most 67 characters before `end`; values beyond 64
// bits saturate, and the answer keeps the low 32 bits.
int32_t markup_atoi(const char16_t* s, const char16_t* end);
// The box size from the characters before the element list: the first run
// of digits is the width, the second the height; 100 for a missing run.
void parse_markup_size(const char16_t* s, const char16_t* end, int32_t* width, int32_t* height);
// Empties both arrays and appends one record per element of first .. end
// (exclusive).
void parse_sprite_markup(const char16_t* first, const char16_t* end, DynArray* texts, DynArray* images);

// The parts of a whole markup string (NUL-terminated): false when it has no
// '{' or the '{' is its last character. The element list runs from after
// that '{' to its last '}' (to the end when there is none after it).
bool split_sprite_markup(const char16_t* markup, const char16_t** header_end, const char16_t** list_first,
                         const char16_t** list_end);

}  // namespace kv::ui
