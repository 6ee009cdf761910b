// Row access, option selection and list items.
#include "plenzo/rules/setting_rows.h"

#include <algorithm>
#include <climits>

#include "plenzo/binding/scan_binding.h"

namespace plenzo {
namespace {

// Scans at most `capacity` characters, so a field with no zero inside it yields the whole field
// and the read never runs past it.
std::u16string_view bounded(const char16_t* field, size_t capacity) {
  size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return {field, n};
}

// Copies at most capacity - 1 characters and zero-fills the rest, so the field always keeps a
// terminator and no tail of an older, longer text. For example, a 300-character text into a
// 256-character field stores 255 characters and a zero at index 255. `capacity` must be at least
// 1.
void copy_into(char16_t* field, size_t capacity, std::u16string_view text) {
  size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + capacity, u'\0');
}

// The field lengths come from the table's own array sizes, so the bounded reads follow the bound
// layout.
constexpr size_t kOptionChars = sizeof(kv::scan::SettingCell::options) / sizeof(char16_t);
constexpr size_t kNameChars = sizeof(kv::scan::BarcodeRow::name) / sizeof(char16_t);

}  // namespace

int32_t BoundSettingRows::id_by_name(const char16_t* key) {
  auto f = scan_binding().GetIDByName;
  // A binding without GetIDByName answers 0, which `set_setting_value` treats as no setting.
  return f != nullptr ? f(key) : 0;
}

kv::scan::SettingCell* BoundSettingRows::row(int32_t id) {
  kv::scan::SettingCell* table = scan_tables().settings;
  // Ids map to rows as id - 1000: 1000 is row 0, and 1000 + kSettingRows is the first id outside
  // the table. A missing table answers null.
  if (table == nullptr || id < 1000 || id >= 1000 + kv::scan::kSettingRows) return nullptr;
  return table + (id - 1000);
}

const kv::scan::BarcodeRow* BoundSettingRows::barcodes() { return scan_tables().barcodes; }

std::u16string_view current_text(const kv::scan::SettingCell& cell) {
  return bounded(cell.value_text, kCurrentTextChars);
}

std::u16string_view user_text(const kv::scan::SettingCell& cell) { return bounded(cell.display_text, kUserTextChars); }

std::u16string_view user_text_of(SettingRows& rows, int32_t id) {
  kv::scan::SettingCell* cell = rows.row(id);
  return cell != nullptr ? user_text(*cell) : std::u16string_view();
}

void set_current_text(kv::scan::SettingCell& cell, std::u16string_view text) {
  copy_into(cell.value_text, kCurrentTextChars, text);
}

void set_user_text(kv::scan::SettingCell& cell, std::u16string_view text) {
  copy_into(cell.display_text, kUserTextChars, text);
}

std::vector<std::u16string_view> option_fields(const kv::scan::SettingCell& cell) {
  std::vector<std::u16string_view> fields;
  std::u16string_view all = bounded(cell.options, kOptionChars);
  if (all.empty()) return fields;
  size_t pos = 0;
  // Every '|' closes a field, and empty fields between bars are kept: "a||b" gives "a", "", "b".
  // An empty option text gives no fields rather than one empty field.
  for (size_t bar = all.find(u'|'); bar != std::u16string_view::npos; bar = all.find(u'|', pos)) {
    fields.push_back(all.substr(pos, bar - pos));
    pos = bar + 1;
  }
  fields.push_back(all.substr(pos));
  return fields;
}

void set_setting_value(SettingRows& rows, int32_t id, int n) {
  if (id <= 0 || n < 0) return;
  kv::scan::SettingCell* cell = rows.row(id);
  if (cell == nullptr) return;
  std::vector<std::u16string_view> fields = option_fields(*cell);
  if (static_cast<size_t>(n) >= fields.size()) return;
  // The option is cut to 255 characters, as `set_current_text` would store it. Otherwise a longer
  // option would never compare equal and would set the modified flag on every call.
  std::u16string option(fields[n].substr(0, kCurrentTextChars - 1));
  if (option == current_text(*cell)) return;
  set_current_text(*cell, option);
  cell->modified_flag = 1;
}

std::vector<std::u16string> list_items(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string> items;
  // An empty separator is found at `pos` without advancing, so the loop below would never end.
  if (separator.empty()) return items;
  size_t pos = 0;
  // Text after the last separator is dropped: "(A) (B) x" with ") " gives "(A" and "(B".
  for (size_t at = text.find(separator, pos); at != std::u16string_view::npos; at = text.find(separator, pos)) {
    items.emplace_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
  return items;
}

int32_t decimal_value(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t v = 0;
  // Capping at 2^32 keeps the int64 from overflowing on long digit runs before the int32 clamp.
  // "99999999999" becomes 2147483647 and "-99999999999" becomes -2147483648.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - u'0'), INT64_C(1) << 32);
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::u16string decimal_text(int32_t v) {
  // to_string yields only ASCII digits and '-', so widening each char to char16_t is exact.
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

int32_t barcode_value(SettingRows& rows, std::u16string_view name) {
  const kv::scan::BarcodeRow* table = rows.barcodes();
  if (table == nullptr) return -1;
  // The scan stops at the first row valued below 1 or after kBarcodeRows rows, and the first exact
  // match wins.
  for (int i = 0; i < kv::scan::kBarcodeRows && table[i].value >= 1; ++i)
    if (bounded(table[i].name, kNameChars) == name) return table[i].value;
  return -1;
}

std::optional<std::u16string_view> barcode_name(SettingRows& rows, int32_t value) {
  const kv::scan::BarcodeRow* table = rows.barcodes();
  if (table == nullptr) return std::nullopt;
  for (int i = 0; i < kv::scan::kBarcodeRows && table[i].value >= 1; ++i)
    if (table[i].value == value) return bounded(table[i].name, kNameChars);
  return std::nullopt;
}

}  // namespace plenzo
