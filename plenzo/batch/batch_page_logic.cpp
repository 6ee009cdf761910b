// The batch-reading page's decisions.
#include "plenzo/batch/batch_page_logic.h"

#include <algorithm>

#include "plenzo/page/tab_pages.h"

namespace plenzo {
namespace {

// An empty part is always found, because find of an empty view answers 0.
bool contains(std::u16string_view s, std::u16string_view part) { return s.find(part) != std::u16string_view::npos; }

}  // namespace

std::u16string element_name(int number) {
  std::u16string digits = decimal_text(number);
  // Pads to two digits: 5 gives "05" and so "Element05", while 12 stays "12".
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), u'0');
  return u"Element" + digits;
}

// A negative count reads as 0. Count 3 offers 13; count 16 or 20 offers 0.
int add_rule_maximum(int count) { return count >= kBatchElements ? 0 : kBatchElements - std::max(count, 0); }

int add_batch_elements(int rows, int entered) {
  rows = std::clamp(rows, 0, kBatchElements);
  int k = entered < 0 ? 0 : entered;
  // The sum is capped at kBatchElements: 14 rows with 5 entered gives k = 2 and a count of 16, and
  // an entry of -1 gives k = 0. The count is set from rows, not from the stored count.
  if (rows + k > kBatchElements) k = kBatchElements - rows;
  set_batch_element_count(rows + k);
  return k;
}

void delete_batch_elements(SettingRows& rows, const std::vector<bool>& checked) {
  int count = batch_element_count();
  int removed = 0;
  // Grid order against the marks as the user set them: row i is element
  // i - removed once the rows above it have gone.
  for (size_t i = 0; i < checked.size() && static_cast<int>(i) < kBatchElements; ++i) {
    if (!checked[i]) continue;
    // Example with count 4 and rows 1 and 2 checked. At i = 1, j = 1 and elements 2 and 3 shift to
    // 1 and 2, leaving count 3. At i = 2, j is again 1 and element 2 shifts to 1, leaving count 2.
    // Elements 0 and 3 remain.
    const int j = static_cast<int>(i) - removed;
    // A checked row past the last counted element ends the loop.
    if (j >= count) break;
    for (int e = j; e + 1 < count; ++e) shift_batch_rules(rows, e + 1, e);
    --count;
    ++removed;
  }
  set_batch_element_count(count);
  // This runs once, after every removal, with the final count.
  store_batch_row(rows, count);
}

int element_of_row_text(std::u16string_view text) {
  // Anything of 7 characters or fewer carries no number. "Element03" reads 3 and gives index 2;
  // "Element17" gives -1.
  if (text.size() <= 7) return -1;
  const int number = decimal_value(text.substr(7));
  return number >= 1 && number <= kBatchElements ? number - 1 : -1;
}

void BatchElementEdit::open(SettingRows& rows, int element) {
  if (element < 0 || element >= kBatchElements) return;
  element_ = element;
  // The element's rules are copied onto kBatchEditSlot. element_ holds the element until save or
  // quit.
  shift_batch_rules(rows, element, kBatchEditSlot);
}

void BatchElementEdit::save(SettingRows& rows) {
  // The copy back happens only when open accepted an element; a save without one just ends the
  // editing.
  if (element_ >= 0) shift_batch_rules(rows, kBatchEditSlot, element_);
  element_ = -1;
}

std::vector<int32_t> batch_grid_rows(SettingRows& rows, int tab, int element) {
  std::vector<int32_t> out;
  const int d = batch_group_size(rows);
  // element may be kBatchEditSlot itself, which gives the edit slot's own rows. A group size d of
  // 0 gives no rows.
  if (tab_name_by_id(tab) == nullptr || d == 0 || element < 0 || element > kBatchEditSlot) return out;
  // Element e's rows are the tab's rows offset by d * e. With d = 40, base id 1200 and element 2,
  // the row is 1280.
  for (int32_t id : setting_page_rows(tab)) out.push_back(id + d * element);
  return out;
}

void name_batch_element(SettingRows& rows, int element, int number) {
  const int d = batch_group_size(rows);
  const int32_t name = rows.id_by_name(u"ID_BATRULE_NAME");
  // As in edit_slot_id, a name id of 1000 or below counts as absent.
  if (d == 0 || name <= 1000 || element < 0 || element > kBatchEditSlot) return;
  // number counts from 0 here, so 0 names the row "Element01".
  if (kv::scan::SettingCell* c = rows.row(name + d * element)) set_current_text(*c, element_name(number + 1));
}

int32_t edit_slot_id(SettingRows& rows, const char16_t* key) {
  const int d = batch_group_size(rows);
  const int32_t id = rows.id_by_name(key);
  // 0 stands for no row, and edit_slot_row turns it into null.
  return d == 0 || id <= 1000 ? 0 : id + d * kBatchEditSlot;
}

kv::scan::SettingCell* edit_slot_row(SettingRows& rows, const char16_t* key) {
  const int32_t id = edit_slot_id(rows, key);
  return id > 0 ? rows.row(id) : nullptr;
}

namespace {
bool all_or_open(SettingRows& rows, const char16_t* key, std::u16string_view cell_text) {
  // Without "All" the answer is true and the caller opens its dialog. With "All" the edit slot's
  // row is emptied and flagged modified, and the answer is false.
  if (!contains(cell_text, u"All")) return true;
  if (kv::scan::SettingCell* c = edit_slot_row(rows, key)) {
    set_user_text(*c, u"");
    c->modified_flag = 1;
  }
  return false;
}
}  // namespace

bool batch_barcode_cell(SettingRows& rows, std::u16string_view cell_text) {
  return all_or_open(rows, u"ID_BATRULE_BARCODE", cell_text);
}

bool batch_length_cell(SettingRows& rows, std::u16string_view cell_text) {
  return all_or_open(rows, u"ID_BATRULE_LEN", cell_text);
}

std::u16string batch_length_default(SettingRows& rows) {
  kv::scan::SettingCell* c = edit_slot_row(rows, u"ID_BATRULE_LEN");
  // A user text whose number is 0 falls back to "1", as does a missing row.
  if (c != nullptr && decimal_value(user_text(*c)) != 0) return std::u16string(user_text(*c));
  return u"1";
}

int batch_length_entered(SettingRows& rows, intptr_t button, int32_t value) {
  kv::scan::SettingCell* c = edit_slot_row(rows, u"ID_BATRULE_LEN");
  // A nonzero button is Cancel. The length text is emptied and the setting value is set to 0, and
  // the answer 0 lets the dialog close.
  if (button != 0) {
    if (c != nullptr) {
      set_user_text(*c, u"");
      set_setting_value(rows, edit_slot_id(rows, u"ID_BATRULE_LEN"), 0);
    }
    return 0;
  }
  // 0 and 10000 both answer 1, which keeps the dialog open. Nothing is written in that case.
  if (value <= 0 || value > 9999) return 1;
  if (c != nullptr) {
    set_user_text(*c, decimal_text(value));
    c->modified_flag = 1;
  }
  return 0;
}

}  // namespace plenzo
