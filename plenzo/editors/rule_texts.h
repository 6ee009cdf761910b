// The rule editors' texts without their dialogs: what each dialog is filled
// with from a rule text, the rule text its rows give back, and the presets
// and counts the combo cells decide. Every item is closed by ") ".
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenzo {

constexpr int kAsciiRangeRows = 5;
constexpr int kDataMatchRows = 3;
constexpr int kOriginalFieldRows = 6;
constexpr int kAddFieldRows = 8;
constexpr int kTransmissionRows = 20;
constexpr int kMaxSymbologies = 3;
constexpr int kDataMatchChars = 5;  // the character input's limit
constexpr int kDelimiterChars = 2;

// Valid Ascii Range Setting: a cell text other than "User Define" presets
// the user text ("Numeric", "Alphabet", "Alphanumeric"; anything else
// empty); "User Define" gives nothing (the dialog opens).
std::optional<std::u16string> ascii_range_preset(std::u16string_view cell_text);

struct RangeRow {
  bool enabled = false;
  int from = 0, to = 127;
};
using RangeRows = std::array<RangeRow, kAsciiRangeRows>;
// Row 0 enabled 0 to 127, the others off; then one row per "(%d~%d) " item.
RangeRows fill_ascii_ranges(std::u16string_view text);
std::u16string ascii_range_text(const RangeRows& rows);

struct MatchRow {
  bool enabled = false;
  int position = 0;
  std::u16string chars;
};
using MatchRows = std::array<MatchRow, kDataMatchRows>;
// Rows below n enabled; then one row per "(%d:%s) " item.
MatchRows fill_data_matches(std::u16string_view text, int n);
// "(%d:%s) " of every enabled row with characters; `count` gets the items.
std::u16string data_match_text(const MatchRows& rows, int* count);

struct FieldRow {
  bool enabled = false;
  bool fixed = false;  // "By FixedLength"; else "By Delimiter"
  int length = 1;
  std::u16string delimiter;
  bool include = true;
};
using FieldRows = std::array<FieldRow, kOriginalFieldRows>;
FieldRows fill_original_fields(std::u16string_view text, int n);
std::u16string original_field_text(const FieldRows& rows, int* count);

struct AddRow {
  bool enabled = false;
  std::u16string chars;
};
using AddRows = std::array<AddRow, kAddFieldRows>;
AddRows fill_add_fields(std::u16string_view text, int n);
std::u16string add_field_text(const AddRows& rows, int* count);

// The rows a combo cell enables: the digit before " Field" / " Added" (0
// when there is none), the last character of a data-match text.
int digit_before(std::u16string_view cell_text, std::u16string_view word);
int last_digit(std::u16string_view cell_text);

// Transmission Sequence: the Fields list from the rule's original-field and
// added-field user texts ("Original Field #%d" per field item and "Last
// Field", or "Source Data" alone; then "Add Field #%d"); New Order from the
// transmission text (its items without brackets) and back.
std::vector<std::u16string> transmission_fields(std::u16string_view original_fields, std::u16string_view added_fields);
std::vector<std::u16string> transmission_order(std::u16string_view text);
std::u16string transmission_text(const std::vector<std::u16string>& order);

// Barcode Selection: "(%s) " of each name, in the order given.
std::u16string barcode_selection_text(const std::vector<std::u16string>& names);

// The "(...) " items of a rule text without their brackets; an item is
// closed by ") " (a delimiter ending in ')' stays inside its item, as the
// rule-list codec reads it).
std::vector<std::u16string> rule_items(std::u16string_view text);

}  // namespace plenzo
