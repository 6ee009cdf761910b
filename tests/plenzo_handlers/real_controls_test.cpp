// The handlers on the real widgets (headless host, installed skins): a
// setting page's grid bound to scan's rows, the editors wired through the
// handler table, and the ASCII input they open taking a serial trigger
// command: refused with the remote beep first, taken with it later.
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/handlers/ui/grid_handler_view.h"
#include "plenzo/page/page_context.h"
#include "plenzo/values/configuration.h"
#include "stage_cleanup.h"
#include "values_support.h"

namespace kv::ui::test {
namespace {

using kv::scan::SettingCell;

// libscan.so with the shipped map, A334 1.00.05 selected.
struct BoundLibrary : kv::test::ValuesTest {
  using kv::test::ValuesTest::cell;
  using kv::test::ValuesTest::id;
  using kv::test::ValuesTest::rows;
  using kv::test::ValuesTest::select;
  using kv::test::ValuesTest::SetUp;
  using kv::test::ValuesTest::TearDown;
  using kv::test::ValuesTest::user;
  void TestBody() override {}
};

struct Box {
  std::u16string text, title;
  int style;
};
std::vector<Box> g_boxes;
void record_box(const char16_t* text, const char16_t* title, int style) { g_boxes.push_back({text, title, style}); }

intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

class HandlersOnControls : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    library.SetUp();
    library.select(u"KESTRAVON A334", u"1.00.05");
    g_boxes.clear();
    page.ui.show_message_box = &record_box;
    grid = create(u"Grid", nullptr, 10, 40, 60);
    ASSERT_NE(grid, nullptr);
    send_message(grid, grid, MSG_SET_SIZE, 535, 224);
    send_message(grid, grid, GRID_BIND_ROWS, 0, 0);
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Name"), 250);
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Value"), 285);
    // As in the window, the dialog layer lies above the pages.
    dialogs = create(u"normalSprite", root(), 0, 0, 4, kCreateVisible | kCreateLayered);
    set_dialog_layer(dialogs);
  }
  void TearDown() override {
    remove_root_children();
    library.TearDown();
    ControlsTest::TearDown();
  }
  // A row of the page as the page builds it: bound in place, a combo editor
  // whose instance id is the setting id, the handlers of the table.
  Instance* add_setting(const char16_t* key, int tab) {
    SettingCell& c = library.cell(key);
    const int32_t id = library.id(key);
    auto* editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_COMBO_EDITOR, id, ptr(c.options)));
    char16_t* texts[2] = {c.caption, c.value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(grid, texts, capacities, &c.modified_flag);
    Instance* editors[2] = {nullptr, editor};
    send_message(grid, grid, GRID_SET_ROW_EDITORS, ptr(row), ptr(editors));
    for (plenzo::SettingHandler h : plenzo::setting_handlers(library.rows, id, tab, true).handlers)
      EXPECT_TRUE(plenzo::attach_setting_handler(editor, grid, h));
    return editor;
  }
  // The user picks "User Define" in a row's editor: the grid writes the
  // text, then the editor raises NT_SELECTED.
  void pick_user_define(int row, Instance* editor, const char16_t* key) {
    send_message(grid, grid, GRID_SELECT_ROW, row, 0);
    plenzo::set_current_text(library.cell(key), u"User Define");
    send_message(editor, editor, COMBO_SELECT_INDEX, 1, 0);
    notify_listeners(editor, NT_SELECTED, 1, 0);
  }
  void ok() {
    Instance* button = ascii_input_data(plenzo::setting_ascii_input(grid))->ok_button;
    click(instance_screen_x(button) + 20, instance_screen_y(button) + 8);
  }

  BoundLibrary library;
  plenzo::PageContext page;
  Instance* grid = nullptr;
};

TEST_F(HandlersOnControls, SerialTriggerTypedInTheAsciiInput) {
  const int serial_tab = plenzo::tab_index_by_name(u"TAB_SERIAL");
  Instance* prefix = add_setting(u"ID_PREAM", plenzo::tab_index_by_name(u"TAB_DATAEDIT"));
  Instance* trigger = add_setting(u"ID_SERIALTRIGGERON", serial_tab);

  pick_user_define(1, trigger, u"ID_SERIALTRIGGERON");
  Instance* input = plenzo::setting_ascii_input(grid);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(ascii_input_data(input)->max_bytes, 10);
  ASSERT_NE(ascii_input_data(input)->dialog, nullptr);
  type(u"[BEL]A");
  // A picture to look at: the input over the page's grid.
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("handlers_ascii_input.png")));
  ok();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, u"07H is remote beeping, please change your setting.");
  EXPECT_EQ(g_boxes[0].title, u"Warning");
  EXPECT_EQ(library.user(u"ID_SERIALTRIGGERON"), "");

  // A new input (the old one goes) takes the byte later in the text.
  pick_user_define(1, trigger, u"ID_SERIALTRIGGERON");
  type(u"A[BEL]");
  ok();
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(library.user(u"ID_SERIALTRIGGERON"), "A[BEL]");
  EXPECT_EQ(library.cell(u"ID_SERIALTRIGGERON").modified_flag, 1);
  // The prefix row's input takes 15 bytes.
  pick_user_define(0, prefix, u"ID_PREAM");
  ASSERT_NE(plenzo::setting_ascii_input(grid), nullptr);
  EXPECT_EQ(ascii_input_data(plenzo::setting_ascii_input(grid))->max_bytes, 15);
}

// The number input's answer goes to the grid and setting that opened it,
// each dialog with its own request: an answer out of range keeps the
// dialog, one in range writes the setting, a cancel of a later input
// empties it again.
TEST_F(HandlersOnControls, NumberInputAnswersTheSettingThatOpenedIt) {
  add_setting(u"ID_PREAM", plenzo::tab_index_by_name(u"TAB_DATAEDIT"));
  auto open = [&](const char16_t* key) {
    plenzo::NumberInputRequest r;
    r.answer = plenzo::NumberAnswer::kMsec;  // 1 to 250, into the asking setting
    r.setting = library.id(key);
    r.title = u"User Define(1~250 Seconds)";
    r.maximum = 250;
    r.text = u"1";
    plenzo::GridHandlerView(grid, nullptr).open_number_input(r);
    Instance* dialog = nullptr;  // the newest on the dialog layer
    for (Instance* c = dialogs->container->first_child; c != nullptr; c = c->next)
      if (dialog_record(c) != nullptr) dialog = c;
    EXPECT_NE(dialog, nullptr);
    return dialog;
  };
  auto answer = [](Instance* dialog, const char16_t* text, intptr_t value) {
    send_message(dialog, find_child(dialog, kDialogInputId), NUMEDIT_SET_TEXT, ptr(text), 0);
    send_message(dialog, dialog, DIALOG_CLOSE, 0, value);
  };
  Instance* first = open(u"ID_PREAM");
  answer(first, u"251", 0);
  EXPECT_TRUE(is_visible(first)) << "out of range: the input stays";
  EXPECT_EQ(library.user(u"ID_PREAM"), "");
  answer(first, u"42", 0);
  EXPECT_FALSE(is_visible(first));
  EXPECT_EQ(library.user(u"ID_PREAM"), "42");
  stage_collect_deleted(current_stage());

  Instance* second = open(u"ID_PREAM");
  ASSERT_NE(second, nullptr);
  answer(second, u"", 1);  // Cancel
  EXPECT_EQ(library.user(u"ID_PREAM"), "");
}

}  // namespace
}  // namespace kv::ui::test
