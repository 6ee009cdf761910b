// The setting rows that the rule and batch codecs read and write, behind a
// small seam: a row by setting id, the barcode table and the setting ids by
// key. In plenzo the rows are the bound library's SettingCell table
// (BoundSettingRows); tests use a table of their own.
//
// A row's texts: the current text (256 characters, the value the page
// shows) and the user text (1024 characters behind it: a list or a
// user-defined value), both NUL-terminated within their fields.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/config_tables.h"

namespace plenzo {

constexpr int kCurrentTextChars = 256;
constexpr int kUserTextChars = 1024;

class SettingRows {
 public:
  virtual ~SettingRows() = default;
  // GetIDByName's answer for a key (1000 + its row; 1000 for a key the map
  // lacks).
  virtual int32_t id_by_name(const char16_t* key) = 0;
  // The row of a setting id, or null outside the table.
  virtual kv::scan::SettingCell* row(int32_t id) = 0;
  // The barcode table, read up to the first value below 1, or null.
  virtual const kv::scan::BarcodeRow* barcodes() = 0;
};

// The bound library's rows (GetIDByName, the cached GetSettingData and
// GetBarcodeData tables).
class BoundSettingRows : public SettingRows {
 public:
  int32_t id_by_name(const char16_t* key) override;
  kv::scan::SettingCell* row(int32_t id) override;
  const kv::scan::BarcodeRow* barcodes() override;
};

// Row texts, each bounded by its field.
std::u16string_view current_text(const kv::scan::SettingCell& cell);
std::u16string_view user_text(const kv::scan::SettingCell& cell);
// The user text of row `id`; empty when there is no such row.
std::u16string_view user_text_of(SettingRows& rows, int32_t id);
// Copies what fits (the field keeps its terminating zero); the flags stay.
void set_current_text(kv::scan::SettingCell& cell, std::u16string_view text);
void set_user_text(kv::scan::SettingCell& cell, std::u16string_view text);
// The "|"-separated option fields of a row.
std::vector<std::u16string_view> option_fields(const kv::scan::SettingCell& cell);

// Selects option n of a setting: field n of its option text becomes the
// current text, and the modified flag is set when that changes the text.
// Nothing happens for an id of 0 or less, a row outside the table or an
// option the text lacks.
void set_setting_value(SettingRows& rows, int32_t id, int n);

// The items of a list text, each closed by `separator` (") " for rule and
// batch texts), without their separators. The text is not changed; an item
// with no separator after it is not returned.
std::vector<std::u16string> list_items(std::u16string_view text, std::u16string_view separator = u") ");

// Leading decimal number of a text, as C atoi reads it (0 when none); digits
// past the range of int32 saturate.
int32_t decimal_value(std::u16string_view text);
std::u16string decimal_text(int32_t v);

// The value of the first barcode row with that name (exact), or -1; the name
// of the first row with that value, or nothing.
int32_t barcode_value(SettingRows& rows, std::u16string_view name);
std::optional<std::u16string_view> barcode_name(SettingRows& rows, int32_t value);

}  // namespace plenzo
