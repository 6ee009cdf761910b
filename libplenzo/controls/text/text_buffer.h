// The styled text buffer of one text field: UTF-16 characters with their
// styles and marks (a run list), the caret index, the selection and an
// optional password shadow. It knows nothing of lines or pixels; styles are
// measured through the render front end's font calls.
//
// Indices are character indices. The caret index is the character just
// before the caret (-1: before the first). A selection exists when
// 0 <= sel_start <= sel_end; none is (-1, -2).
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

constexpr int32_t kFaceUnits = 32;  // 31 characters and the terminator

struct TextStyle {
  int32_t size;  // px
  char16_t face[kFaceUnits];
  int32_t italic;
  int32_t bold;
  int32_t ascent;   // px, measured from the font
  int32_t descent;  // px
  int32_t has_companion;  // characters of 256 and above use the companion
  int32_t companion;      // its index, -1 when none
  Rgba colour;
};

// Marks.
constexpr int32_t kMarkPlain = 0;
constexpr int32_t kMarkSelected = 1;
constexpr int32_t kMarkAligned = 4;

// In character order, covering 0 .. length - 1 without overlap; neighbours
// never share both style and mark.
struct TextRun {
  int32_t mark;
  int32_t first, last;
  int32_t style;  // index into styles
  TextRun* next;
};

struct TextBuffer {
  int32_t sel_start;
  int32_t sel_end;
  int32_t caret;
  int32_t max_length;
  int32_t length;
  int32_t capacity;  // chars holds capacity + 1 units, so a full buffer can still be terminated
  char16_t* chars;   // '*' for every character of a password buffer
  DynArray styles;   // TextStyle
  int32_t current_style;
  TextRun* runs;
  int32_t password;
  DynArray shadow;  // char16_t: the real characters of a password buffer
};

// Insertion modes.
constexpr int32_t kInsertAtStart = 0;
constexpr int32_t kInsertAtCaret = 1;
constexpr int32_t kInsertAppend = 2;
constexpr int32_t kInsertReplace = 3;

// An empty buffer of capacity 64 with the default style (face "Scans", 12 px).
void text_buffer_init(TextBuffer* b);
void text_buffer_free(TextBuffer* b);

// A new style (and first its companion, when the face has a font alias),
// made current. Null face or colour: an empty face, black. Answers its index.
int32_t add_style(TextBuffer* b, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                  const Rgba* colour);
// Changes the current style in place: a null face, a negative number or a
// null colour keeps that value.
void change_style(TextBuffer* b, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                  const Rgba* colour);
void select_style(TextBuffer* b, int32_t index);  // ignored outside the table
int32_t style_count(const TextBuffer* b);
TextStyle* style_at(const TextBuffer* b, int32_t index);  // null outside the table
TextStyle* current_text_style(const TextBuffer* b);

// Sets max_length; a longer text is cut to it, with its runs, caret and selection.
void set_max_length(TextBuffer* b, int32_t max);
// Stores up to `count` characters by mode (as far as max_length allows) and
// answers how many were stored.
int32_t text_buffer_insert(TextBuffer* b, const char16_t* text, int32_t count, int32_t mode);
// Removes a .. b (either order, inclusive, clamped to the text).
void text_buffer_delete(TextBuffer* b, int32_t a, int32_t c);
// length 0, caret -1, only style 0 left, no runs.
void text_buffer_clear(TextBuffer* b);
void reset_styles(TextBuffer* b);
// Mode 0: caret = n; 1: caret += n; 2: caret = length - 1 + n; then held to -1 .. length - 1.
int32_t move_caret_index(TextBuffer* b, int32_t n, int32_t mode);

void set_selection(TextBuffer* b, int32_t a, int32_t c);
void clear_selection(TextBuffer* b);
// Paints the selection with the current style and mark 1.
void mark_selection(TextBuffer* b);
// a .. b get mark 4, their styles kept.
void mark_aligned(TextBuffer* b, int32_t a, int32_t c);
// Paints everything with the current style and mark 0.
void restyle_all(TextBuffer* b);
// Paints a .. b with the current style (its companion for characters of 256
// and above) and the mark.
void mark_range(TextBuffer* b, int32_t a, int32_t c, int32_t mark);

// At most `max` selected characters (the real ones of a password buffer),
// no terminator; 0 without a selection.
int32_t copy_selected_chars(const TextBuffer* b, char16_t* out, int32_t max);
// The text (the real characters of a password buffer) and its length.
void get_buffer_text(const TextBuffer* b, const char16_t** out, int32_t* length);

// Password display: chars shows '*', the shadow keeps the real characters.
void text_buffer_password_on(TextBuffer* b);
void text_buffer_password_off(TextBuffer* b);

// The run that holds the character, null when none does.
TextRun* run_at(const TextBuffer* b, int32_t index);
bool has_selection(const TextBuffer* b);

}  // namespace kv::ui
