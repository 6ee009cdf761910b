// What the special-setting handlers need of a setting page's widgets: the
// editor cell they were called for, the page's grid, and the inputs and
// boxes they open. The page gives the real grid and controls
// (grid_handler_view.h); tests give a recording fake.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plenzo {

// Which number answer a number input feeds.
enum class NumberAnswer {
  kDiscard,        // a duration option naming no range: the answer is dropped
  kFixedDuration,  // on_fixed_duration_entered: ID_OPRA_FIXDURA
  kScanDuration,   // on_scan_duration_entered: ID_OPRA_DURA_SE
  kFixedTimeout,   // on_fixed_timeout_entered: ID_OPRA_FIXTIMEOUT
  kMsec,           // on_bt_hid_delay_entered: the setting that opened it
};

// The ASCII input ("assicInputPlug" on the grid at (200, 200), id 500): its
// confirmation goes to on_ascii_setting_entered, its clear button to
// on_suffix_edited.
struct AsciiInputRequest {
  int32_t setting = 0;  // the setting it was opened for
  int32_t max_bytes = 1;
  std::u16string text;   // the row's user text
  std::u16string title;  // the row's caption
};

// A number input (show_number_input); its answer goes to on_number_entered
// with this request.
struct NumberInputRequest {
  NumberAnswer answer = NumberAnswer::kDiscard;
  int32_t setting = 0;  // the setting that opened it
  std::u16string title;
  int32_t minimum = 1, maximum = 99;
  std::u16string text;  // the default text
};

class HandlerView {
 public:
  virtual ~HandlerView() = default;

  // ---- the editor cell (for the answers of inputs: the selected row's editor)
  // The setting of the editor (grid message 51), 0 without an editor.
  virtual int32_t editor_setting() = 0;
  // The editor's text (combo-box message 4), up to 256 characters.
  virtual std::u16string editor_text() = 0;
  // Shows entry n in the editor (combo-box message 2), without notification.
  virtual void select_editor_entry(int n) = 0;

  // ---- the grid
  // The setting of the selected row, 0 without a selection.
  virtual int32_t selected_setting() = 0;
  // The selected row's index, -1 without one; a row's column-0 text.
  virtual int selected_row() = 0;
  virtual std::u16string row_text(int row) = 0;
  // Selects a row (grid message 33; the grid raises NT_SELECTED on a change).
  virtual void select_row(int row) = 0;
  // Clears the mark of the row at that position (grid messages 23 and 27).
  virtual void clear_row_mark(int row) = 0;
  // Draws the grid again with the rows' texts.
  virtual void redraw() = 0;

  // ---- the window
  virtual void update_operation_tabs() = 0;
  virtual void open_ascii_input(const AsciiInputRequest& request) = 0;
  virtual void open_number_input(const NumberInputRequest& request) = 0;
  // The open-file browser on keyboard layouts (mask 8); its answer goes to
  // on_keyboard_layout_chosen.
  virtual void open_layout_browser() = 0;
  virtual void message_box(std::u16string_view text, std::u16string_view title, int style) = 0;
  // The error text of a code (nothing for 0).
  virtual void show_error(int code) = 0;
};

}  // namespace plenzo
