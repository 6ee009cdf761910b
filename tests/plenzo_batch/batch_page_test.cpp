// The batch-reading page on a real tab panel and its element editor, driven
// through the headless host: Add Rule and its number dialog, the warning at
// 16 elements, Delete Rule on checked rows, opening an element, Save, Quit,
// the length editor and the element's single-choice Barcode Selection.
#include "ui_support.h"  // first: the controls fixture names ::plenzo
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/batch/batch_page_logic.h"
#include "plenzo/batchui/batch_page.h"
#include "plenzo/ruleui/rule_dialogs.h"

using namespace plenzo;
using namespace kv::ui;

namespace kv::test {
namespace {

// Each test gets a TabPanel sized 560 by 420 on top of the rule UI fixture. build(count) fixes the
// element count first, because the page's grid rows follow it. The page is then built with 1010,
// selected and given a frame, and only after that is the grid fetched.
class BatchPage : public RuleUiTest {
 protected:
  void SetUp() override {
    RuleUiTest::SetUp();
    set_batch_element_count(0);
    store_batch_row(rows, 0);
    panel = create(u"TabPanel", root(), 0, 125, 2000);
    ASSERT_NE(panel, nullptr);
    msg(panel, MSG_SET_SIZE, 560, 420);
  }
  void build(int count) {
    set_batch_element_count(count);
    page = build_batch_page(panel, 1010);
    ASSERT_GE(page, 0);
    msg(panel, TAB_SELECT, page);
    frame();
    grid = batch_page_grid();
    ASSERT_NE(grid, nullptr);
  }
  Instance* button(int32_t id) {
    // Walks the page's TAB_ITEM entries from index 0 until one comes back null. It returns the
    // item whose instance id matches, or nullptr when no item matches.
    for (int i = 0;; ++i) {
      auto* item = reinterpret_cast<Instance*>(msg(panel, TAB_ITEM, page, i));
      if (item == nullptr) return nullptr;
      if (get_instance_id(item) == id) return item;
    }
  }
  void press_button(Instance* b) {
    ASSERT_NE(b, nullptr);
    // Clicks 10 pixels right of and 8 pixels below the button's screen corner, so the press lands
    // inside the button the way a user's would.
    click(instance_screen_x(b) + 10, instance_screen_y(b) + 8);
  }
  kv::scan::SettingCell& element(const char16_t* key, int k) {
    // Finds element k's cell at the setting's id plus k groups of batch_group_size(rows) ids.
    // Unlike the logic tests, there is no check that the row exists.
    return *rows.row(rows.id_by_name(key) + batch_group_size(rows) * k);
  }
  void open_row(int index) {
    // The row index goes in the high 16 bits and column 2 in the low bits: row 9 gives 9 * 65536 +
    // 2 = 589826. The frame that follows lets the editor appear.
    notify_listeners(grid, NT_CELL_CHANGED, intptr_t{index} * 65536 + 2, 0);
    frame();
  }
  // The page's state, living for the test.
  plenzo::BatchPageState batch_state;
  Instance* panel = nullptr;
  Instance* grid = nullptr;
  // Stays -1 until build() sets it to the page that build_batch_page returned.
  int page = -1;
};

TEST_F(BatchPage, PageLayout) {
  build(2);
  EXPECT_EQ(msg(panel, TAB_FIND, reinterpret_cast<intptr_t>(u"Batch Reading")), page);
  // The grid is 540 wide with a check column of 24, an "Element" column of 395 and a third column
  // headed by a single space.
  EXPECT_EQ(grid_width(grid), 540);
  EXPECT_EQ(grid_column_count(grid), 3);
  EXPECT_EQ(grid_column_width(grid, 0), 24);
  EXPECT_EQ(grid_column_width(grid, 1), 395);
  EXPECT_EQ(std::u16string(grid_record(grid)->columns[1].name), u"Element");
  EXPECT_EQ(std::u16string(grid_record(grid)->columns[2].name), u" ");
  EXPECT_EQ(column_texts(grid, 1), (std::vector<std::u16string>{u"Element01", u"Element02"}));
  Instance* add = button(1115);
  Instance* del = button(1116);
  ASSERT_NE(add, nullptr);
  ASSERT_NE(del, nullptr);
  int32_t x = 0, y = 0;
  get_position(add, &x, &y);
  // Add Rule (1115) sits at (400, 30) and Delete Rule (1116) sits 82 pixels to its right.
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(400, 30));
  get_position(del, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(482, 30));
  // After a load the page goes and the elements are cleared.
  refresh_batch_page(panel);
  EXPECT_EQ(msg(panel, TAB_FIND, reinterpret_cast<intptr_t>(u"Batch Reading")), -1);
  EXPECT_EQ(batch_page_grid(), nullptr);
}

TEST_F(BatchPage, AddRuleAsksANumberWithinTheRoomLeft) {
  build(3);
  press_button(button(1115));
  Instance* d = dialog_titled(kAddElementsTitle);
  ASSERT_NE(d, nullptr);
  Instance* input = find_child(d, kDialogInputId);
  EXPECT_EQ(num_edit_record(input)->minimum, 1);
  // Three elements leave room for 13, so the number edit is limited to 1..13.
  EXPECT_EQ(num_edit_record(input)->maximum, 13);
  msg(input, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"2"));
  // Answer 0 accepts the 2: the dialog closes and the grid grows from three rows to five.
  answer(d, 0);
  EXPECT_EQ(dialog_titled(kAddElementsTitle), nullptr);
  EXPECT_EQ(column_texts(grid, 1),
            (std::vector<std::u16string>{u"Element01", u"Element02", u"Element03", u"Element04", u"Element05"}));
  EXPECT_EQ(batch_element_count(), 5);
  // An entry outside the range adds nothing.
  press_button(button(1115));
  d = dialog_titled(kAddElementsTitle);
  ASSERT_NE(d, nullptr);
  // With five elements the room is 11, so 40 is out of range and the count and the row count both
  // stay at 5.
  msg(find_child(d, kDialogInputId), NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"40"));
  answer(d, 0);
  EXPECT_EQ(batch_element_count(), 5);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_COUNT), 5);
}

