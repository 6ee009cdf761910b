// Rules of the editor's controls: soft tabs, the error line of an output
// line, the status bar's column, and where the main window's children go.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::editor {

// Blanks a Tab inserts at `column` (the caret's offset in its line): 4 - column mod 4.
int TabBlanks(size_t column);
// Characters Shift+Tab deletes before the caret: the run of blanks and tabs
// directly before it, counted over at most 4 characters of `before` (the
// text before the caret, never past its start), capped by column mod 4 (4
// when that is 0). 0 when there is no such run.
int ShiftTabDelete(std::u16string_view before, size_t column);

// The line number of an output line of the form ">>> Error at line (%d): ":
// only the first 32 characters count; the 19th must be "(" and the number
// ends at the next ")". 0 when the line is not of that form.
int ErrorLineNumber(std::string_view line);

// "Col": ((x + 3) / 8) + 1 for the caret at pixel x (8-pixel cells), or the
// line length + 1 when the caret is at the very end of the text.
long ColumnOfCaret(int x, bool at_end_of_text, size_t line_length);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// The main window's children for a client area of w x h.
struct MainLayout {
  Rect toolbar;       // (0, 0) 5000 x 24
  Rect script_edit;   // (60, 24) (w - 60) x (h - 224)
  Rect output_pane;   // (0, h - 200) w x 177
  Rect status_bar;    // (0, h - 23) w x 23
  int status_part_ends[3];  // w - 220, w - 110, the right edge (-1)
};
MainLayout LayoutFor(int w, int h);

// The gutter: width, the colour of its top line and of the numbers, and
// where things are drawn for a line height.
constexpr int kGutterWidth = 60;
constexpr int kGutterNumberRight = 56;
constexpr int kToolbarHeight = 24;
// y of row k (0 the first visible line) of the numbers.
inline int GutterRowY(int row, int line_height) { return 25 + row * line_height; }
// y of the error marker: 24 + line height x its row while the line is visible, else 0.
int ErrorMarkerY(int error_line, int first_visible, int lines_per_page, int line_height);

}  // namespace kv::editor
