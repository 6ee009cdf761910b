// Soft tabs, error lines, the column and the layout.
#include "editor_core/edit_rules.h"

#include <algorithm>
#include <cstdlib>

namespace kv::editor {

// Blanks to the next multiple-of-4 column. Column 6 gives 2, and column 8 gives a full 4.
int TabBlanks(size_t column) { return 4 - static_cast<int>(column % 4); }

// Counts up to four blanks or tabs just before the caret and deletes no further back than the
// previous tab stop. For "ab    " at column 6, the run is 4 and the cap is 2, so 2 are deleted.
// With no blank before the caret, 0 is deleted.
int ShiftTabDelete(std::u16string_view before, size_t column) {
  const size_t look = std::min<size_t>(4, before.size());
  int run = 0;
  for (size_t i = 0; i < look; ++i) {
    const char16_t c = before[before.size() - 1 - i];
    if (c != u' ' && c != u'\t') break;
    ++run;
  }
  if (run == 0) return 0;
  const int cap = column % 4 == 0 ? 4 : static_cast<int>(column % 4);
  return std::min(run, cap);
}

// Looks only in the first 32 characters for a number between a '(' at index 18 and the next ')'.
// Any other line gives 0, so 0 means no error line.
int ErrorLineNumber(std::string_view line) {
  line = line.substr(0, 32);
  if (line.size() < 19 || line[18] != '(') return 0;
  const size_t close = line.find(')', 19);
  if (close == std::string_view::npos) return 0;
  const std::string number(line.substr(19, close - 19));
  return std::atoi(number.c_str());
}

long ColumnOfCaret(int x, bool at_end_of_text, size_t line_length) {
  if (at_end_of_text) return static_cast<long>(line_length) + 1;
  // Each column is 8 pixels wide, rounded: x = 13 gives (16 / 8) + 1 = 3.
  return (x + 3) / 8 + 1;
}

// The edit starts below the toolbar and right of the gutter, and sizes are floored at 0 for tiny
// windows. A last status part end of -1 lets that part run to the window's edge.
MainLayout LayoutFor(int w, int h) {
  MainLayout l;
  l.toolbar = {0, 0, 5000, kToolbarHeight};
  l.script_edit = {kGutterWidth, kToolbarHeight, std::max(0, w - kGutterWidth), std::max(0, h - 224)};
  l.output_pane = {0, h - 200, w, 177};
  l.status_bar = {0, h - 23, w, 23};
  l.status_part_ends[0] = w - 220;
  l.status_part_ends[1] = w - 110;
  l.status_part_ends[2] = -1;
  return l;
}

// Gives 0 when there is no error line or the line is scrolled out of view; otherwise, the top of
// its visible row.
int ErrorMarkerY(int error_line, int first_visible, int lines_per_page, int line_height) {
  if (error_line <= 0) return 0;
  const int row = error_line - 1 - first_visible;
  if (row < 0 || row >= lines_per_page) return 0;
  return kToolbarHeight + line_height * row;
}

}  // namespace kv::editor
