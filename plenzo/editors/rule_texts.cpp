// The rule editors' texts.
#include "plenzo/editors/rule_texts.h"

#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/rules/setting_rows.h"

namespace plenzo {
namespace {

bool contains(std::u16string_view s, std::u16string_view part) { return s.find(part) != std::u16string_view::npos; }

// Only a leading '(' is removed; the text after it is kept as it stands.
std::u16string_view without_bracket(std::u16string_view item) {
  return !item.empty() && item.front() == u'(' ? item.substr(1) : item;
}

std::u16string number_text(int v) { return decimal_text(v); }

}  // namespace

std::vector<std::u16string> rule_items(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (const std::u16string& it : original_field_items(text)) out.emplace_back(without_bracket(it));
  return out;
}

// Only an exact "User Define" gives nullopt. Any other unrecognised text gives an empty string,
// not nullopt.
std::optional<std::u16string> ascii_range_preset(std::u16string_view cell_text) {
  if (cell_text == u"User Define") return std::nullopt;
  // "Alphanumeric" contains neither of the others' words first: test it first.
  if (contains(cell_text, u"Alphanumeric")) return std::u16string(u"(48~57) (65~90) (97~122) ");
  if (contains(cell_text, u"Numeric")) return std::u16string(u"(48~57) ");
  if (contains(cell_text, u"Alphabet")) return std::u16string(u"(65~90) (97~122) ");
  return std::u16string();
}

// Row 0 stays enabled even for an empty text, keeping its default 0 to 127. Items past the fifth
// are dropped. "(48~57) " fills from 48 and to 57, and an item without '~' gets to 0.
RangeRows fill_ascii_ranges(std::u16string_view text) {
  RangeRows rows{};
  rows[0].enabled = true;
  size_t next = 0;
  for (const std::u16string& it : list_items(text)) {
    if (next == rows.size()) break;
    std::u16string_view s = without_bracket(it);
    size_t tilde = s.find(u'~');
    RangeRow& r = rows[next++];
    r.enabled = true;
    r.from = decimal_value(s.substr(0, tilde));
    r.to = tilde == std::u16string_view::npos ? 0 : decimal_value(s.substr(tilde + 1));
  }
  return rows;
}

// Enabled rows only, in row order, with nothing counted. Rows 48~57 and 65~90 give "(48~57)
// (65~90) ".
std::u16string ascii_range_text(const RangeRows& rows) {
  std::u16string out;
  for (const RangeRow& r : rows)
    if (r.enabled) out += u"(" + number_text(r.from) + u"~" + number_text(r.to) + u") ";
  return out;
}

MatchRows fill_data_matches(std::u16string_view text, int n) {
  MatchRows rows{};
  // Rows below n start enabled. Each parsed item then also enables its row, so an item beyond n
  // still shows. "(3:AB) " gives position 3 with chars "AB", and an item without ':' gets empty
  // chars.
  for (int i = 0; i < kDataMatchRows; ++i) rows[i].enabled = i < n;
  size_t next = 0;
  for (const std::u16string& it : list_items(text)) {
    if (next == rows.size()) break;
    std::u16string_view s = without_bracket(it);
    size_t colon = s.find(u':');
    MatchRow& r = rows[next++];
    r.enabled = true;
    r.position = decimal_value(s.substr(0, colon));
    r.chars = colon == std::u16string_view::npos ? std::u16string() : std::u16string(s.substr(colon + 1));
  }
  return rows;
}

std::u16string data_match_text(const MatchRows& rows, int* count) {
  std::u16string out;
  int k = 0;
  for (const MatchRow& r : rows) {
    // An enabled row with no characters is neither written nor counted, so `count` can be below
    // the number of enabled rows.
    if (!r.enabled || r.chars.empty()) continue;
    out += u"(" + number_text(r.position) + u":" + r.chars + u") ";
    ++k;
  }
  if (count != nullptr) *count = k;
  return out;
}

FieldRows fill_original_fields(std::u16string_view text, int n) {
  FieldRows rows{};
  for (int i = 0; i < kOriginalFieldRows; ++i) rows[i].enabled = i < n;
  size_t next = 0;
  // Items come from original_field_items, not list_items, so a delimiter containing ')' stays
  // inside its item.
  for (const std::u16string& it : original_field_items(text)) {
    if (next == rows.size()) break;
    std::u16string_view s(it);
    size_t colon = s.find(u':');
    std::u16string_view head = s.substr(0, colon);
    std::u16string_view rest = colon == std::u16string_view::npos ? std::u16string_view() : s.substr(colon + 1);
    FieldRow& r = rows[next++];
    r.enabled = true;
    // Any head containing "fix" marks a fixed-length row, and its length is the number after the
    // first ':'.
    if (contains(head, u"fix")) {
      r.fixed = true;
      r.length = decimal_value(rest);
      continue;
    }
    // For rest ", Exclude", cutting "clude" leaves ", Ex". The tail " Ex" gives include false and
    // delimiter ",". Any other three-character tail counts as Include, and a rest shorter than
    // three leaves the delimiter empty.
    if (rest.size() >= 5 && rest.substr(rest.size() - 5) == u"clude") rest.remove_suffix(5);
    std::u16string_view tail = rest.size() >= 3 ? rest.substr(rest.size() - 3) : rest;
    r.include = tail != u" Ex";
    r.delimiter = std::u16string(rest.substr(0, rest.size() - tail.size()));
  }
  return rows;
}

std::u16string original_field_text(const FieldRows& rows, int* count) {
  std::u16string out;
  int k = 0;
  for (const FieldRow& r : rows) {
    if (!r.enabled) continue;
    if (r.fixed) {
      out += u"(by fix length:" + number_text(r.length) + u") ";
    } else if (!r.delimiter.empty()) {
      out += u"(by Delimiter:" + r.delimiter + (r.include ? u" Include) " : u" Exclude) ");
    } else {
      continue;
    }
    ++k;
  }
  if (count != nullptr) *count = k;
  return out;
}

AddRows fill_add_fields(std::u16string_view text, int n) {
  AddRows rows{};
  for (int i = 0; i < kAddFieldRows; ++i) rows[i].enabled = i < n;
  size_t next = 0;
  for (const std::u16string& it : list_items(text)) {
    if (next == rows.size()) break;
    rows[next].enabled = true;
    rows[next++].chars = std::u16string(without_bracket(it));
  }
  return rows;
}

std::u16string add_field_text(const AddRows& rows, int* count) {
  std::u16string out;
  int k = 0;
  for (const AddRow& r : rows) {
    // Rows without characters are left out of both the text and the count.
    if (!r.enabled || r.chars.empty()) continue;
    out += u"(" + r.chars + u") ";
    ++k;
  }
  if (count != nullptr) *count = k;
  return out;
}

// Only the single character just before `word` counts: "12 Fields" with " Field" gives 2. A word
// at position 0 or missing gives 0.
int digit_before(std::u16string_view cell_text, std::u16string_view word) {
  size_t at = cell_text.find(word);
  if (at == std::u16string_view::npos || at == 0) return 0;
  char16_t c = cell_text[at - 1];
  return c >= u'0' && c <= u'9' ? c - u'0' : 0;
}

int last_digit(std::u16string_view cell_text) {
  if (cell_text.empty()) return 0;
  char16_t c = cell_text.back();
  return c >= u'0' && c <= u'9' ? c - u'0' : 0;
}

std::vector<std::u16string> transmission_fields(std::u16string_view original_fields,
                                                std::u16string_view added_fields) {
  std::vector<std::u16string> out;
  // One entry per field item: counting ":"-separated pieces would count a ':'
  // delimiter as a field of its own.
  const size_t fields = original_field_items(original_fields).size();
  // The choice rests on whether the text is empty, not on the item count. Two original items and
  // one added give "Original Field #1", "Original Field #2", "Last Field", "Add Field #1".
  if (original_fields.empty()) {
    out.emplace_back(u"Source Data");
  } else {
    for (size_t i = 1; i <= fields; ++i) out.push_back(u"Original Field #" + number_text(static_cast<int>(i)));
    out.emplace_back(u"Last Field");
  }
  const size_t added = list_items(added_fields).size();
  for (size_t i = 1; i <= added; ++i) out.push_back(u"Add Field #" + number_text(static_cast<int>(i)));
  return out;
}

std::vector<std::u16string> transmission_order(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (const std::u16string& it : list_items(text)) {
    // Items past kTransmissionRows (20) are dropped.
    if (out.size() == kTransmissionRows) break;
    out.emplace_back(without_bracket(it));
  }
  return out;
}

// An empty order gives an empty string. A user text written from it then counts as no sequence.
std::u16string transmission_text(const std::vector<std::u16string>& order) {
  std::u16string out;
  for (const std::u16string& s : order) out += u"(" + s + u") ";
  return out;
}

std::u16string barcode_selection_text(const std::vector<std::u16string>& names) {
  return transmission_text(names);
}

}  // namespace plenzo
