// The text field: the text object of every text instance. A TextBuffer laid
// out into lines inside a box, drawn through the render front end with an
// optional background box and frame, and, when editable, edited through a
// blinking caret, selections and the stage's text keys. Notifications are
// raised on the text instance (the owner of the field's container).
//
// Pixels unless said; bounds in twips. Window thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "array/dyn_array.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/core/geometry/geometry.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

struct TimerNode;

struct TextGlyph {
  int32_t x;     // px from the line's start to the character
  int32_t char_index;
};

struct TextLine {
  TextRun* run_first;  // the runs holding the first and last visible characters
  TextRun* run_last;
  TextLine* next;
  TextLine* prev;
  DynArray glyphs;  // TextGlyph, one per character of first .. last
  int32_t first;    // first character position (a line without glyphs: last = first - 1)
  int32_t last;     // last character with a glyph
  int32_t x;        // offset from the alignment
  int32_t baseline;  // px from the top of the content
  int32_t ascent;
  int32_t descent;  // line_spacing included
  int32_t width;
  int32_t vis_first, vis_last;  // visible glyphs; -1, -2 when none
  int32_t index;
  int32_t shift;  // px added to the aligned column
  int32_t widest_so_far;  // the widest of this line and the lines before it
};

struct TextBox {
  int32_t frame_width;  // px
  Rgba frame_colour;
  int32_t frame_on;
  Rgba fill_colour;
  int32_t x, y;  // the draw origin, set each frame
  int32_t width, height;
  int32_t no_background;
};

// Alignment.
constexpr int32_t kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2;

struct TextLayout {
  int32_t wrap;
  int32_t single_line;
  int32_t editable;
  int32_t autosize;
  int32_t focused;
  int32_t align;
  int32_t x_margin, y_margin;
  TextLine* first_line;
  TextLine* last_line;
  int32_t line_count;
  int32_t x_scroll, y_scroll;
  int32_t width, height;
  int32_t max_line_width;
  TextLine* first_visible;
  TextLine* last_visible;
  int32_t caret_x, caret_top, caret_glyph;
  TextLine* caret_line;
  int32_t text_width, text_height;
  int32_t line_spacing;
  int32_t word_break;
  int32_t column_x, column_char, column_on;
  struct TextField* owner;
  TextLine* kept;  // the last line the latest layout kept: lines before it are unchanged
};

struct TextField {
  TextClass* text_class;
  Rect bounds;  // {0, 0, 20 width, 20 height}
  Container* container;
  Instance* caret;  // editable fields; null once the caret is destroyed
  TimerNode* blink;  // the caret's pending blink, cancelled with the caret and the field
  TextBox box;
  TextBuffer buffer;
  TextLayout layout;
  Rgba selection_background;  // edit.def colour 3 at creation
  Rgba selection_text;        // edit.def colour 4
  int32_t last_mode;  // of the last set_text that raised NT_TEXT_BEFORE_SET
  int32_t underline;
};

// set_text modes (text_buffer.h: 0 at the start, 1 at the caret, 2 appended,
// 3 replacing); this bit suppresses NT_TEXT_BEFORE_SET.
constexpr int32_t kSetTextQuiet = 0x10000;

// Installs the text field in the stage (TextFieldOps) and the render front
// end (set_draw_text_field). register_control_classes does it.
void install_text_field();

// ---------------------------------------------------------------------------
// Creation, drawing (called by the stage and the renderer)

TextField* create_text_field(TextClass* text_class, Container* container);
void free_text_field(TextField* field);
// position: the instance's matrix on the stage (twips).
void draw_text_field(TextField* field, const Matrix& position);
// The field of a text instance (null for anything else).
TextField* text_field_of(Instance* text_instance);

// ---------------------------------------------------------------------------
// Content and style

int32_t add_text_style(TextField* field, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                       const Rgba* colour);
void select_text_style(TextField* field, int32_t index);
void set_text_font(TextField* field, const char16_t* face, int32_t size, int32_t italic, int32_t bold,
                   const Rgba* colour);
void restyle_text(TextField* field);
void set_text_color(TextField* field, const Rgba* colour);
void set_style_color(TextField* field, int32_t index, const Rgba* colour);
int32_t current_style(TextField* field);
int32_t get_line_height(TextField* field);

// ---------------------------------------------------------------------------
// Geometry

