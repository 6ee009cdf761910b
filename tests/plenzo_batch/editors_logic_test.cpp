// The rule editors' texts and decisions on libscan.so's rows (shipped map,
// A334): presets, the dialogs' fill and result texts (and through the
// rule-list codec), the transmission reset, the Fields list and Barcode
// Selection's OK and Cancel.
#include <cstring>
#include <string>
#include <vector>

#include "page_support.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/rules/rule_list_codec.h"

using namespace plenzo;
using kv::scan::SettingCell;

namespace kv::test {
namespace {

class Editors : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Rule 3 is index 2 in the zero-based rule numbers the helpers below take, which is why they
    // default to 2.
    set_setting_value(rows, id(u"ID_DW_RULE"), 3);  // "Rule 3"
  }
  // Each rule's copy of a setting lies 8 ids after the previous rule's, so the row is the key's id
  // plus 8 times the rule index; rule 2 ("Rule 3") is the key's id plus 16. The EXPECT_NE records
  // a failure when no row has that id.
  SettingCell& rule_cell(const char16_t* key, int rule) {
    SettingCell* c = rows.row(id(key) + 8 * rule);
    EXPECT_NE(c, nullptr);
    return *c;
  }
  // The user text holds the cell's list, such as "(48~57) ", and the current text holds the shown
  // option. Both are read as UTF-8 so they compare with narrow literals.
  std::string ruser(const char16_t* key, int rule = 2) { return u8(user_text(rule_cell(key, rule))); }
  std::string rcurrent(const char16_t* key, int rule = 2) { return u8(current_text(rule_cell(key, rule))); }
  // Puts a cell into a chosen state directly, without going through any editor.
  void ruse(const char16_t* key, const std::u16string& current, const std::u16string& user, int rule = 2) {
    set_current_text(rule_cell(key, rule), current);
    set_user_text(rule_cell(key, rule), user);
  }
};

// The cases run in order on the same cell, so "User Define", which writes nothing, still shows
// Alphanumeric's text from the case before it. "All" empties the list.
TEST_F(Editors, AsciiRangeCellPresetsOrOpensTheDialog) {
  struct Case {
    const char16_t* cell;
    bool open;
    const char* user;
  } cases[] = {{u"Numeric", false, "(48~57) "},
               {u"Alphabet", false, "(65~90) (97~122) "},
               {u"Alphanumeric", false, "(48~57) (65~90) (97~122) "},
               {u"User Define", true, "(48~57) (65~90) (97~122) "},  // the dialog opens, nothing written
               {u"All", false, ""}};
  for (const Case& c : cases) {
    CellAction a = ascii_range_cell(rows, 2, c.cell);
    EXPECT_EQ(a.open, c.open) << u8(c.cell);
    EXPECT_EQ(ruser(u"ID_RULE_ASCIIRNG"), c.user) << u8(c.cell);
  }
  // Index 1 is "Rule 2", whose cell none of the cases wrote.
  EXPECT_EQ(ruser(u"ID_RULE_ASCIIRNG", 1), "");  // another rule untouched
}

// An empty list fills the first row as enabled over 0 to 127 and leaves the other rows disabled,
// so OK on an untouched dialog writes "(0~127) ".
TEST_F(Editors, AsciiRangeDialog) {
  RangeRows empty = fill_ascii_ranges(u"");
  EXPECT_TRUE(empty[0].enabled);
  EXPECT_EQ(empty[0].from, 0);
  EXPECT_EQ(empty[0].to, 127);
  EXPECT_FALSE(empty[1].enabled);
  EXPECT_EQ(ascii_range_text(empty), u"(0~127) ");
  // Parsing a list and encoding it again gives back the same text.
  RangeRows two = fill_ascii_ranges(u"(48~57) (65~90) ");
  EXPECT_EQ(ascii_range_text(two), u"(48~57) (65~90) ");
  // A disabled row is left out of the written text, so only the second range remains.
  two[0].enabled = false;
  ascii_range_done(rows, 2, two);
  EXPECT_EQ(ruser(u"ID_RULE_ASCIIRNG"), "(65~90) ");
  // A value-initialised RangeRows has every row disabled. The list is emptied, the option falls
  // back to "All", and modified_flag marks the cell as changed.
  RangeRows none{};
  ascii_range_done(rows, 2, none);
  EXPECT_EQ(ruser(u"ID_RULE_ASCIIRNG"), "");
  EXPECT_EQ(rcurrent(u"ID_RULE_ASCIIRNG"), "All");
  EXPECT_EQ(rule_cell(u"ID_RULE_ASCIIRNG", 2).modified_flag, 1);
}

