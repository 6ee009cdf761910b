// The rule editors' dialogs on a rule page's setting grid (rule 3 of the
// shipped map over libscan.so), driven through the headless host: presets
// without a dialog, the range, data-match, field and added-field dialogs,
// the transmission reset warning, the Fields and New Order lists, and
// Barcode Selection's limit of three.
#include "ui_support.h"  // first: the controls fixture names ::plenzo
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/pool/pool.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/rule_dialogs.h"

using namespace plenzo;
using namespace kv::ui;

namespace kv::test {
namespace {

// Zero-based rule index used by rule() for every cell the tests touch.
constexpr int kRule = 2;  // "Rule 3"

// Builds a two-column grid bound to the rows, with one row per rule cell and a combo editor over
// that cell's options. Each combo's NT_SELECTED goes to that cell's editor handler, so choose()
// runs the same handler a user's pick would.
class RuleDialogs : public RuleUiTest {
 protected:
  void SetUp() override {
    RuleUiTest::SetUp();
    set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), 3);
    grid = create(u"Grid", root(), 10, 150, 1000);
    ASSERT_NE(grid, nullptr);
    msg(grid, MSG_SET_SIZE, 540, 300);
    msg(grid, GRID_BIND_ROWS);
    msg(grid, GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Configurable Items"), 250);
    msg(grid, GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Selected Options"), 285);
    // Pairs each rule setting with the handler that edits it.
    struct Wire {
      const char16_t* key;
      ListenerProc handler;
    } wires[] = {{u"ID_RULE_BARCODE", &on_rule_barcode_cell}, {u"ID_RULE_ASCIIRNG", &on_ascii_range_cell},
                 {u"ID_RULE_DATAMATCH", &on_data_match_cell}, {u"ID_RULE_ORG", &on_original_field_cell},
                 {u"ID_RULE_ADD", &on_add_field_cell},       {u"ID_RULE_TRANS", &on_transmission_cell}};
    // Each combo gets the next editor id, starting at 100.
    int32_t editor_id = 100;
    for (const Wire& w : wires) {
      kv::scan::SettingCell& c = rule(w.key);
      auto* combo = reinterpret_cast<Instance*>(
          msg(grid, GRID_NEW_COMBO_EDITOR, editor_id++, reinterpret_cast<intptr_t>(c.options)));
      // The row shows the cell's caption and value text, with the sizes in caps.
      char16_t* texts[2] = {c.caption, c.value_text};
      const int32_t caps[2] = {64, 256};
      // Binding modified_flag to the row lets editing mark the cell, as checked after a data-match
      // OK.
      GridRow* row = grid_add_bound_row(grid, texts, caps, &c.modified_flag);
      // The row's tip shows the cell's display text, up to 1024 characters.
      grid_set_row_tip(grid, row, c.display_text, 1024);
      // The caption column has no editor; the option column uses the combo.
      Instance* editors[2] = {nullptr, combo};
      msg(grid, GRID_SET_ROW_EDITORS, reinterpret_cast<intptr_t>(row), reinterpret_cast<intptr_t>(editors));
      // The grid listens for the combo's NT_SELECTED and calls the wired handler.
      add_listener(combo, grid, NT_SELECTED, w.handler);
      combos[w.key] = combo;
    }
    // One frame lays the grid out before any test picks an option.
    frame();
  }
  // The same id arithmetic as the logic tests: key id plus 8 times kRule.
  kv::scan::SettingCell& rule(const char16_t* key) { return *rows.row(rows.id_by_name(key) + 8 * kRule); }
  std::u16string user(const char16_t* key) { return std::u16string(user_text(rule(key))); }
  std::u16string current(const char16_t* key) { return std::u16string(current_text(rule(key))); }
  void set(const char16_t* key, const std::u16string& cur, const std::u16string& usr) {
    set_current_text(rule(key), cur);
    set_user_text(rule(key), usr);
  }
  // The user picks an option of a rule cell.
  void choose(const char16_t* key, const char16_t* option) {
    Instance* combo = combos[key];
    int32_t index = -1;
    // COMBO_SELECT_TEXT selects the option and writes its index, leaving -1 when no option
    // matches.
    msg(combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(option), reinterpret_cast<intptr_t>(&index));
    ASSERT_GE(index, 0) << "no option";
    // What the grid's commit of an open editor writes before the handler runs.
    set_current_text(rule(key), option);
    // The handler reads the option from the cell's current text, which was set just above.
    notify_listeners(combo, NT_SELECTED, index, 0);
    // A frame lets a dialog the handler opened lay out and show.
    frame();
  }
  // A row dialog's controls sit in its panel, child 1000. Row i's k-th control has id 1100 plus
  // the row stride times i plus k.
  static Instance* in_panel(Instance* dialog, int32_t id) { return find_child(find_child(dialog, 1000), id); }
  Instance* grid = nullptr;
  std::map<std::u16string, Instance*> combos;
};

TEST_F(RuleDialogs, AsciiRangePresetAndDialog) {
  // A preset writes its ranges with no dialog, so the dialog is either not built yet or hidden.
  choose(u"ID_RULE_ASCIIRNG", u"Alphabet");
  EXPECT_EQ(user(u"ID_RULE_ASCIIRNG"), u"(65~90) (97~122) ");
  EXPECT_TRUE(ascii_range_dialog() == nullptr || !is_visible(ascii_range_dialog()));

  set(u"ID_RULE_ASCIIRNG", u"All", u"");
  choose(u"ID_RULE_ASCIIRNG", u"User Define");
  Instance* d = ascii_range_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(is_visible(d));
  EXPECT_EQ(std::u16string(dialog_record(d)->title), u"Valid Ascii Range Setting");
  // With three controls per row, row 0 is 1100 to 1102 (check box, from, to), and row 1's check
  // box is 1103.
  EXPECT_EQ(is_checked(in_panel(d, 1100)), 1);
  EXPECT_EQ(is_checked(in_panel(d, 1103)), 0);
  EXPECT_EQ(msg(in_panel(d, 1101), NUMEDIT_GET_VALUE), 0);
  EXPECT_EQ(msg(in_panel(d, 1102), NUMEDIT_GET_VALUE), 127);
  // answer 0 is OK and answer 2 is Cancel, as used throughout.
  answer(d, 0);  // OK unchanged: the range 0 to 127
  EXPECT_EQ(user(u"ID_RULE_ASCIIRNG"), u"(0~127) ");

  // The same dialog opens again, and its only enabled row is unchecked before OK.
  choose(u"ID_RULE_ASCIIRNG", u"User Define");
  set_checked(in_panel(d, 1100), 0);
  answer(d, 0);  // no enabled row
  EXPECT_EQ(current(u"ID_RULE_ASCIIRNG"), u"All");
  EXPECT_EQ(user(u"ID_RULE_ASCIIRNG"), u"");
}

TEST_F(RuleDialogs, TwoDataMatchesGiveOptionTwo) {
  // Rows 0 and 1 (check boxes 1100 and 1103) are enabled for "Match 2"; row 2's check box, 1106,
  // is not.
  choose(u"ID_RULE_DATAMATCH", u"Match 2");
  Instance* d = data_match_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(is_checked(in_panel(d, 1100)), 1);
  EXPECT_EQ(is_checked(in_panel(d, 1103)), 1);
  EXPECT_EQ(is_checked(in_panel(d, 1106)), 0);
  msg(in_panel(d, 1101), NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"3"));
  msg(in_panel(d, 1102), TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"AB"));
  // Row 1's position is left at 0, so it is written as "(0:[TAB]) ".
  msg(in_panel(d, 1105), TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"[TAB]"));
  answer(d, 0);
  EXPECT_EQ(current(u"ID_RULE_DATAMATCH"), u"Match 2");
  EXPECT_EQ(user(u"ID_RULE_DATAMATCH"), u"(3:AB) (0:[TAB]) ");
  EXPECT_EQ(rule(u"ID_RULE_DATAMATCH").modified_flag, 1);
}

