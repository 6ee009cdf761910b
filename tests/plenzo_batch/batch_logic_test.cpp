// The batch page's decisions on libscan.so's rows (shipped map, A334):
// Add Rule's limits, Delete Rule on checked rows, opening, Save and Quit of
// an element, the editor grid's rows, the length and barcode cells.
#include <string>
#include <vector>

#include "page_support.h"
#include "plenzo/batch/batch_page_logic.h"
#include "plenzo/rules/batch_rules.h"

using namespace plenzo;
using kv::scan::SettingCell;

namespace kv::test {
namespace {

// Each test starts from zero batch elements, with store_batch_row run for 0 on the shared rows.
// The helpers find element k's cell of a setting at the setting's id plus k groups of
// batch_group_size(rows) ids.
class BatchLogic : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    set_batch_element_count(0);
    store_batch_row(rows, 0);
  }
  SettingCell& element(const char16_t* key, int k) {
    // A missing row is reported as a test failure here, before the cell is handed back.
    SettingCell* c = rows.row(id(key) + batch_group_size(rows) * k);
    EXPECT_NE(c, nullptr);
    return *c;
  }
  std::string el_user(const char16_t* key, int k) { return u8(user_text(element(key, k))); }
  // Element k carries a length of its own, so elements can be told apart.
  void mark(int k, int length) {
    // The setting value is set to 1 before the length is written as user text, so mark(1, 102)
    // leaves "102" on element 1.
    set_setting_value(rows, id(u"ID_BATRULE_LEN") + batch_group_size(rows) * k, 1);
    set_user_text(element(u"ID_BATRULE_LEN", k), decimal_text(length));
  }
  // Zeroes modified_flag on the barcode, length and character cells of elements 0 through
  // kBatchEditSlot inclusive, so that modified() afterwards only counts marks made by later calls.
  void clear_flags() {
    for (int k = 0; k <= kBatchEditSlot; ++k)
      for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
        element(key, k).modified_flag = 0;
  }
  // Counts the flagged cells among element k's three, giving 0 to 3; a Save that marks the element
  // gives 3.
  int modified(int k) {
    int n = 0;
    for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
      n += element(key, k).modified_flag;
    return n;
  }
};

TEST_F(BatchLogic, AddRuleOffersTheRoomLeftAndCutsAnswersToIt) {
  EXPECT_EQ(element_name(4), u"Element04");
  EXPECT_EQ(element_name(16), u"Element16");
  // The room offered is 16 minus the rows present: 14 rows give 2 and 0 rows give 16, while 16
  // rows give 0, which brings the warning instead of a dialog.
  EXPECT_EQ(add_rule_maximum(14), 2);
  EXPECT_EQ(add_rule_maximum(16), 0);  // the warning, no dialog
  EXPECT_EQ(add_rule_maximum(0), 16);
  // Each case holds the rows present, the number entered, the number expected to be added and the
  // count after it. For {14, 5, 2, 16} the room is 2, so an entry of 5 is cut to 2; a negative
  // entry or a full table adds 0.
  struct Case {
    int rows, entered, added, count;
  } cases[] = {{3, 2, 2, 5}, {14, 2, 2, 16}, {14, 5, 2, 16}, {3, -1, 0, 3}, {0, 16, 16, 16}, {16, 1, 0, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(add_batch_elements(c.rows, c.entered), c.added) << c.rows << " + " << c.entered;
    EXPECT_EQ(batch_element_count(), c.count);
  }
}

TEST_F(BatchLogic, DeletingCheckedRowsKeepsTheOthersInOrder) {
  set_batch_element_count(5);
  // Elements 0..4 carry lengths 101..105; unchecking 0, 3 and 4 keeps 101, 104 and 105, moved down
  // to elements 0..2.
  for (int k = 0; k < 5; ++k) mark(k, 100 + k + 1);
  delete_batch_elements(rows, {false, true, true, false, false});
  EXPECT_EQ(batch_element_count(), 3);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 0), "101");
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 1), "104");
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 2), "105");
  for (int k = 3; k < 16; ++k) {
    EXPECT_EQ(el_user(u"ID_BATRULE_LEN", k), "") << k;
    EXPECT_EQ(u8(current_text(element(u"ID_BATRULE_LEN", k))), "All Lengths") << k;
  }
  // Adjacent and last rows, and none checked.
  delete_batch_elements(rows, {false, false, true});
  EXPECT_EQ(batch_element_count(), 2);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 1), "104");
  delete_batch_elements(rows, {false, false});
  EXPECT_EQ(batch_element_count(), 2);
  delete_batch_elements(rows, {true, true});
  EXPECT_EQ(batch_element_count(), 0);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 0), "");
}

