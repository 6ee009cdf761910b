/*
 * Adapts the setting handlers' HandlerView interface to a setting page's grid control, turning
 * each view method into a message to the grid or to an editor cell. A null grid or editor makes a
 * method do nothing or answer 0, -1 or empty text. Each listener builds a short-lived
 * GridHandlerView and a fresh BoundSettingRows on the stack and passes them to the shared handler
 * functions, so no view state survives from one event to the next. A number input gets its context
 * back through a record attached to its dialog, and the ASCII input gets it from the grid given as
 * its listeners' target. listener_of gives each special SettingHandler its own template instance,
 * so one listener signature serves them all.
 */
#include "plenzo/handlers/ui/grid_handler_view.h"

#include <string>

#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/handlers/setting_handlers.h"
#include "plenzo/page/page_context.h"

namespace plenzo {
namespace {

using kv::ui::Instance;
using kv::ui::ListenerProc;

// Turns a pointer into the intptr_t parameter that send_message takes.
intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// What a number input answers, kept as the dialog's user value: a
// stage-pool record given back as the dialog is destroyed.
struct PendingNumber {
  // The grid the answering view is built on, so it must still exist when the dialog answers.
  Instance* grid;
  // Copied back into a NumberInputRequest together with setting, so on_number_entered sees the
  // request it was opened with.
  NumberAnswer answer;
  int32_t setting;
};


// Gets the PendingNumber back through DIALOG_GET_RESULT and builds a view with no fixed editor, so
// the selected row's editor is used. A nonzero value counts as cancelled, and then 0 is passed
// instead of reading the dialog. A null dialog or a missing record returns 0 without running the
// handler.
intptr_t on_number_answer(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  const auto* pending =
      dialog != nullptr
          ? reinterpret_cast<const PendingNumber*>(kv::ui::send_message(dialog, dialog, kv::ui::DIALOG_GET_RESULT, 0, 0))
          : nullptr;
  if (pending == nullptr) return 0;
  GridHandlerView view(pending->grid, nullptr);
  BoundSettingRows rows;
  NumberInputRequest request;
  request.answer = pending->answer;
  request.setting = pending->setting;
  const bool cancelled = value != 0;
  const int32_t number = cancelled ? 0 : kv::ui::get_number_input_value(dialog);
  return on_number_entered(rows, view, request, cancelled, number);
}

// The ASCII input's OK: p the accepted display text, n its length (0 and
// an error text when nothing was accepted).
intptr_t on_ascii_entered(int32_t, Instance*, Instance* grid, intptr_t p, intptr_t n) {
  // The grid comes from the target given to add_listener in open_ascii_input.
  GridHandlerView view(grid, nullptr);
  BoundSettingRows rows;
  // p is read as text only when n is positive and p is non-null; otherwise the handler gets an
  // empty view.
  const std::u16string_view text =
      n > 0 && p != 0 ? std::u16string_view(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(n))
                      : std::u16string_view();
  return on_ascii_setting_entered(rows, view, text);
}

// Runs for the ASCII input's NT_SELECTING and is handled as a suffix edit; it always returns 0.
intptr_t on_ascii_cleared(int32_t, Instance*, Instance* grid, intptr_t, intptr_t) {
  GridHandlerView view(grid, nullptr);
  BoundSettingRows rows;
  on_suffix_edited(rows, view);
  return 0;
}

// The handler is fixed per instance, so the listener needs no other data to know what to run. The
// editor that fired becomes the view's fixed editor.
template <SettingHandler H>
intptr_t on_editor_selected(int32_t, Instance* editor, Instance* grid, intptr_t, intptr_t) {
  GridHandlerView view(grid, editor);
  run_setting_handler(H, view);
  return 0;
}

// Only the twelve listed handlers get a listener. Any other value gives null, which
// attach_setting_handler reports as false.
ListenerProc listener_of(SettingHandler h) {
  using S = SettingHandler;
  switch (h) {
    case S::kSymbologyToggled: return &on_editor_selected<S::kSymbologyToggled>;
    case S::kReadableToggled: return &on_editor_selected<S::kReadableToggled>;
    case S::kFaOperationModeChanged: return &on_editor_selected<S::kFaOperationModeChanged>;
    case S::kBtOperationModeChanged: return &on_editor_selected<S::kBtOperationModeChanged>;
    case S::kOperationModeChanged: return &on_editor_selected<S::kOperationModeChanged>;
    case S::kDurationChoice: return &on_editor_selected<S::kDurationChoice>;
    case S::kGs1DatabarChanged: return &on_editor_selected<S::kGs1DatabarChanged>;
    case S::kCode25Changed: return &on_editor_selected<S::kCode25Changed>;
    case S::kSettingCellClicked: return &on_editor_selected<S::kSettingCellClicked>;
    case S::kSuffixRowChanged: return &on_editor_selected<S::kSuffixRowChanged>;
    case S::kBuzzerToneChanged: return &on_editor_selected<S::kBuzzerToneChanged>;
    case S::kOkNgBeepChanged: return &on_editor_selected<S::kOkNgBeepChanged>;
    default: return nullptr;
  }
}

}  // namespace

GridHandlerView::GridHandlerView(Instance* grid, Instance* editor) : grid_(grid), editor_(editor) {}

// With no fixed editor and a grid, answers the column 1 editor of the selected row, or null when
// no row is selected. With neither, it answers the null editor_.
Instance* GridHandlerView::editor() {
  if (editor_ != nullptr || grid_ == nullptr) return editor_;
  auto* row = reinterpret_cast<kv::ui::GridRow*>(kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_SELECTED_ROW, 0, 0));
  return row != nullptr ? row->cell_editor[1] : nullptr;
}