TEST_F(BatchPage, FourteenElementsOfferTwoAndSixteenWarn) {
  build(14);
  press_button(button(1115));
  Instance* d = dialog_titled(kAddElementsTitle);
  ASSERT_NE(d, nullptr);
  // Fourteen elements leave a maximum of 2. Answer 2 closes the dialog and leaves the count at 14.
  EXPECT_EQ(num_edit_record(find_child(d, kDialogInputId))->maximum, 2);
  answer(d, 2);
  EXPECT_EQ(batch_element_count(), 14);

  // The old page is removed first so that build() can add a fresh one for 16 elements.
  refresh_batch_page(panel);
  build(16);
  press_button(button(1115));
  EXPECT_EQ(dialog_titled(kAddElementsTitle), nullptr);
  // At 16 elements no number dialog opens; a box titled "Warning" carries kMaxElementsWarning
  // instead.
  Instance* box = box_with_text(kMaxElementsWarning);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::u16string(dialog_record(box)->title), u"Warning");
}

TEST_F(BatchPage, DeleteRuleRemovesTheCheckedRows) {
  build(5);
  for (int k = 0; k < 5; ++k) {
    // The +4 * k step matches a group of four ids per element, so element k gets the length k + 1
    // as its user text.
    set_setting_value(rows, rows.id_by_name(u"ID_BATRULE_LEN") + 4 * k, 1);
    set_user_text(element(u"ID_BATRULE_LEN", k), decimal_text(k + 1));
  }
  // The check column of rows 2 and 3, clicked as the user does.
  for (int index : {1, 2}) {
    // The cell's position within the grid comes packed as x in the high 16 bits and y in the low
    // 16 bits, and -1 is returned when there is no such cell. The click lands 6 pixels inside the
    // cell.
    const auto at = static_cast<int32_t>(msg(grid, GRID_GET_CELL_POSITION, index, 0));
    ASSERT_NE(at, -1);
    click(instance_screen_x(grid) + (at >> 16) + 6, instance_screen_y(grid) + (at & 0xFFFF) + 6);
  }
  EXPECT_EQ(grid_get_cell_value(grid, 1, 0), 1);
  EXPECT_EQ(grid_get_cell_value(grid, 2, 0), 1);
  EXPECT_EQ(grid_get_cell_value(grid, 3, 0), 0);
  // Rows 1 and 2 are checked, so lengths 1, 4 and 5 remain. The names are renumbered
  // Element01..03, and no check mark is carried over.
  press_button(button(1116));
  EXPECT_EQ(column_texts(grid, 1), (std::vector<std::u16string>{u"Element01", u"Element02", u"Element03"}));
  EXPECT_EQ(batch_element_count(), 3);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", 0))), u"1");
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", 1))), u"4");
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", 2))), u"5");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid_get_cell_value(grid, i, 0), 0);  // marks gone
}

