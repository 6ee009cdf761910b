// The batch-reading page's decisions without its controls: how many
// elements Add Rule may add, the rows a number answer adds, Delete Rule on
// the checked rows, the element editor's open, Save and Quit on the edit
// slot, the editor grid's rows, and the length and barcode cells.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/setting_rows.h"

namespace plenzo {

inline constexpr char16_t kMaxElementsWarning[] = u"Maximum 16 Elements !";
inline constexpr char16_t kAddElementsTitle[] = u"Add Elements (Maximum 16)";
inline constexpr char16_t kMatchLengthTitle[] = u"Match Length";
inline constexpr char16_t kBatchPageTitle[] = u"Batch Reading";

// "Element%02d" of an element number (from 1).
std::u16string element_name(int number);
// The highest number Add Rule offers (16 - count), 0 when the count is 16 or
// more (the warning shows, no dialog).
int add_rule_maximum(int count);
// The number dialog's answer with `rows` rows listed: the rows to add (an
// invalid entry, -1, adds none; the sum stays at 16 or below). The element
// count becomes rows + the answer.
int add_batch_elements(int rows, int entered);
// Delete Rule: removes every element whose row is checked (grid order),
// closes the gaps, lowers the count and clears the elements after it.
void delete_batch_elements(SettingRows& rows, const std::vector<bool>& checked);

// The element index of a row's Element text (the number after its first 7
// characters, minus 1); -1 when it names no element 0..15.
int element_of_row_text(std::u16string_view text);
// The element editor's edit: opening makes the element the one edited and
// copies it onto the edit slot. Save copies the slot back (marking the
// element's rows), Quit keeps the element; both end the editing.
class BatchElementEdit {
 public:
  // The element being edited, -1 when none.
  int element() const { return element_; }
  void open(SettingRows& rows, int element);
  void save(SettingRows& rows);
  void quit() { element_ = -1; }

 private:
  int element_ = -1;
};

// The editor grid's rows: for each setting of the tab (cell ids in list
// order, up to the first 0), the row id of element e. Empty when the tab is
// not a setting tab up to TAB_RULE0.
std::vector<int32_t> batch_grid_rows(SettingRows& rows, int tab, int element);
// Sets the name row of element e: "Element%02d" of number + 1.
void name_batch_element(SettingRows& rows, int element, int number);

// The barcode and length cells of the edit slot: a text with "All" empties
// the row's user text and answers false; otherwise the dialog opens (true).
bool batch_barcode_cell(SettingRows& rows, std::u16string_view cell_text);
bool batch_length_cell(SettingRows& rows, std::u16string_view cell_text);
// The Match Length dialog's default text: the user text when its number is
// not 0, else "1".
std::u16string batch_length_default(SettingRows& rows);
// The Match Length dialog's answer: Cancel (button != 0) empties the slot's
// length and selects option 0; OK with a value outside 1..9999 answers 1
// (the dialog stays), else writes it (modified) and answers 0.
int batch_length_entered(SettingRows& rows, intptr_t button, int32_t value);

// The edit slot's row of a batch setting (null when the map lacks it).
kv::scan::SettingCell* edit_slot_row(SettingRows& rows, const char16_t* key);
int32_t edit_slot_id(SettingRows& rows, const char16_t* key);

}  // namespace plenzo
