// A HandlerView that records what the handlers ask of the widgets: the
// editor's setting and text are set by the test; the grid is a list of row
// texts with a selection.
#pragma once
#include <string>
#include <vector>

#include "plenzo/handlers/handler_view.h"

namespace kv::test {

class RecordingView : public plenzo::HandlerView {
 public:
  int32_t editor_setting() override { return editor; }
  std::u16string editor_text() override { return text; }
  void select_editor_entry(int n) override {
    entries.push_back(n);
    if (n >= 0 && n < static_cast<int>(editor_entries.size())) text = editor_entries[n];
  }
  int32_t selected_setting() override { return selected; }
  int selected_row() override { return row; }
  std::u16string row_text(int r) override {
    return r >= 0 && r < static_cast<int>(rows.size()) ? rows[r] : std::u16string();
  }
  void select_row(int r) override { row = r; }
  void clear_row_mark(int r) override { cleared.push_back(r); }
  void redraw() override { ++redraws; }
  void update_operation_tabs() override { ++tab_updates; }
  void open_ascii_input(const plenzo::AsciiInputRequest& r) override { ascii.push_back(r); }
  void open_number_input(const plenzo::NumberInputRequest& r) override { numbers.push_back(r); }
  void open_layout_browser() override { ++browsers; }
  void message_box(std::u16string_view t, std::u16string_view title, int style) override {
    boxes.push_back({std::u16string(t), std::u16string(title), style});
  }
  void show_error(int code) override { errors.push_back(code); }

  // The editor the handler is called for, as a combo box over its entries.
  int32_t editor = 0;
  std::u16string text;
  std::vector<std::u16string> editor_entries;
  // The grid.
  int32_t selected = 0;
  int row = -1;
  std::vector<std::u16string> rows;

  std::vector<int> entries;  // select_editor_entry calls
  std::vector<int> cleared;
  int redraws = 0, tab_updates = 0, browsers = 0;
  std::vector<plenzo::AsciiInputRequest> ascii;
  std::vector<plenzo::NumberInputRequest> numbers;
  struct Box {
    std::u16string text, title;
    int style;
  };
  std::vector<Box> boxes;
  std::vector<int> errors;
};

}  // namespace kv::test
