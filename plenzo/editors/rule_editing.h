// The rule editors' decisions on the setting rows: what a combo cell of a
// rule does (preset a text, open its dialog with some rows enabled, reset
// the transmission sequence), and what OK and Cancel of each dialog write.
// Writes are the setting grid's: a current or user text and the row's
// modified flag. Rule n's rows are rule 0's ids + 8 n.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenzo/editors/rule_texts.h"
#include "plenzo/rules/setting_rows.h"

namespace plenzo {

inline constexpr char16_t kOriginalFieldsReset[] = u"Original Fields changed, transmission sequence reset!";
inline constexpr char16_t kAddFieldsReset[] = u"Add Fields changed, transmission sequence reset!";
inline constexpr char16_t kMaxSelections[] = u"Maximum 3 selections !";

// The setting ids of rule n (0 when the map lacks the key).
struct RuleIds {
  int32_t barcode = 0, range = 0, match = 0, org = 0, add = 0, trans = 0;
};
RuleIds rule_ids(SettingRows& rows, int rule);
// The rule whose row of the setting `key` is `cell` (-1 when none).
int rule_of_row(SettingRows& rows, const kv::scan::SettingCell* cell, const char16_t* key);

// The grid's writes: the text and the modified flag.
void write_current_text(SettingRows& rows, int32_t id, std::u16string_view text);
void write_user_text(SettingRows& rows, int32_t id, std::u16string_view text);

// What a rule's combo cell does. `open`: the dialog opens, filled from the
// row's user text with `rows_enabled` rows; `warning`: a message box to show
// ("Warning", style 0) after the transmission sequence was reset.
struct CellAction {
  bool open = false;
  int rows_enabled = 0;
  std::u16string warning;
};
CellAction rule_barcode_cell(SettingRows& rows, int rule, std::u16string_view cell_text);
CellAction ascii_range_cell(SettingRows& rows, int rule, std::u16string_view cell_text);
CellAction data_match_cell(SettingRows& rows, int rule, std::u16string_view cell_text);
CellAction original_field_cell(SettingRows& rows, int rule, std::u16string_view cell_text);
CellAction add_field_cell(SettingRows& rows, int rule, std::u16string_view cell_text);
CellAction transmission_cell(SettingRows& rows, int rule, std::u16string_view cell_text);

// Resets rule n's transmission sequence: "Original Data Transmission", no
// user text.
void reset_transmission(SettingRows& rows, int rule);

// OK of each dialog. The field editors answer the warning to show (empty:
// none): a new field list under a user-defined transmission sequence.
void ascii_range_done(SettingRows& rows, int rule, const RangeRows& dialog);
void data_match_done(SettingRows& rows, int rule, const MatchRows& dialog);
std::u16string original_field_done(SettingRows& rows, int rule, const FieldRows& dialog);
std::u16string add_field_done(SettingRows& rows, int rule, const AddRows& dialog);
void transmission_done(SettingRows& rows, int rule, const std::vector<std::u16string>& order);
void transmission_cancel(SettingRows& rows, int rule);

// Barcode Selection on the row `id` (a rule's barcode row, or the batch edit
// slot's). OK: false with more than 3 names (the error shows, the dialog
// stays); else the names' text, and "All Bar Codes" when there is none.
bool barcode_selection_done(SettingRows& rows, int32_t id, const std::vector<std::u16string>& names);
// Cancel. From a batch element: the row's user text is emptied and the edit
// slot's barcode goes to option 0. From a rule the symbologies stay; a rule
// left without any shows option 0 again rather than a selective option.
void barcode_selection_cancel(SettingRows& rows, int32_t id, bool from_batch);
// The barcode table's names in table order (up to the first value below 1).
std::vector<std::u16string> barcode_names(SettingRows& rows);

}  // namespace plenzo
