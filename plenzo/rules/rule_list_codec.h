// The data-formatting rule list at the start of the 4096-byte formatting
// image, and its conversion to and from the rule settings.
//
// Rule n has eight settings, the rows of rule 0's ids + 8 n: ID_RULE_BARCODE
// (user text "(%s) " per symbology), ID_RULE_MIN and ID_RULE_MAX (current
// text, decimal), ID_RULE_ASCIIRNG ("(%d~%d) "), ID_RULE_DATAMATCH
// ("(%d:%s) "), ID_RULE_ORG ("(by fix length:%d) ", "(by Delimiter:%s
// Include) ", "(by Delimiter:%s Exclude) "), ID_RULE_ADD ("(%s) ") and
// ID_RULE_TRANS ("(%s) " of "Original Field #%d", "Add Field #%d", "Last
// Field", "Source Data"). The rule count is the number after "Rule " in
// ID_DW_RULE's current text. Characters are in display form (keyboard
// names).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenzo/rules/setting_rows.h"

namespace plenzo {

constexpr int kFormattingImageSize = 4096;
constexpr int kRuleGroupSize = 8;
constexpr uint8_t kListEnd = 0xFF;

// LengthCode: 0 to 126 in one byte; 127 to 32767 in two, (n >> 8) | 0x80
// then n & 0xFF. Reading: a first byte below 127 is the number; any other
// starts the two-byte form. Answers the bytes used, 0 when `available`
// bytes do not hold the code.
int read_length_code(const uint8_t* bytes, size_t available, int32_t* number);
// Writes the number (clamped to 0..32767) and answers the bytes written.
int write_length_code(int32_t number, uint8_t* out);
// The same for the decimal number of a text.
int write_length_code(const char16_t* decimal, uint8_t* out);

// The items of an original-field text without their ") ". A delimiter
// that ends in ')' puts ") " inside its item ("(by Delimiter:) Include) "),
// which stays whole.
std::vector<std::u16string> original_field_items(std::u16string_view text);

// The number after "Rule " in a text (0 without it).
int parse_rule_number(std::u16string_view text);
// The rule count of ID_DW_RULE's current text.
int rule_count(SettingRows& rows);
// How many rule groups the map holds: one per option of ID_DW_RULE after its
// first ("No Rule"), as far as all eight rows of a group exist.
int rule_groups(SettingRows& rows);

// Fills the rule settings and the rule count from a copy of the image; null
// does nothing. Reads never pass the image's 4096th byte: a rule that runs
// off the end is not taken, and the list ends before it. Rules beyond the
// map's groups are not decoded; a user text keeps the whole items that fit.
void decode_rule_list(SettingRows& rows, const uint8_t* image);
// Writes the list of the rule settings into a 4096-byte buffer (cleared
// first) and answers its length, the final 0xFF included; 0 for null, and 0
// when the list would not fit (then nothing of it may be stored). The rows
// are not changed.
int encode_rule_list(SettingRows& rows, uint8_t* buffer);

}  // namespace plenzo
