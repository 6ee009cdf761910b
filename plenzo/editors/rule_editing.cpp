// The rule editors' decisions on the setting rows.
#include "plenzo/editors/rule_editing.h"

#include <iterator>

#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/rule_list_codec.h"

namespace plenzo {
namespace {

// True when `part` occurs anywhere in `s`, so a cell text only needs to contain a word such as
// "None" or "All", not equal it.
bool contains(std::u16string_view s, std::u16string_view part) { return s.find(part) != std::u16string_view::npos; }

// A setting id of 1000 or below, or a negative rule, gives 0, which every writer here ignores
// because each checks id > 0. Otherwise rule n's row lies n groups past rule 0's: with id_by_name
// giving 1500, rule 2 is 1500 + 2 * kRuleGroupSize.
int32_t id_of(SettingRows& rows, const char16_t* key, int rule) {
  int32_t id = rows.id_by_name(key);
  if (id <= 1000 || rule < 0) return 0;  // 1000: a key the map lacks
  return id + kRuleGroupSize * rule;
}

// An empty view stands for both a missing row and a row with no user text, so callers test
// emptiness only.
std::u16string_view user_of(SettingRows& rows, int32_t id) {
  kv::scan::SettingCell* c = id > 0 ? rows.row(id) : nullptr;
  return c != nullptr ? user_text(*c) : std::u16string_view();
}

// The n-th option field of the row's cell; an id of 0, a missing row or an n outside the fields
// gives an empty string.
std::u16string option_text(SettingRows& rows, int32_t id, int n) {
  kv::scan::SettingCell* c = id > 0 ? rows.row(id) : nullptr;
  if (c == nullptr) return {};
  std::vector<std::u16string_view> fields = option_fields(*c);
  return n >= 0 && static_cast<size_t>(n) < fields.size() ? std::u16string(fields[n]) : std::u16string();
}

// Writes a field list: k items give option k and the list, none "None Used".
void write_list(SettingRows& rows, int32_t id, const std::u16string& text, int k) {
  // With k items the current text becomes option k, e.g. two data-match items show option 2. It is
  // left as it was when the row has no such option, while the user text is still written.
  if (k > 0) {
    std::u16string option = option_text(rows, id, k);
    if (!option.empty()) write_current_text(rows, id, option);
    write_user_text(rows, id, text);
  } else {
    write_user_text(rows, id, u"");
    write_current_text(rows, id, u"None Used");
  }
}

// The comparison with the old user text must come before write_list, which overwrites it. The
// sequence is reset and the warning returned only when the list really changed and the
// transmission row has a user text; an unchanged list or a default sequence returns an empty
// string.
std::u16string field_list_done(SettingRows& rows, int rule, int32_t id, const std::u16string& text, int k,
                               const char16_t* warning) {
  std::u16string shown;
  RuleIds ids = rule_ids(rows, rule);
  if (text != user_of(rows, id) && !user_of(rows, ids.trans).empty()) {
    reset_transmission(rows, rule);
    shown = warning;
  }
  write_list(rows, id, text, k);
  return shown;
}

}  // namespace

// Each of the six keys is looked up on its own, so a key the map lacks leaves just that member 0.
RuleIds rule_ids(SettingRows& rows, int rule) {
  return {id_of(rows, u"ID_RULE_BARCODE", rule), id_of(rows, u"ID_RULE_ASCIIRNG", rule),
          id_of(rows, u"ID_RULE_DATAMATCH", rule), id_of(rows, u"ID_RULE_ORG", rule),
          id_of(rows, u"ID_RULE_ADD", rule),        id_of(rows, u"ID_RULE_TRANS", rule)};
}

// Rows are matched by cell address, trying rules 0 to rule_groups - 1 in order; a null cell or no
// match gives -1.
int rule_of_row(SettingRows& rows, const kv::scan::SettingCell* cell, const char16_t* key) {
  if (cell == nullptr) return -1;
  const int groups = rule_groups(rows);
  for (int n = 0; n < groups; ++n) {
    int32_t id = id_of(rows, key, n);
    if (id > 0 && rows.row(id) == cell) return n;
  }
  return -1;
}

// A 0 id or a missing row writes nothing. Every write also sets modified_flag, which is what marks
// the row as changed.
void write_current_text(SettingRows& rows, int32_t id, std::u16string_view text) {
  kv::scan::SettingCell* c = id > 0 ? rows.row(id) : nullptr;
  if (c == nullptr) return;
  set_current_text(*c, text);
  c->modified_flag = 1;
}

void write_user_text(SettingRows& rows, int32_t id, std::u16string_view text) {
  kv::scan::SettingCell* c = id > 0 ? rows.row(id) : nullptr;
  if (c == nullptr) return;
  set_user_text(*c, text);
  c->modified_flag = 1;
}

void reset_transmission(SettingRows& rows, int rule) {
  int32_t trans = rule_ids(rows, rule).trans;
  write_current_text(rows, trans, u"Original Data Transmission");
  write_user_text(rows, trans, u"");
}

CellAction rule_barcode_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  // "All" clears the barcode user text and opens no dialog; any other text opens Barcode Selection
  // with rows_enabled 0.
  if (contains(cell_text, u"All")) {
    write_user_text(rows, rule_ids(rows, rule).barcode, u"");
    return {};
  }
  return {true, 0, {}};
}