TEST_F(BatchPage, OpeningRowTenEditsElementNineSaveMarksQuitKeeps) {
  build(12);
  // The flags are zeroed before opening, so any flag seen later comes from the open, Quit or Save.
  for (int k = 0; k <= kBatchEditSlot; ++k)
    for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
      element(key, k).modified_flag = 0;
  open_row(9);
  EXPECT_EQ(batch_element_being_edited(), 9);
  Instance* editor = batch_element_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(is_visible(editor));
  // The editor's grid has id 1000. Its first column lists the four items, and cell (0, 1) shows
  // the opened element's name.
  Instance* egrid = find_child(editor, 1000);
  ASSERT_NE(egrid, nullptr);
  EXPECT_EQ(column_texts(egrid, 0),
            (std::vector<std::u16string>{u"Element", u"Bar Code", u"Match Length", u"Match Characters"}));
  EXPECT_EQ(cell(egrid, 0, 1), u"Element10");
  EXPECT_EQ(std::u16string(grid_record(egrid)->columns[0].name), u"Configurable Items");
  EXPECT_EQ(grid_column_width(egrid, 1), 285);
  // The copy onto the slot marks nothing.
  EXPECT_EQ(element(u"ID_BATRULE_LEN", kBatchEditSlot).modified_flag, 0);
  EXPECT_EQ(element(u"ID_BATRULE_LEN", 9).modified_flag, 0);

  // Quit: element 9 stays as it was.
  set_user_text(element(u"ID_BATRULE_LEN", kBatchEditSlot), u"55");
  Instance* quit = nullptr;
  Instance* save = nullptr;
  // Children without a button record are skipped; the rest are told apart by their labels.
  for (Instance* c = editor->container->first_child; c != nullptr; c = c->next) {
    if (button_record(c) == nullptr) continue;
    char16_t label[16] = {};
    button_get_text(c, label, sizeof label);
    if (std::u16string(label) == u"Quit") quit = c;
    if (std::u16string(label) == u"Save") save = c;
  }
  ASSERT_NE(quit, nullptr);
  ASSERT_NE(save, nullptr);
  int32_t x = 0, y = 0;
  get_position(save, &x, &y);
  // Save sits at (9, 422) within the editor.
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(9, 422));
  // Quit drops the slot: element 9 keeps its empty length with no flag, and the slot itself keeps
  // "55".
  click(instance_screen_x(quit) + 10, instance_screen_y(quit) + 8);
  EXPECT_EQ(batch_element_being_edited(), -1);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", 9))), u"");
  EXPECT_EQ(element(u"ID_BATRULE_LEN", 9).modified_flag, 0);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", kBatchEditSlot))), u"55");

  // Save: the slot goes back and the element's rows are marked.
  open_row(9);
  editor = batch_element_editor();
  ASSERT_NE(editor, nullptr);
  set_user_text(element(u"ID_BATRULE_LEN", kBatchEditSlot), u"66");
  save = nullptr;
  for (Instance* c = editor->container->first_child; c != nullptr; c = c->next) {
    char16_t label[16] = {};
    if (button_record(c) != nullptr && button_get_text(c, label, sizeof label) >= 0 && std::u16string(label) == u"Save")
      save = c;
  }
  ASSERT_NE(save, nullptr);
  // Save writes "66" back onto element 9 and flags both its length and barcode cells.
  click(instance_screen_x(save) + 10, instance_screen_y(save) + 8);
  EXPECT_EQ(batch_element_being_edited(), -1);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", 9))), u"66");
  EXPECT_EQ(element(u"ID_BATRULE_LEN", 9).modified_flag, 1);
  EXPECT_EQ(element(u"ID_BATRULE_BARCODE", 9).modified_flag, 1);
}