void set_text_field_size(TextField* field, int32_t width, int32_t height);
// The box width (+1 when editable, room for the caret) and height.
void get_text_field_size(TextField* field, int32_t* width, int32_t* height);
void get_text_extent(TextField* field, int32_t* width, int32_t* height);
void get_content_size(TextField* field, int32_t* width, int32_t* height);  // 0, 0 when empty
void set_wrap(TextField* field, int32_t on);
// `text` with a line feed wherever a field wrapping at `width` px with word
// breaks would end a line in the field's current style, its first line
// starting `pen` px in: for a field that keeps its own lines and scrolls them
// (a log) but whose lines must fit. A blank that ends a line becomes the line
// feed; a line breaks inside a word only when the word alone is wider (a
// first line that starts inside may break before its first word). Carriage
// returns take no room and a Tab that of four blanks, as the readers store
// them.
std::u16string break_to_width(TextField* field, std::u16string_view text, int32_t width, int32_t pen = 0);
void wrap_to_width(TextField* field, int32_t width);
void set_autosize(TextField* field);
void set_single_line(TextField* field);
void set_line_spacing(TextField* field, int32_t px);
void enable_word_break(TextField* field);
void set_alignment(TextField* field, int32_t align);
void set_char_alignment(TextField* field, int32_t x, int32_t ch);
void set_text_background(TextField* field, const Rgba* colour);
void set_text_no_background(TextField* field, int32_t flag);
int32_t get_line_count(TextField* field);
int32_t visible_line_count(TextField* field);
TextLine* find_line_of_char(TextLayout* layout, int32_t index);
const char16_t* get_line_text(TextField* field, int32_t index, int32_t* count, int32_t* top);

// ---------------------------------------------------------------------------
// Scrolling

void scroll_lines(TextField* field, int32_t n, int32_t dir);  // dir 0 up, 1 down
void scroll_horizontally(TextField* field, int32_t n, int32_t dir);  // dir 2 left, 3 right
int32_t scroll_to_top(TextField* field);
int32_t scroll_to_bottom(TextField* field);
int32_t scroll_to_left(TextField* field);
int32_t scroll_to_right(TextField* field);
void scroll_to_caret(TextField* field);

// ---------------------------------------------------------------------------
// Text (editing)

int32_t set_text(TextField* field, const char16_t* text, int32_t count, int32_t mode);
// The buffer's text (the real characters of a password field); not terminated.
void get_text(TextField* field, const char16_t** text, int32_t* count);
void set_text_max_length(TextField* field, int32_t max);  // single-line fields only
// NT_TEXT_BEFORE_SET listener that stores the incoming text itself with Tabs
// as four spaces and carriage returns dropped, and cancels the call.
intptr_t expand_breaks(int32_t notification, Instance* sender, Instance* target, intptr_t p, intptr_t n);

// ---------------------------------------------------------------------------
// Selection

int32_t has_selection(TextField* field);
int32_t has_valid_selection(TextField* field);
int32_t selection_length(TextField* field);
int32_t copy_selection_text(TextField* field, char16_t* out, int32_t max);
void clear_selection_marks(TextField* field);
void select_between_points(TextField* field, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Selects the whole text, the caret at its end.
void select_all_text(TextField* field);

// ---------------------------------------------------------------------------
// Caret and focus

int32_t is_text_editable(TextField* field);
void update_caret(TextField* field);
void move_caret_sprite(TextField* field);
void restart_caret_blink(TextField* field);
// Cancels the pending blink (a timer never outlives the field it calls back).
void cancel_caret_blink(TextField* field);
void text_focus_gained(TextField* field);
void text_focus_lost(TextField* field);
void hide_caret(TextField* field);
void place_caret_at(TextField* field, int32_t x, int32_t y);
int32_t caret_left(TextField* field, int32_t n, int32_t shift);
int32_t caret_right(TextField* field, int32_t n, int32_t shift);
void caret_up(TextField* field, int32_t shift);
void caret_down(TextField* field, int32_t shift);
void caret_to_start(TextField* field, int32_t shift);
void caret_to_end(TextField* field, int32_t shift);
void move_caret(TextField* field, int32_t n, int32_t mode);

// ---------------------------------------------------------------------------
// Deletion and password

int32_t delete_selection(TextField* field);
void delete_backward(TextField* field);
void set_password_on(TextField* field);

// ---------------------------------------------------------------------------
// Shared by the parts of the field (layout, editing, drawing)

// Lays out from `from` (null or the first line: everything), then the
// visible lines, alignment and run bindings.
void layout_lines(TextField* field, TextLine* from);
void free_all_lines(TextLayout* layout);
// Everything laid out again; the size follows and the caret is updated.
void relayout_text(TextField* field);
// The visible lines again (after a size or scroll change).
void find_visible_lines(TextField* field);
void place_visible_lines(TextField* field);
void bind_visible_runs(TextField* field);
// The first line with the metrics of style 0, for the caret of an empty field.
TextLine* add_empty_line(TextField* field);
void notify_text(TextField* field, int32_t notification, intptr_t p, intptr_t n);
Instance* text_owner(TextField* field);
// The box follows the layout (autosize: both sides; single line: the height).
void take_layout_size(TextField* field);
void update_box_size(TextField* field, int32_t width, int32_t height);
int32_t line_top(const TextLine* line);
int32_t line_bottom(const TextLine* line);
TextGlyph* glyph_at(const TextLine* line, int32_t index);
int32_t glyph_count(const TextLine* line);
void select_style_font(const TextStyle* style);

}  // namespace kv::ui