// The setting is the grid's instance id for the editor. It is 0 when the grid or the editor is
// missing.
int32_t GridHandlerView::editor_setting() {
  Instance* e = editor();
  if (grid_ == nullptr || e == nullptr) return 0;
  return static_cast<int32_t>(kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_INSTANCE_ID, ptr(e), 0));
}

std::u16string GridHandlerView::editor_text() {
  Instance* e = editor();
  if (e == nullptr) return {};
  // The buffer is zero-filled and one unit longer than the 256 passed as the limit, so text within
  // that limit ends in a terminator.
  char16_t text[257] = {};
  kv::ui::send_message(e, e, kv::ui::COMBO_GET_TEXT, ptr(text), 256);
  return text;
}

void GridHandlerView::select_editor_entry(int n) {
  if (Instance* e = editor()) kv::ui::send_message(e, e, kv::ui::COMBO_SELECT_INDEX, n, 0);
}

// Unlike editor_setting, always reads the selected row and ignores editor_.
int32_t GridHandlerView::selected_setting() {
  if (grid_ == nullptr) return 0;
  auto* row = reinterpret_cast<kv::ui::GridRow*>(kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_SELECTED_ROW, 0, 0));
  if (row == nullptr || row->cell_editor[1] == nullptr) return 0;
  return static_cast<int32_t>(kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_INSTANCE_ID, ptr(row->cell_editor[1]), 0));
}

int GridHandlerView::selected_row() {
  if (grid_ == nullptr) return -1;
  const intptr_t r = kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_SELECTED_INDEX, 0, 0);
  // Results at or above kGridRefused count as no selection, like negative ones, and map to -1.
  return r >= 0 && r < kv::ui::kGridRefused ? static_cast<int>(r) : -1;
}

std::u16string GridHandlerView::row_text(int row) {
  // Column 0 of the row; a null grid or a null cell text gives an empty string.
  const char16_t* t = grid_ != nullptr ? kv::ui::grid_cell_text(grid_, row, 0) : nullptr;
  return t != nullptr ? std::u16string(t) : std::u16string();
}

void GridHandlerView::select_row(int row) {
  if (grid_ != nullptr) kv::ui::send_message(grid_, grid_, kv::ui::GRID_SELECT_ROW, row, 0);
}

void GridHandlerView::clear_row_mark(int row) {
  if (grid_ == nullptr) return;
  // GRID_GET_ROW gives a row value, 0 for none. That value, not the index, goes to
  // GRID_SET_ROW_CHECKED, with 0 to clear the check.
  const intptr_t r = kv::ui::send_message(grid_, grid_, kv::ui::GRID_GET_ROW, row, 0);
  if (r != 0) kv::ui::send_message(grid_, grid_, kv::ui::GRID_SET_ROW_CHECKED, r, 0);
}

void GridHandlerView::redraw() {
  if (grid_ != nullptr) kv::ui::grid_refresh(grid_);
}