TEST_F(BatchLogic, OpenSaveAndQuitWorkOnTheEditSlot) {
  EXPECT_EQ(element_of_row_text(u"Element10"), 9);
  EXPECT_EQ(element_of_row_text(u"Element07"), 6);
  EXPECT_EQ(element_of_row_text(u"Element"), -1);
  EXPECT_EQ(element_of_row_text(u"Element17"), -1);
  set_batch_element_count(10);
  mark(9, 1234);
  clear_flags();
  BatchElementEdit edit;
  edit.open(rows, 9);
  EXPECT_EQ(edit.element(), 9);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", kBatchEditSlot), "1234");
  EXPECT_EQ(modified(kBatchEditSlot), 0);  // copying onto the slot marks nothing
  EXPECT_EQ(modified(9), 0);
  // Answer 0 with 77 is accepted (returns 0) and writes 77 into the edit slot's length, which is
  // how the Quit check below sees the slot keep it.
  EXPECT_EQ(batch_length_entered(rows, 0, 77), 0);
  edit.quit();
  EXPECT_EQ(edit.element(), -1);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 9), "1234");
  EXPECT_EQ(modified(9), 0);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", kBatchEditSlot), "77");  // the dropped edit stays in the slot

  edit.open(rows, 9);
  EXPECT_EQ(batch_length_entered(rows, 0, 88), 0);
  // Save copies the slot back onto element 9 and flags all three of its cells, unlike open and
  // quit.
  edit.save(rows);
  EXPECT_EQ(edit.element(), -1);
  EXPECT_EQ(el_user(u"ID_BATRULE_LEN", 9), "88");
  EXPECT_EQ(modified(9), 3);  // Save marks the element's rows

  // Element 4 onto the slot marks nothing.
  clear_flags();
  edit.open(rows, 3);
  EXPECT_EQ(modified(kBatchEditSlot), 0);
  EXPECT_EQ(modified(3), 0);
}

TEST_F(BatchLogic, EditorGridListsTheBatchTabsSettingsOfTheElement) {
  const int batch = tab(u"TAB_BATCH");
  std::vector<int32_t> ids = batch_grid_rows(rows, batch, kBatchEditSlot);
  const int32_t name = id(u"ID_BATRULE_NAME");
  // The edit slot's four ids start 64 past the name's id; a tab id of -5 gives no rows at all.
  EXPECT_EQ(ids, (std::vector<int32_t>{name + 64, name + 65, name + 66, name + 67}));
  EXPECT_TRUE(batch_grid_rows(rows, -5, 0).empty());
  name_batch_element(rows, kBatchEditSlot, 9);
  EXPECT_EQ(u8(current_text(element(u"ID_BATRULE_NAME", kBatchEditSlot))), "Element10");
}

TEST_F(BatchLogic, LengthAndBarcodeCells) {
  SettingCell& len = element(u"ID_BATRULE_LEN", kBatchEditSlot);
  SettingCell& code = element(u"ID_BATRULE_BARCODE", kBatchEditSlot);
  EXPECT_EQ(batch_length_default(rows), u"1");
  // With answer 0, an entry of 0, 10000 or -1 returns 1, which keeps the dialog open. 9999 is
  // taken and then becomes the next default.
  EXPECT_EQ(batch_length_entered(rows, 0, 0), 1);  // stays open
  EXPECT_EQ(batch_length_entered(rows, 0, 10000), 1);
  EXPECT_EQ(batch_length_entered(rows, 0, -1), 1);
  EXPECT_EQ(batch_length_entered(rows, 0, 9999), 0);
  EXPECT_EQ(u8(user_text(len)), "9999");
  EXPECT_EQ(batch_length_default(rows), u"9999");
  EXPECT_TRUE(batch_length_cell(rows, u"User Define"));
  EXPECT_FALSE(batch_length_cell(rows, u"All Lengths"));
  EXPECT_EQ(u8(user_text(len)), "");
  set_user_text(len, u"12");
  // The slot's length value is set to 1 (64 past element 0's id) so that Cancel is seen to reset a
  // user-defined length to "All Lengths".
  set_setting_value(rows, id(u"ID_BATRULE_LEN") + 64, 1);
  EXPECT_EQ(batch_length_entered(rows, 2, 0), 0);  // Cancel
  EXPECT_EQ(u8(user_text(len)), "");
  EXPECT_EQ(u8(current_text(len)), "All Lengths");
  set_user_text(code, u"(QR Code) ");
  // "User Define" keeps the barcode text already there, while "All Bar Codes" empties it.
  EXPECT_TRUE(batch_barcode_cell(rows, u"User Define"));
  EXPECT_EQ(u8(user_text(code)), "(QR Code) ");
  EXPECT_FALSE(batch_barcode_cell(rows, u"All Bar Codes"));
  EXPECT_EQ(u8(user_text(code)), "");
}

}  // namespace
}  // namespace kv::test
