// [CUSTOM] texts from the bound library's family table.
#include "plenzo/lookups/config_lookups.h"

#include <string_view>

#include "plenzo/binding/scan_binding.h"

namespace plenzo {
namespace {

// A UTF-16 field read up to its terminator or its end.
std::u16string_view field(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

}  // namespace

const char16_t* full_data_name() {
  static char16_t name[256];
  name[0] = 0;
  const kv::scan::FullListRow* families = scan_tables().families;
  if (!families) return name;
  std::u16string_view text = field(families[0].family_text, 256);
  text = text.substr(0, text.find(u','));
  text.copy(name, text.size());
  name[text.size()] = 0;
  return name;
}

const char16_t* full_data_product_name() {
  static const char16_t kEmpty[] = u"";
  const kv::scan::FullListRow* families = scan_tables().families;
  if (!families) return kEmpty;
  // The field is the library's; a text that fills it has no terminator in it.
  static char16_t text[257];
  const std::u16string_view t = field(families[0].product_text, 256);
  t.copy(text, t.size());
  text[t.size()] = 0;
  return text;
}

}  // namespace plenzo
