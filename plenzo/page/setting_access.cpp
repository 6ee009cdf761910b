/*
 * Gives bounded access to rows of the bound library's setting table and splits list texts into
 * items. The accessors answer pointers into the library's own row, so writes through
 * setting_value_text change the table. ListTokenizer reads its private copy and turns each
 * separator it finds into NULs. next answers null until start has run.
 */
#include "plenzo/page/setting_access.h"

#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"

namespace plenzo {
namespace {

// The row of an id within 1000 .. id of ID_RULE_MAX_9, or null.
kv::scan::SettingCell* bounded_row(int32_t id) {
  kv::scan::SettingCell* table = scan_tables().settings;
  auto id_by_name = scan_binding().GetIDByName;
  if (table == nullptr || id_by_name == nullptr || id < 1000) return nullptr;
  const int32_t last = id_by_name(u"ID_RULE_MAX_9");
  if (id > last || id >= 1000 + kv::scan::kSettingRows) return nullptr;
  return table + (id - 1000);
}

}  // namespace

char16_t* setting_value_text(int32_t id) {
  kv::scan::SettingCell* row = bounded_row(id);
  return row != nullptr ? row->value_text : nullptr;
}

const char16_t* setting_option_text(int32_t id) {
  kv::scan::SettingCell* row = bounded_row(id);
  return row != nullptr ? row->options : nullptr;
}

void ListTokenizer::start(std::u16string_view text) {
  text_.assign(text);
  text_.resize(kv::text::u16len(text_.c_str()));  // a list ends at its first NUL
  pos_ = 0;
  token_ = std::u16string::npos;
  started_ = true;
}

const char16_t* ListTokenizer::next(const char16_t* separator) {
  if (separator == nullptr || !started_) return nullptr;
  const size_t end = text_.size();
  // Past the item returned last and its first cleared separator character.
  if (token_ != std::u16string::npos) pos_ = token_ + kv::text::u16len(text_.c_str() + token_) + 1;
  token_ = std::u16string::npos;
  while (pos_ < end && text_[pos_] == u'\0') ++pos_;
  if (pos_ >= end) {
    pos_ = end;
    return nullptr;
  }
  const std::u16string_view rest(text_.c_str() + pos_);
  const std::u16string_view sep(separator);
  const size_t at = rest.find(sep);
  if (at == std::u16string_view::npos) return nullptr;
  // E.g. with ") " on "a) b) ": the first call clears offsets 1 and 2 and answers "a". The next
  // starts at 0 + 1 + 1 = 2, skips the NUL at 2 and answers "b". The third skips to the end and
  // answers null.
  for (size_t i = 0; i < sep.size(); ++i) text_[pos_ + at + i] = u'\0';
  token_ = pos_;
  return text_.c_str() + token_;
}

const char16_t* next_list_token(ListTokenizer& list, const char16_t* text, const char16_t* separator) {
  if (separator == nullptr) return nullptr;
  if (text != nullptr) list.start(text);
  return list.next(separator);
}

}  // namespace plenzo