// Every row of the row dialogs lies inside its panel, whose clip would cut
// a row placed below it.
TEST_F(RuleDialogs, EveryRowLiesInsideItsPanel) {
  // Each case names its row count and stride, the number of controls per row. With stride 5, row 1
  // of the original-field dialog is ids 1105 to 1109.
  const struct {
    const char16_t* key;
    const char16_t* option;
    Instance* (*dialog)();
    int rows, stride;
  } cases[] = {{u"ID_RULE_ASCIIRNG", u"User Define", &ascii_range_dialog, kAsciiRangeRows, 3},
               {u"ID_RULE_DATAMATCH", u"Match 2", &data_match_dialog, kDataMatchRows, 3},
               {u"ID_RULE_ORG", u"2 Fields", &original_field_dialog, kOriginalFieldRows, 5},
               {u"ID_RULE_ADD", u"1 Added", &add_field_dialog, kAddFieldRows, 2}};
  for (const auto& c : cases) {
    choose(c.key, c.option);
    Instance* d = c.dialog();
    ASSERT_NE(d, nullptr);
    Instance* panel = find_child(d, 1000);
    ASSERT_NE(panel, nullptr);
    // The panel's clip bottom, in pixels, is the limit every control must stay above.
    const int32_t bottom = to_pixels(panel->container->clip.y1);
    for (int i = 0; i < c.rows; ++i)
      for (int k = 0; k < c.stride; ++k) {
        Instance* control = in_panel(d, 1100 + c.stride * i + k);
        ASSERT_NE(control, nullptr);
        int32_t x = -1, y = -1;
        get_position(control, &x, &y);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + 24, bottom) << "case " << (&c - cases) << " row " << i << " control " << k;
      }
    // Cancel closes each dialog before the next case opens another.
    answer(d, 2);
  }
}