TEST_F(Editors, DataMatches) {
  // "Match 2" opens the dialog with its first two rows enabled.
  CellAction a = data_match_cell(rows, 2, u"Match 2");
  EXPECT_TRUE(a.open);
  EXPECT_EQ(a.rows_enabled, 2);
  MatchRows m = fill_data_matches(u"", a.rows_enabled);
  EXPECT_TRUE(m[1].enabled);
  EXPECT_FALSE(m[2].enabled);
  m[0] = {true, 3, u"AB"};
  m[1] = {true, 300, u"[TAB]x"};
  // Enabled but without characters, this row is skipped. Only two rows are written, so the option
  // stays "Match 2".
  m[2] = {true, 5, u""};  // an empty row is left out
  // Each written row becomes "(position:chars) ". A bracketed name such as "[TAB]" is kept as
  // text.
  data_match_done(rows, 2, m);
  EXPECT_EQ(rcurrent(u"ID_RULE_DATAMATCH"), "Match 2");
  EXPECT_EQ(ruser(u"ID_RULE_DATAMATCH"), "(3:AB) (300:[TAB]x) ");
  // Even with a count of 0, the rows come from the text: row 1 reads back position 300.
  MatchRows back = fill_data_matches(user_text(rule_cell(u"ID_RULE_DATAMATCH", 2)), 0);
  EXPECT_EQ(back[1].position, 300);
  EXPECT_EQ(back[1].chars, u"[TAB]x");
  // With no enabled row, the list is emptied and the option becomes "None Used".
  data_match_done(rows, 2, MatchRows{});
  EXPECT_EQ(rcurrent(u"ID_RULE_DATAMATCH"), "None Used");
  EXPECT_EQ(ruser(u"ID_RULE_DATAMATCH"), "");
  // A non-empty list is set up so that picking "None Used" is seen to clear it without a dialog.
  ruse(u"ID_RULE_DATAMATCH", u"Match 1", u"(1:A) ");
  EXPECT_FALSE(data_match_cell(rows, 2, u"None Used").open);
  EXPECT_EQ(ruser(u"ID_RULE_DATAMATCH"), "");
}

