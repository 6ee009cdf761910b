// The special settings' handlers on a setting page's real widgets: the
// view over a page's grid and an editor cell, and the wiring of the
// handlers to the editors' NT_SELECTED, the ASCII input's answers and the
// number inputs' answers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/handlers/handler_view.h"
#include "plenzo/page/setting_widgets.h"

namespace plenzo {

class GridHandlerView : public HandlerView {
 public:
  // The editor may be null: then the selected row's editor (column 1).
  GridHandlerView(kv::ui::Instance* grid, kv::ui::Instance* editor);

  int32_t editor_setting() override;
  std::u16string editor_text() override;
  void select_editor_entry(int n) override;
  int32_t selected_setting() override;
  int selected_row() override;
  std::u16string row_text(int row) override;
  void select_row(int row) override;
  void clear_row_mark(int row) override;
  void redraw() override;
  void update_operation_tabs() override;
  void open_ascii_input(const AsciiInputRequest& request) override;
  void open_number_input(const NumberInputRequest& request) override;
  void open_layout_browser() override;
  void message_box(std::u16string_view text, std::u16string_view title, int style) override;
  void show_error(int code) override;

 private:
  kv::ui::Instance* editor();
  kv::ui::Instance* grid_;
  kv::ui::Instance* editor_;
};

// Adds the listeners of a setting's editor cell, in order, with the grid
// as their target. The handlers that are not special settings' (rule
// count, rule cells) are left to their own pages: answers false for them.
bool attach_setting_handler(kv::ui::Instance* editor, kv::ui::Instance* grid, SettingHandler handler);
// The listener a special setting's handler runs as (editor to grid), null
// for the handlers that are not special settings'.
kv::ui::ListenerProc setting_handler_listener(SettingHandler handler);

// The keyboard-layout browser (the file browser on mask 8) is the window's:
// PageUi's open_layout_browser opens it for a grid (without an opener the
// layout's "User Define" opens nothing), and its answer comes here with
// that grid. Answers 1 to keep the browser.
int keyboard_layout_chosen(kv::ui::Instance* grid, bool cancelled, std::u16string_view path);

// The ASCII input the handlers open on a grid (id 500), or null.
kv::ui::Instance* setting_ascii_input(kv::ui::Instance* grid);
inline constexpr int32_t kSettingAsciiInputId = 500;

}  // namespace plenzo