// A message icon would sit under the panel or grid, its top showing as a
// coloured line above it: the editors' dialogs carry none.
TEST_F(RuleDialogs, NoEditorDialogCarriesAMessageIcon) {
  set(u"ID_RULE_ORG", u"1 Field", u"(by fix length:2) ");  // a field to order
  // Id 60 is the child looked for as the message icon. Each of the six editors is opened through
  // its option and must lack it.
  const struct {
    const char16_t* key;
    const char16_t* option;
    Instance* (*dialog)();
  } cases[] = {{u"ID_RULE_ASCIIRNG", u"User Define", &ascii_range_dialog},
               {u"ID_RULE_DATAMATCH", u"Match 1", &data_match_dialog},
               {u"ID_RULE_ORG", u"1 Field", &original_field_dialog},
               {u"ID_RULE_ADD", u"1 Added", &add_field_dialog},
               {u"ID_RULE_TRANS", u"User Define", &transmission_dialog},
               {u"ID_RULE_BARCODE", u"User Define", &barcode_selection_dialog}};
  for (const auto& c : cases) {
    choose(c.key, c.option);
    Instance* d = c.dialog();
    ASSERT_NE(d, nullptr) << "case " << (&c - cases);
    EXPECT_TRUE(is_visible(d));
    EXPECT_EQ(find_child(d, 60), nullptr) << "case " << (&c - cases);
    answer(d, 2);
  }
}

TEST_F(RuleDialogs, ChangedOriginalFieldsResetAUserDefinedSequence) {
  set(u"ID_RULE_ORG", u"1 Field", u"(by fix length:4) ");
  set(u"ID_RULE_TRANS", u"User Define", u"(Original Field #1) ");
  // Unchanged: no message, the sequence stays.
  choose(u"ID_RULE_ORG", u"1 Field");
  // The first pick opens the dialog; it is reused when "2 Fields" is picked below.
  Instance* d = original_field_dialog();
  ASSERT_NE(d, nullptr);
  // Row 0's second control is a combo.
  EXPECT_EQ(combo_record(in_panel(d, 1101)) != nullptr, true);
  answer(d, 0);
  // OK on an unchanged field list raises no warning box.
  EXPECT_EQ(box_with_text(kOriginalFieldsReset), nullptr);
  EXPECT_EQ(current(u"ID_RULE_TRANS"), u"User Define");
  // A second field: the warning, and original data transmission.
  choose(u"ID_RULE_ORG", u"2 Fields");
  // Picking "2 Fields" enables row 1, whose check box is 1105 (1100 + 5 × 1), and 1108 is the same
  // row's delimiter text.
  EXPECT_EQ(is_checked(in_panel(d, 1105)), 1);
  msg(in_panel(d, 1108), TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u","));
  answer(d, 0);
  Instance* box = box_with_text(kOriginalFieldsReset);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::u16string(dialog_record(box)->title), u"Warning");
  EXPECT_EQ(current(u"ID_RULE_TRANS"), u"Original Data Transmission");
  EXPECT_EQ(user(u"ID_RULE_TRANS"), u"");
  // The new row keeps its default of including the delimiter.
  EXPECT_EQ(user(u"ID_RULE_ORG"), u"(by fix length:4) (by Delimiter:, Include) ");
  EXPECT_EQ(current(u"ID_RULE_ORG"), u"2 Fields");
}

TEST_F(RuleDialogs, AddedFieldsDialog) {
  choose(u"ID_RULE_ADD", u"1 Added");
  // With stride 2, row 0 has check box 1100 and text 1101.
  Instance* d = add_field_dialog();
  ASSERT_NE(d, nullptr);
  msg(in_panel(d, 1101), TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"-"));
  answer(d, 0);
  EXPECT_EQ(user(u"ID_RULE_ADD"), u"(-) ");
  EXPECT_EQ(current(u"ID_RULE_ADD"), u"1 Added");
  EXPECT_EQ(box_with_text(kAddFieldsReset), nullptr);  // no user-defined sequence
}