TEST_F(Editors, OriginalFieldsResetAUserDefinedSequenceOnlyWhenTheyChange) {
  // digit_before reads the number ahead of the given suffix, such as 2 from "2 Fields". It gives 0
  // when the text has no number.
  EXPECT_EQ(digit_before(u"2 Fields", u" Field"), 2);
  EXPECT_EQ(digit_before(u"None Used", u" Field"), 0);
  EXPECT_EQ(digit_before(u"3 Added", u" Added"), 3);
  // One fixed-length field, and a user-defined sequence that refers to that field.
  ruse(u"ID_RULE_ORG", u"1 Field", u"(by fix length:4) ");
  ruse(u"ID_RULE_TRANS", u"User Define", u"(Last Field) (Original Field #1) ");

  // Unchanged: nothing shown, the sequence stays.
  FieldRows same = fill_original_fields(u"(by fix length:4) ", 1);
  // original_field_done returns the warning text. It is empty when the rows give the same list as
  // before.
  EXPECT_EQ(original_field_done(rows, 2, same), u"");
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "User Define");
  EXPECT_EQ(ruser(u"ID_RULE_TRANS"), "(Last Field) (Original Field #1) ");

  FieldRows changed = same;
  // The row is enabled, delimited rather than fixed, length 1, delimiter ",", and excludes the
  // delimiter. It is written as "(by Delimiter:, Exclude) ".
  changed[1] = {true, false, 1, u",", false};
  // A changed field list returns kOriginalFieldsReset. It drops the sequence back to "Original
  // Data Transmission" with an empty list, and it derives the option, "2 Fields", from the written
  // row count.
  EXPECT_EQ(original_field_done(rows, 2, changed), kOriginalFieldsReset);
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "Original Data Transmission");
  EXPECT_EQ(ruser(u"ID_RULE_TRANS"), "");
  EXPECT_EQ(rcurrent(u"ID_RULE_ORG"), "2 Fields");
  EXPECT_EQ(ruser(u"ID_RULE_ORG"), "(by fix length:4) (by Delimiter:, Exclude) ");

  // "None Used" on a list: emptied and reset.
  ruse(u"ID_RULE_TRANS", u"User Define", u"(Last Field) ");
  // "None Used" with a non-empty field list empties it, resets the sequence, and returns the
  // warning in the action.
  CellAction a = original_field_cell(rows, 2, u"None Used");
  EXPECT_EQ(a.warning, kOriginalFieldsReset);
  EXPECT_EQ(ruser(u"ID_RULE_ORG"), "");
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "Original Data Transmission");
  a = original_field_cell(rows, 2, u"None Used");
  EXPECT_EQ(a.warning, u"");  // nothing to empty: no message
  // A field count opens the dialog with that many rows enabled.
  a = original_field_cell(rows, 2, u"3 Fields");
  EXPECT_TRUE(a.open);
  EXPECT_EQ(a.rows_enabled, 3);

  // Added fields: the same reset with their own text.
  ruse(u"ID_RULE_TRANS", u"User Define", u"(Add Field #1) ");
  // With a count of 1, only the first added-field row is in use. Its characters are set to "-".
  AddRows add = fill_add_fields(u"", 1);
  add[0].chars = u"-";
  // The sequence names "Add Field #1", so a changed added-field list resets it with
  // kAddFieldsReset. The option then shows the count, "1 Added".
  EXPECT_EQ(add_field_done(rows, 2, add), kAddFieldsReset);
  EXPECT_EQ(rcurrent(u"ID_RULE_ADD"), "1 Added");
  EXPECT_EQ(ruser(u"ID_RULE_ADD"), "(-) ");
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "Original Data Transmission");
}

// Each text parses into one row and encodes back to the same text. The delimiter is whatever
// stands between "Delimiter:" and " Include" or " Exclude". So ":" and ")" are read as delimiters,
// and "[TAB]" stays as a name. Delimited rows show length 1, and fixed-length rows have an empty
// delimiter.
TEST_F(Editors, OriginalFieldTextsReadBackIntoTheirRows) {
  struct Case {
    const char16_t* text;
    bool fixed;
    int length;
    const char16_t* delimiter;
    bool include;
  } cases[] = {{u"(by fix length:12) ", true, 12, u"", true},
               {u"(by Delimiter:, Include) ", false, 1, u",", true},
               {u"(by Delimiter:: Exclude) ", false, 1, u":", false},
               {u"(by Delimiter:) Include) ", false, 1, u")", true},
               {u"(by Delimiter:[TAB] Exclude) ", false, 1, u"[TAB]", false}};
  for (const Case& c : cases) {
    FieldRows r = fill_original_fields(c.text, 0);
    EXPECT_TRUE(r[0].enabled) << u8(c.text);
    EXPECT_EQ(r[0].fixed, c.fixed) << u8(c.text);
    EXPECT_EQ(r[0].length, c.length) << u8(c.text);
    EXPECT_EQ(r[0].delimiter, c.delimiter) << u8(c.text);
    EXPECT_EQ(r[0].include, c.include) << u8(c.text);
    EXPECT_FALSE(r[1].enabled);
    int k = 0;
    // The count written through k is the number of enabled rows encoded, here 1.
    EXPECT_EQ(original_field_text(r, &k), c.text);
    EXPECT_EQ(k, 1);
  }
}

