/*
 * Turns the bound library's family and module tables into a flat chooser tree, in which each item
 * names its parent by index. Rows without modules become root folders. Each other family goes
 * under the most recent folder, and its modules become leaves under it. When a leaf is picked,
 * select_chooser_item lists its versions as "Revision" rows and preselects the last one.
 */
#include "plenzo/page/revision_chooser.h"

#include "libplenzo/host/host.h"
#include "plenzo/binding/scan_binding.h"

namespace plenzo {
namespace {

using kv::scan::ModuleRow;

// Stops at a terminator or at the capacity, whichever comes first, so a field that fills its array
// is read only to its end.
std::u16string_view bounded(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return {text, n};
}

// Capacities come from the row arrays themselves, so they follow the table layout.
constexpr size_t kModuleNameChars = sizeof(ModuleRow::name) / sizeof(char16_t);
constexpr size_t kPictureChars = sizeof(ModuleRow::alias) / sizeof(char16_t);
constexpr size_t kFamilyNameChars = sizeof(kv::scan::FullListRow::name) / sizeof(char16_t);
constexpr size_t kVersionNameChars = sizeof(kv::scan::VersionRow::name) / sizeof(char16_t);
// A row holds at most 64 module or version indexes; a negative index ends the list early.
constexpr int kListEntries = 64;

// The same folder supplies both the parent icon and the leaf's picture; the leaf text is shown
// beside the icon.
std::u16string tip_markup(std::u16string_view folder, std::u16string_view leaf, std::u16string_view picture) {
  std::u16string t = u"150,170,{<width=12,height=9,xpos=16,ypos=16,\"";
  t += folder;
  t += u"/menu-parent.png\">[r=0,g=0,b=255,xpos=26,ypos=16,bold,\"";
  t += leaf;
  t += u"\"]<width=120,height=120,xpos=16,ypos=35,\"";
  t += folder;
  t += u"/";
  t += picture;
  t += u"\">}";
  return t;
}

}  // namespace

// Keeps the text from the last blank on, blank included: "Series M12" gives " M12". Names shorter
// than two characters, names without a blank, and names whose only last blank is the first
// character are kept whole.
std::u16string chooser_leaf_text(std::u16string_view name) {
  if (name.size() < 2) return std::u16string(name);
  const size_t blank = name.find_last_of(u' ');
  if (blank == std::u16string_view::npos || blank == 0) return std::u16string(name);
  return std::u16string(name.substr(blank));
}

// Parents are always pushed before their children, so each parent index points backwards. For
// example, a folder "Handheld" followed by a family "Series A" with modules 0 and 1 gives Handheld
// (-1), Series A (0), and two leaves (1). The first empty name ends the table, "hide" rows are
// skipped, "noroot" puts leaves straight under the folder, and out-of-range module indexes are
// skipped. Before any folder row the parent is -1.
std::vector<ChooserItem> chooser_tree(const kv::scan::FullListRow* families, const ModuleRow* modules,
                                      std::u16string_view image_folder) {
  std::vector<ChooserItem> items;
  if (families == nullptr || modules == nullptr) return items;
  int folder = -1;  // the current folder, the root at first
  for (int f = 0; f < kv::scan::kFullListRows; ++f) {
    const kv::scan::FullListRow& row = families[f];
    const std::u16string_view name = bounded(row.name, kFamilyNameChars);
    if (name.empty()) break;
    if (name == u"hide") continue;
    if (row.modules[0] < 0) {
      items.push_back({std::u16string(name), nullptr, {}, -1});
      folder = static_cast<int>(items.size()) - 1;
      continue;
    }
    int parent = folder;
    if (name != u"noroot") {
      items.push_back({std::u16string(name), nullptr, {}, folder});
      parent = static_cast<int>(items.size()) - 1;
    }
    for (int m = 0; m < kListEntries && row.modules[m] >= 0; ++m) {
      if (row.modules[m] >= kv::scan::kModuleRows) continue;
      const ModuleRow& module = modules[row.modules[m]];
      ChooserItem leaf;
      leaf.text = chooser_leaf_text(bounded(module.name, kModuleNameChars));
      leaf.module = &module;
      leaf.parent = parent;
      const std::u16string_view picture = bounded(module.alias, kPictureChars);
      if (!picture.empty()) leaf.tip = tip_markup(image_folder, leaf.text, picture);
      items.push_back(std::move(leaf));
    }
  }
  return items;
}

std::vector<ChooserItem> chooser_tree() {
  char16_t dir[4096];
  kv::host::exe_directory(dir, sizeof dir / sizeof dir[0]);
  const ScanTables& t = scan_tables();
  // "img" is appended to the executable's directory text with no separator added.
  return chooser_tree(t.families, t.modules, std::u16string(dir) + u"img");
}

ChooserSelection select_chooser_item(const ChooserItem& item, const kv::scan::VersionRow* versions) {
  ChooserSelection s;
  if (item.module == nullptr || versions == nullptr) return s;
  std::u16string_view last;
  for (int k = 0; k < kListEntries && item.module->versions[k] >= 0; ++k) {
    const int index = item.module->versions[k];
    if (index >= kv::scan::kVersionRows) continue;
    last = bounded(versions[index].name, kVersionNameChars);
    s.rows.push_back(u"Revision " + std::u16string(last));
  }
  // The last row is preselected, or -1 when there are no rows. With versions "1.00" and "1.05",
  // selected is 1 and the text ends " Revision 1.05". Out-of-range version indexes are skipped.
  s.selected = static_cast<int>(s.rows.size()) - 1;
  s.text = item.text;
  // A model without versions names none: its text is the leaf text alone.
  if (!s.rows.empty()) {
    s.text += u" Revision ";
    s.text += last;
  }
  return s;
}

// The leaf text may already begin with a blank, so " M12" gives " M12 Revision 1.05".
std::u16string chooser_row_text(const ChooserItem& leaf, std::u16string_view row_text) {
  std::u16string t = leaf.text;
  t += u" ";
  t += row_text;
  return t;
}

}  // namespace plenzo
