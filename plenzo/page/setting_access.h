// Bounded access to the bound library's setting rows, and the list
// tokenizer of the rule texts.
//
// Setting ids run from 1000 (the map's first row) to the id of
// ID_RULE_MAX_9, the last setting of the map; an id outside that range has
// no row here. A walk over the rows ends at the first row whose id is below
// 1, and after 1024 rows at the latest (a full table has no end row).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "plenzo/rules/setting_rows.h"
#include "scan/config_tables.h"

namespace plenzo {

// The current text (256 characters) and the option text of a setting, in
// place in the library's row; null outside 1000 .. id of ID_RULE_MAX_9.
char16_t* setting_value_text(int32_t id);
const char16_t* setting_option_text(int32_t id);

// The rows from `first` (a table index, 0 for the first row) up to the end
// row (id below 1) or the table's end. The callback takes the row; a walk
// of an empty table calls nothing.
template <typename F>
void walk_setting_rows(kv::scan::SettingCell* table, int first, F&& f) {
  if (table == nullptr || first < 0) return;
  for (int i = first; i < kv::scan::kSettingRows && table[i].id >= 1; ++i) f(table[i]);
}

// The list tokenizer: items of a list text, each closed by a separator
// (") " for rule and batch texts). It works on its own copy of the text, so
// the row the text came from is never changed; one object per list being
// read, so two lists can be read at once.
class ListTokenizer {
 public:
  ListTokenizer() = default;
  explicit ListTokenizer(std::u16string_view text) { start(text); }
  // Starts over on a copy of `text`.
  void start(std::u16string_view text);
  // The next item, or null: null separator, the end of the text, or an item
  // with no separator after it (lists are written with a trailing one). The
  // item stays valid until the next start.
  const char16_t* next(const char16_t* separator);

 private:
  std::u16string text_;  // the copy; separators found become NULs
  size_t pos_ = 0;
  size_t token_ = std::u16string::npos;  // the last item returned
  bool started_ = false;
};

// The tokenizer's call form: with a text, starts over on a copy of it (a
// null text goes on with the same list). Answers the next item or null.
const char16_t* next_list_token(ListTokenizer& list, const char16_t* text, const char16_t* separator);

}  // namespace plenzo