// A press on a row of the Fields grid (child 1000) appends that field to the New Order grid (child
// 1001), up to 20 entries. The 25 presses cycle rows 0 to 3, so the 20 kept are items 0 to 19 of
// that cycle. Removing the first leaves Original Field #2 first and Add Field #1, from press 19,
// last.
TEST_F(RuleDialogs, TransmissionListsFieldsAndStopsAtTwenty) {
  set(u"ID_RULE_ORG", u"2 Fields", u"(by fix length:2) (by Delimiter:, Include) ");
  set(u"ID_RULE_ADD", u"1 Added", u"(-) ");
  choose(u"ID_RULE_TRANS", u"User Define");
  Instance* d = transmission_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(dialog_record(d)->title), u"Transmission Sequence (Maximum 20 rules)");
  Instance* fields = find_child(d, 1000);
  Instance* order = find_child(d, 1001);
  EXPECT_EQ(column_texts(fields, 0), (std::vector<std::u16string>{u"Original Field #1", u"Original Field #2",
                                                                   u"Last Field", u"Add Field #1"}));
  for (int i = 0; i < 25; ++i) notify_listeners(fields, NT_PRESSED, 0, i % 4);
  EXPECT_EQ(msg(order, GRID_GET_ROW_COUNT), 20);
  notify_listeners(order, NT_PRESSED, 0, 0);  // a double click removes
  EXPECT_EQ(msg(order, GRID_GET_ROW_COUNT), 19);
  answer(d, 0);
  // Each piece list_items returns keeps its opening parenthesis.
  const std::vector<std::u16string> sent = list_items(user(u"ID_RULE_TRANS"));
  ASSERT_EQ(sent.size(), 19u);
  EXPECT_EQ(sent[0], u"(Original Field #2");
  EXPECT_EQ(sent[18], u"(Add Field #1");
}

TEST_F(RuleDialogs, BarcodeSelectionTakesThreeAndCancelKeepsThem) {
  set(u"ID_RULE_BARCODE", u"All Bar Codes", u"");
  choose(u"ID_RULE_BARCODE", u"User Define");
  Instance* d = barcode_selection_dialog();
  ASSERT_NE(d, nullptr);
  Instance* names = find_child(d, 1000);
  // The names grid allows several rows to be selected at once.
  EXPECT_EQ(grid_record(names)->single_select, 0);
  for (int i = 0; i < 3; ++i) msg(names, GRID_ADD_TO_SELECTION, i);
  EXPECT_EQ(box_with_text(kMaxSelections), nullptr);
  // A fourth selection raises the kMaxSelections box, titled "Error".
  msg(names, GRID_ADD_TO_SELECTION, 3);  // a fourth
  Instance* box = box_with_text(kMaxSelections);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::u16string(dialog_record(box)->title), u"Error");
  answer(box, 0);
  // OK with four selected is refused: the dialog stays open and nothing is written.
  answer(d, 0);  // OK with four: stays open
  EXPECT_TRUE(is_visible(d));
  EXPECT_EQ(user(u"ID_RULE_BARCODE"), u"");
  msg(names, GRID_DESELECT_ROW, 3);
  // The first three rows' names, in grid order, form the expected list.
  const std::u16string a = cell(names, 0, 0), b = cell(names, 1, 0), c = cell(names, 2, 0);
  // A limit box is up again at this point and is dismissed before OK.
  answer(box_with_text(kMaxSelections), 0);
  answer(d, 0);
  const std::u16string chosen = u"(" + a + u") (" + b + u") (" + c + u") ";
  EXPECT_EQ(user(u"ID_RULE_BARCODE"), chosen);
  // Opened again: the three are checked; Cancel keeps them.
  choose(u"ID_RULE_BARCODE", u"User Define");
  d = barcode_selection_dialog();
  ASSERT_NE(d, nullptr);
  // GRID_GET_SELECTION returns the number of selected rows.
  EXPECT_EQ(msg(find_child(d, 1000), GRID_GET_SELECTION), 3);
  answer(d, 2);
  EXPECT_EQ(user(u"ID_RULE_BARCODE"), chosen);
  EXPECT_EQ(current(u"ID_RULE_BARCODE"), u"User Define");
  // "All Bar Codes" empties the list without a dialog.
  choose(u"ID_RULE_BARCODE", u"All Bar Codes");
  EXPECT_EQ(user(u"ID_RULE_BARCODE"), u"");
}