void GridHandlerView::update_operation_tabs() {
  // The PageUi hooks are optional, and each is called only when it is set.
  if (page_ui().update_operation_tabs) page_ui().update_operation_tabs();
}

void GridHandlerView::open_ascii_input(const AsciiInputRequest& request) {
  if (grid_ == nullptr) return;
  // One input per grid: a left-over one goes first.
  if (Instance* old = setting_ascii_input(grid_)) kv::ui::remove_instance(&old);
  // A class id of 0 means no such control class, and then nothing opens.
  const int32_t cls = kv::ui::find_control_class(u"assicInputPlug");
  // The input is a child of the grid with id kSettingAsciiInputId, which is how
  // setting_ascii_input finds it later.
  Instance* input = cls != 0 ? kv::ui::create_instance(cls, grid_, 200, 200, 0, kSettingAsciiInputId) : nullptr;
  if (input == nullptr) return;
  kv::ui::send_message(input, input, kv::ui::ASCII_INPUT_SET_MAX_BYTES, request.max_bytes, 0);
  kv::ui::send_message(input, input, kv::ui::ASCII_INPUT_SET_TEXT, ptr(request.text.c_str()), 0);
  kv::ui::send_message(input, input, kv::ui::ASCII_INPUT_SET_TITLE, ptr(request.title.c_str()), 0);
  // Both listeners target the grid and are added before the input is shown; on_ascii_entered and
  // on_ascii_cleared build their view from that target.
  kv::ui::add_listener(input, grid_, kv::ui::NT_PRESSED, &on_ascii_entered);
  kv::ui::add_listener(input, grid_, kv::ui::NT_SELECTING, &on_ascii_cleared);
  kv::ui::send_message(input, input, kv::ui::ASCII_INPUT_SHOW, 0, 0);
}

void GridHandlerView::open_number_input(const NumberInputRequest& request) {
  Instance* dialog =
      kv::ui::show_number_input(request.title.c_str(), request.minimum, request.maximum, request.text.c_str());
  if (dialog == nullptr) return;
  // The record belongs to the dialog. Without one there would be no way to answer, so the dialog
  // is removed instead.
  auto* pending = static_cast<PendingNumber*>(kv::ui::attach_dialog_record(dialog, sizeof(PendingNumber)));
  if (pending == nullptr) {
    kv::ui::remove_instance(&dialog);
    return;
  }
  *pending = {grid_, request.answer, request.setting};
  // The callback is set only after the record is filled, so on_number_answer never reads an empty
  // record.
  kv::ui::send_message(dialog, dialog, kv::ui::DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&on_number_answer), 0);
}

void GridHandlerView::open_layout_browser() {
  if (page_ui().open_layout_browser != nullptr) page_ui().open_layout_browser(grid_);
}

void GridHandlerView::message_box(std::u16string_view text, std::u16string_view title, int style) {
  // Owned copies, because the views need not be terminated and both message box calls take C
  // strings. The page's own box is preferred over the library's.
  const std::u16string t(text), h(title);
  if (page_ui().show_message_box)
    page_ui().show_message_box(t.c_str(), h.c_str(), style);
  else
    kv::ui::show_message_box(t.c_str(), h.c_str(), style);
}

void GridHandlerView::show_error(int code) {
  // A code of 0 means no error, so nothing is shown.
  if (code != 0 && page_ui().show_error_message) page_ui().show_error_message(code);
}

bool attach_setting_handler(Instance* editor, Instance* grid, SettingHandler handler) {
  ListenerProc proc = listener_of(handler);
  if (proc == nullptr || editor == nullptr) return false;
  // The listener is on the editor with the grid as target, so on_editor_selected receives both.
  kv::ui::add_listener(editor, grid, kv::ui::NT_SELECTED, proc);
  return true;
}

ListenerProc setting_handler_listener(SettingHandler handler) { return listener_of(handler); }

int keyboard_layout_chosen(Instance* grid, bool cancelled, std::u16string_view path) {
  // No fixed editor: the answer applies to the grid's selected row.
  GridHandlerView view(grid, nullptr);
  BoundSettingRows rows;
  return on_keyboard_layout_chosen(rows, view, cancelled, path);
}

Instance* setting_ascii_input(Instance* grid) {
  // Looks the input up by its child id (kSettingAsciiInputId).
  return grid != nullptr ? kv::ui::find_child(grid, kSettingAsciiInputId) : nullptr;
}

}  // namespace plenzo