TEST_F(Editors, FieldsListCountsFieldItems) {
  // Two original fields and one added field give four items. Each original field is listed in
  // turn, then "Last Field", then each added field.
  std::vector<std::u16string> two_one{u"Original Field #1", u"Original Field #2", u"Last Field", u"Add Field #1"};
  EXPECT_EQ(transmission_fields(u"(by fix length:2) (by Delimiter:, Include) ", u"(-) "), two_one);
  // A ':' delimiter is one field, not two.
  EXPECT_EQ(transmission_fields(u"(by Delimiter:: Include) ", u""),
            (std::vector<std::u16string>{u"Original Field #1", u"Last Field"}));
  // Without original fields, "Source Data" heads the list and there is no "Last Field".
  EXPECT_EQ(transmission_fields(u"", u"(a) (b) "),
            (std::vector<std::u16string>{u"Source Data", u"Add Field #1", u"Add Field #2"}));
  // The sequence text splits into item names without their parentheses.
  std::vector<std::u16string> order = transmission_order(u"(Last Field) (Original Field #1) ");
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Last Field", u"Original Field #1"}));
  // Writing that order back reproduces the original text.
  transmission_done(rows, 2, order);
  EXPECT_EQ(ruser(u"ID_RULE_TRANS"), "(Last Field) (Original Field #1) ");
  // Cancel: a sequence without items shows original data transmission.
  ruse(u"ID_RULE_TRANS", u"User Define", u"");
  // Cancel falls back to original data transmission only when the user-defined list is empty. With
  // items, the option stays.
  transmission_cancel(rows, 2);
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "Original Data Transmission");
  ruse(u"ID_RULE_TRANS", u"User Define", u"(Last Field) ");
  transmission_cancel(rows, 2);
  EXPECT_EQ(rcurrent(u"ID_RULE_TRANS"), "User Define");
  // Picking "Original Data Transmission" empties the list without a dialog, while "User Define"
  // opens one.
  EXPECT_FALSE(transmission_cell(rows, 2, u"Original Data Transmission").open);
  EXPECT_EQ(ruser(u"ID_RULE_TRANS"), "");
  EXPECT_TRUE(transmission_cell(rows, 2, u"User Define").open);
}

TEST_F(Editors, BarcodeSelectionOkAndCancel) {
  std::vector<std::u16string> names = barcode_names(rows);
  ASSERT_GE(names.size(), 4u);
  // Barcode Selection takes a cell id rather than a rule index: 16 is 8 times rule index 2.
  const int32_t code = id(u"ID_RULE_BARCODE") + 16;
  // Four names are refused: the call returns false and writes nothing.
  EXPECT_FALSE(barcode_selection_done(rows, code, {names[0], names[1], names[2], names[3]}));
  EXPECT_EQ(ruser(u"ID_RULE_BARCODE"), "");
  ruse(u"ID_RULE_BARCODE", u"User Define", u"");
  ASSERT_TRUE(barcode_selection_done(rows, code, {names[0], names[2]}));
  // The chosen names are written in the order given, each as "(name) ".
  EXPECT_EQ(user_text(rule_cell(u"ID_RULE_BARCODE", 2)), u"(" + names[0] + u") (" + names[2] + u") ");
  // Cancel in a rule keeps its symbologies.
  barcode_selection_cancel(rows, code, false);
  EXPECT_EQ(user_text(rule_cell(u"ID_RULE_BARCODE", 2)), u"(" + names[0] + u") (" + names[2] + u") ");
  EXPECT_EQ(rcurrent(u"ID_RULE_BARCODE"), "User Define");
  // ... and a rule without any goes back to every symbology.
  ruse(u"ID_RULE_BARCODE", u"User Define", u"");
  // Cancel on an empty user-defined list falls back to "All Bar Codes".
  barcode_selection_cancel(rows, code, false);
  EXPECT_EQ(rcurrent(u"ID_RULE_BARCODE"), "All Bar Codes");
  // An OK with no names is accepted and also shows "All Bar Codes".
  ASSERT_TRUE(barcode_selection_done(rows, code, {}));
  EXPECT_EQ(rcurrent(u"ID_RULE_BARCODE"), "All Bar Codes");
  // From a batch element: the edit slot's barcode goes to option 0.
  const int32_t slot = id(u"ID_BATRULE_BARCODE") + 64;
  set_setting_value(rows, slot, 1);
  set_user_text(*rows.row(slot), u"(QR Code) ");
  // With the batch flag set, Cancel empties even a non-empty list, unlike the rule case above,
  // where the list survived.
  barcode_selection_cancel(rows, slot, true);
  EXPECT_EQ(u8(user_text(*rows.row(slot))), "");
  EXPECT_EQ(u8(current_text(*rows.row(slot))), "All Bar Codes");
}