// An editor's dialog and its context live on the dialog layer: reopened,
// it is the same dialog; gone with its layer, the next opening builds it
// again and its OK still reaches the rule.
TEST_F(RuleDialogs, AnEditorsDialogLivesOnTheLayer) {
  set(u"ID_RULE_ASCIIRNG", u"All", u"");
  // A cancelled dialog stays on the dialog layer, so the next opening returns the same instance
  // and the layer holds only it.
  choose(u"ID_RULE_ASCIIRNG", u"User Define");
  Instance* d = ascii_range_dialog();
  ASSERT_NE(d, nullptr);
  answer(d, 2);
  choose(u"ID_RULE_ASCIIRNG", u"User Define");
  EXPECT_EQ(ascii_range_dialog(), d);
  EXPECT_EQ(layer_dialogs(), std::vector<Instance*>{d});
  answer(d, 2);

  // Removing the dialog and running a frame takes it off the layer. The next pick must build a new
  // dialog whose OK still writes rule 3's cell.
  remove_instance(&d);
  frame();
  EXPECT_EQ(ascii_range_dialog(), nullptr);
  choose(u"ID_RULE_ASCIIRNG", u"User Define");
  d = ascii_range_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(is_visible(d));
  answer(d, 0);
  EXPECT_EQ(user(u"ID_RULE_ASCIIRNG"), u"(0~127) ");
}

// Barcode Selection is made at every opening; its context goes back to the
// stage's pool with it.
TEST_F(RuleDialogs, BarcodeSelectionGivesItsContextBack) {
  // Each cycle opens Barcode Selection, cancels it and runs a frame, after which the dialog is
  // gone.
  const auto open_and_cancel = [&] {
    choose(u"ID_RULE_BARCODE", u"User Define");
    Instance* d = barcode_selection_dialog();
    ASSERT_NE(d, nullptr);
    answer(d, 2);
    frame();
    EXPECT_EQ(barcode_selection_dialog(), nullptr);
  };
  // The first cycle runs before the measurement, so the three later cycles must leave the pool's
  // usage exactly where it was.
  open_and_cancel();
  const size_t in_use = pool_bytes_in_use(stage_pool());
  for (int i = 0; i < 3; ++i) open_and_cancel();
  EXPECT_EQ(pool_bytes_in_use(stage_pool()), in_use);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A picture to look at: Original Field Setting filled from two fields.
class RuleDialogPictures : public RuleUiTest {
 protected:
  // FreeType fonts draw real glyphs for the saved picture.
  RuleDialogPictures() : RuleUiTest(Fonts::FreeType) {}
};

TEST_F(RuleDialogPictures, OriginalFieldSetting) {
  // Selecting rule 1 makes the offset zero, so the cell is the key's own row.
  set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), 1);
  kv::scan::SettingCell& org = *rows.row(rows.id_by_name(u"ID_RULE_ORG"));
  set_user_text(org, u"(by fix length:4) (by Delimiter:, Exclude) ");
  Instance* grid = create(u"Grid", root(), 10, 150, 1000);
  msg(grid, MSG_SET_SIZE, 540, 300);
  msg(grid, GRID_BIND_ROWS);
  msg(grid, GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Configurable Items"), 250);
  msg(grid, GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Selected Options"), 285);
  auto* combo = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_COMBO_EDITOR, 100, reinterpret_cast<intptr_t>(org.options)));
  char16_t* texts[2] = {org.caption, org.value_text};
  const int32_t caps[2] = {64, 256};
  GridRow* row = grid_add_bound_row(grid, texts, caps, &org.modified_flag);
  Instance* editors[2] = {nullptr, combo};
  msg(grid, GRID_SET_ROW_EDITORS, reinterpret_cast<intptr_t>(row), reinterpret_cast<intptr_t>(editors));
  // The dialog layer is brought to the front so the dialog appears in the saved picture.
  bring_to_front(dialogs);
  // The cell's current text is set to the option first, as the grid's commit would write it,
  // because the handler reads it.
  set_current_text(org, u"2 Fields");
  int32_t index = -1;
  msg(combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(u"2 Fields"), reinterpret_cast<intptr_t>(&index));
  // The handler is called directly, as the grid's listener would call it, instead of going through
  // notify_listeners.
  on_original_field_cell(NT_SELECTED, combo, grid, 0, 0);
  frame();
  Instance* d = original_field_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(is_visible(d));
  // The back buffer, with the filled dialog, is saved as a PNG picture.
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("plenzo_original_fields.png")));
}

}  // namespace
}  // namespace kv::test
