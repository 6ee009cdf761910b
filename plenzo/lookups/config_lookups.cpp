// [CUSTOM] texts and tab lists from the bound library's tables.
#include "plenzo/lookups/config_lookups.h"

#include <string_view>

#include "plenzo/binding/scan_binding.h"

namespace kv::plenzo {
namespace {

// A UTF-16 field read up to its terminator or its end.
std::u16string_view field(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

// Equal on the first `n` characters, as far as both texts go (wcsncmp).
bool equal_prefix(std::u16string_view a, std::u16string_view b, size_t n) {
  return a.substr(0, n) == b.substr(0, n);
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

const kv::scan::TreeRow* find_model_tab_list(const char16_t* model, const char16_t* revision) {
  const ScanTables& t = scan_tables();
  if (!model || !revision || !t.modules || !t.versions || !t.trees) return nullptr;
  const std::u16string_view wanted(model);
  const std::u16string_view rev(revision);
  for (int m = 0; m < kv::scan::kModuleRows; ++m) {
    const kv::scan::ModuleRow& row = t.modules[m];
    const std::u16string_view name = field(row.name, 256);
    if (name.empty() || row.versions[0] < 0) break;
    if (name != wanted) continue;
    for (int i = 0; i < 64 && row.versions[i] >= 0; ++i) {
      if (row.versions[i] >= kv::scan::kVersionRows) break;
      const kv::scan::VersionRow& v = t.versions[row.versions[i]];
      const std::u16string_view vname = field(v.name, 256);
      const bool match = vname.find(u"above") != std::u16string_view::npos ? equal_prefix(vname, rev, 4)
                                                                           : vname == rev;
      if (!match) continue;
      if (v.tree < 0 || v.tree >= kv::scan::kTreeCount) return nullptr;
      return t.trees + static_cast<size_t>(v.tree) * kv::scan::kTreeRows;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace kv::plenzo