CellAction ascii_range_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  // Only "User Define" gives no preset and opens the dialog. An unrecognised text yields an empty
  // preset, which still clears the user text.
  std::optional<std::u16string> preset = ascii_range_preset(cell_text);
  if (!preset) return {true, 0, {}};
  write_user_text(rows, rule_ids(rows, rule).range, *preset);
  return {};
}

CellAction data_match_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  if (contains(cell_text, u"None")) {
    write_user_text(rows, rule_ids(rows, rule).match, u"");
    return {};
  }
  // The dialog opens with as many rows as the text's last digit, e.g. a text ending in "2" enables
  // 2 rows, and 0 when it ends in no digit.
  return {true, last_digit(cell_text), {}};
}

namespace {
CellAction field_cell(SettingRows& rows, int rule, int32_t id, std::u16string_view cell_text,
                      std::u16string_view word, const char16_t* warning) {
  // Any text without "None" opens the dialog; "3 Fields" with word " Field" enables 3 rows. On
  // "None", the row's user text is cleared, the transmission sequence reset and the warning given
  // only when the row had a user text; otherwise nothing is written.
  if (!contains(cell_text, u"None")) return {true, digit_before(cell_text, word), {}};
  CellAction a;
  if (!user_of(rows, id).empty()) {
    write_user_text(rows, id, u"");
    reset_transmission(rows, rule);
    a.warning = warning;
  }
  return a;
}
}  // namespace

CellAction original_field_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  return field_cell(rows, rule, rule_ids(rows, rule).org, cell_text, u" Field", kOriginalFieldsReset);
}

CellAction add_field_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  return field_cell(rows, rule, rule_ids(rows, rule).add, cell_text, u" Added", kAddFieldsReset);
}

CellAction transmission_cell(SettingRows& rows, int rule, std::u16string_view cell_text) {
  // Any text other than "User Define" drops the user-defined sequence.
  if (contains(cell_text, u"User Define")) return {true, 0, {}};
  write_user_text(rows, rule_ids(rows, rule).trans, u"");
  return {};
}

void ascii_range_done(SettingRows& rows, int rule, const RangeRows& dialog) {
  int32_t id = rule_ids(rows, rule).range;
  std::u16string text = ascii_range_text(dialog);
  // No enabled row gives an empty text, which shows "All" with no user text.
  if (!text.empty()) {
    write_user_text(rows, id, text);
  } else {
    write_user_text(rows, id, u"");
    write_current_text(rows, id, u"All");
  }
}

void data_match_done(SettingRows& rows, int rule, const MatchRows& dialog) {
  int k = 0;
  std::u16string text = data_match_text(dialog, &k);
  write_list(rows, rule_ids(rows, rule).match, text, k);
}

std::u16string original_field_done(SettingRows& rows, int rule, const FieldRows& dialog) {
  int k = 0;
  std::u16string text = original_field_text(dialog, &k);
  return field_list_done(rows, rule, rule_ids(rows, rule).org, text, k, kOriginalFieldsReset);
}

std::u16string add_field_done(SettingRows& rows, int rule, const AddRows& dialog) {
  int k = 0;
  std::u16string text = add_field_text(dialog, &k);
  return field_list_done(rows, rule, rule_ids(rows, rule).add, text, k, kAddFieldsReset);
}

void transmission_done(SettingRows& rows, int rule, const std::vector<std::u16string>& order) {
  write_user_text(rows, rule_ids(rows, rule).trans, transmission_text(order));
}

void transmission_cancel(SettingRows& rows, int rule) {
  int32_t id = rule_ids(rows, rule).trans;
  // The current text goes back to "Original Data Transmission" only when no user sequence exists;
  // an existing sequence is kept as it was.
  if (user_of(rows, id).empty()) write_current_text(rows, id, u"Original Data Transmission");
}

bool barcode_selection_done(SettingRows& rows, int32_t id, const std::vector<std::u16string>& names) {
  // Over kMaxSymbologies names nothing is written. An empty list writes an empty user text and
  // shows "All Bar Codes".
  if (names.size() > kMaxSymbologies) return false;
  write_user_text(rows, id, barcode_selection_text(names));
  if (names.empty()) write_current_text(rows, id, u"All Bar Codes");
  return true;
}

void barcode_selection_cancel(SettingRows& rows, int32_t id, bool from_batch) {
  // The edit slot's barcode value is reset only when ID_BATRULE_BARCODE is in the map and the
  // batch group size is positive.
  if (from_batch) {
    write_user_text(rows, id, u"");
    int32_t barcode = rows.id_by_name(u"ID_BATRULE_BARCODE");
    const int d = batch_group_size(rows);
    if (barcode > 1000 && d > 0) set_setting_value(rows, barcode + d * kBatchEditSlot, 0);
    return;
  }
  if (user_of(rows, id).empty()) {
    std::u16string first = option_text(rows, id, 0);
    if (!first.empty()) write_current_text(rows, id, first);
  }
}

std::vector<std::u16string> barcode_names(SettingRows& rows) {
  std::vector<std::u16string> out;
  const kv::scan::BarcodeRow* b = rows.barcodes();
  if (b == nullptr) return out;
  // At most 1024 entries are read, stopping at the first value below 1. Each name is a fixed array
  // cut at its first NUL; an array without NUL gives find npos, and substr then keeps the whole
  // array.
  for (int i = 0; i < 1024 && b[i].value >= 1; ++i) {
    std::u16string_view name(b[i].name, std::size(b[i].name));
    out.emplace_back(name.substr(0, name.find(u'\0')));
  }
  return out;
}

}  // namespace plenzo