TEST_F(BatchPage, LengthAndBarcodeCellsOfTheEditor) {
  build(1);
  open_row(0);
  Instance* egrid = find_child(batch_element_editor(), 1000);
  ASSERT_NE(egrid, nullptr);
  // Match Length: "User Define" asks 1..9999 with "1".
  auto* len_row = reinterpret_cast<GridRow*>(msg(egrid, GRID_GET_ROW, 2));
  ASSERT_NE(len_row, nullptr);
  Instance* len_combo = len_row->cell_editor[1];
  ASSERT_NE(len_combo, nullptr);
  combo_record(len_combo);
  // Index 1 is selected and NT_SELECTED is sent by hand, standing in for the user picking "User
  // Define".
  msg(len_combo, COMBO_SELECT_INDEX, 1);
  notify_listeners(len_combo, NT_SELECTED, 1, 0);
  Instance* d = dialog_titled(kMatchLengthTitle);
  ASSERT_NE(d, nullptr);
  Instance* input = find_child(d, kDialogInputId);
  EXPECT_EQ(num_edit_record(input)->maximum, 9999);
  msg(input, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"1234"));
  // Answer 0 accepts 1234: the dialog closes and the value lands in the edit slot's length.
  answer(d, 0);
  EXPECT_EQ(dialog_titled(kMatchLengthTitle), nullptr);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_LEN", kBatchEditSlot))), u"1234");

  // Bar Code: "User Define" opens Barcode Selection with one choice only.
  auto* code_row = reinterpret_cast<GridRow*>(msg(egrid, GRID_GET_ROW, 1));
  Instance* code_combo = code_row->cell_editor[1];
  msg(code_combo, COMBO_SELECT_INDEX, 1);
  notify_listeners(code_combo, NT_SELECTED, 1, 0);
  Instance* sel = barcode_selection_dialog();
  ASSERT_NE(sel, nullptr);
  Instance* names = find_child(sel, 1000);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(grid_record(names)->single_select, 1);
  msg(names, GRID_SELECT_ROW, 0);
  // single_select is 1, so adding row 2 to the selection leaves the count of selected rows at 1.
  msg(names, GRID_ADD_TO_SELECTION, 2);  // no effect in single choice
  EXPECT_EQ(msg(names, GRID_GET_SELECTION), 1);
  // The first name is read before the answer, since the slot's text becomes that name in brackets
  // followed by a space.
  const std::u16string first = cell(names, 0, 0);
  answer(sel, 0);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_BARCODE", kBatchEditSlot))), u"(" + first + u") ");
  // Cancel from an element: the slot goes back to every symbology.
  notify_listeners(code_combo, NT_SELECTED, 1, 0);
  ASSERT_NE(barcode_selection_dialog(), nullptr);
  // Answer 2 cancels. The slot's barcode text is emptied, and its shown text goes back to "All Bar
  // Codes".
  answer(barcode_selection_dialog(), 2);
  EXPECT_EQ(std::u16string(user_text(element(u"ID_BATRULE_BARCODE", kBatchEditSlot))), u"");
  EXPECT_EQ(std::u16string(current_text(element(u"ID_BATRULE_BARCODE", kBatchEditSlot))), u"All Bar Codes");
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Pictures to look at (FreeType fonts): the page with five elements and the
// element editor open on element 2, written to the test folder.
class BatchPictures : public RuleUiTest {
 protected:
  // Uses FreeType fonts so that the saved pictures show real glyphs.
  BatchPictures() : RuleUiTest(Fonts::FreeType) {}
  // The page's state, living for the test.
  plenzo::BatchPageState batch_state;
};

TEST_F(BatchPictures, PageAndElementEditor) {
  set_batch_element_count(0);
  store_batch_row(rows, 0);
  Instance* panel = create(u"TabPanel", root(), 0, 125, 2000);
  ASSERT_NE(panel, nullptr);
  msg(panel, MSG_SET_SIZE, 560, 420);
  bring_to_front(dialogs);  // the panel came after the layer, as in the program it does not
  set_batch_element_count(5);
  const int page = build_batch_page(panel, 1010);
  msg(panel, TAB_SELECT, page);
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("plenzo_batch_page.png")));
  // Row 1, column 2 opens the second element in the editor before the second picture is saved.
  notify_listeners(batch_page_grid(), NT_CELL_CHANGED, 1 * 65536 + 2, 0);
  frame();
  ASSERT_NE(batch_element_editor(), nullptr);
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("plenzo_batch_editor.png")));
}

}  // namespace
}  // namespace kv::test