// After the editors fill rule 3, the rule list is encoded into an image of 0xFF bytes. The cells
// are blanked and the list decoded back, and the texts must match. A second encoding must give the
// same length and bytes, so the encoding depends only on the cells.
TEST_F(Editors, EditorTextsSurviveTheRuleListCodec) {
  // Every editor's result on rule 3, encoded and decoded again.
  std::vector<std::u16string> names = barcode_names(rows);
  ASSERT_TRUE(barcode_selection_done(rows, id(u"ID_RULE_BARCODE") + 16, {names[1], names[3]}));
  // The current text is set to the option that decoding this list shows, so the before and after
  // strings can match.
  set_current_text(rule_cell(u"ID_RULE_BARCODE", 2), u"User Define");
  ascii_range_cell(rows, 2, u"Alphanumeric");
  set_current_text(rule_cell(u"ID_RULE_ASCIIRNG", 2), u"User Define");  // what decoding a list shows
  MatchRows m{};
  m[0] = {true, 300, u"A[ENTER]"};
  data_match_done(rows, 2, m);
  FieldRows f{};
  f[0] = {true, true, 200, u"", true};
  f[1] = {true, false, 1, u"[TAB]", false};
  original_field_done(rows, 2, f);
  AddRows add{};
  add[0] = {true, u"xyz"};
  add_field_done(rows, 2, add);
  set_current_text(rule_cell(u"ID_RULE_TRANS", 2), u"User Define");
  // The sequence is built from whatever the field and added-field texts list: two original fields,
  // "Last Field", and one added field.
  transmission_done(rows, 2, transmission_fields(user_text(rule_cell(u"ID_RULE_ORG", 2)),
                                                 user_text(rule_cell(u"ID_RULE_ADD", 2))));
  const std::vector<std::string> keys{"ID_RULE_BARCODE", "ID_RULE_ASCIIRNG", "ID_RULE_DATAMATCH",
                                      "ID_RULE_ORG",     "ID_RULE_ADD",      "ID_RULE_TRANS"};
  std::vector<std::string> before;
  // Each entry is "user|current" in key order, so index 5 belongs to ID_RULE_TRANS.
  for (const std::string& k : keys) before.push_back(ruser(u16(k).c_str()) + "|" + rcurrent(u16(k).c_str()));
  EXPECT_EQ(before[5], "(Original Field #1) (Original Field #2) (Last Field) (Add Field #1) |User Define");

  std::vector<uint8_t> image(kFormattingImageSize, 0xFF);
  // encode_rule_list returns the number of bytes it wrote, and the rest of the image keeps its
  // 0xFF fill.
  const int n = encode_rule_list(rows, image.data());
  ASSERT_GT(n, 0);
  // Both texts of every key are blanked, so only decoding can bring them back.
  for (const std::string& k : keys) ruse(u16(k).c_str(), u"", u"");
  decode_rule_list(rows, image.data());
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(ruser(u16(keys[i]).c_str()) + "|" + rcurrent(u16(keys[i]).c_str()), before[i]) << keys[i];
  std::vector<uint8_t> again(kFormattingImageSize, 0xFF);
  // Comparing the whole buffer also checks that the bytes past n are left as filled.
  EXPECT_EQ(encode_rule_list(rows, again.data()), n);
  EXPECT_EQ(again, image);
}

}  // namespace
}  // namespace kv::test
