// Section tags of the configuration map. Tags stand inside comment lines
// only; the first tag of this table found in the line wins.
#include <string>
#include <string_view>

#include "scan/config_map.h"

namespace kv::scan {
namespace {

struct TagEntry {
  std::string_view tag;
  MapSection section;
  bool is_list;  // the text between the brackets names a list
};

constexpr TagEntry kTags[] = {
    {"[CELL]", MapSection::kCells, false},
    {"[TAB]", MapSection::kTabs, false},
    {"[TREE-", MapSection::kTree, true},
    {"[OFFSET_", MapSection::kOffsets, true},
    {"[HOST_", MapSection::kHosts, true},
    {"[Version]", MapSection::kVersions, false},
    {"[Moduel]", MapSection::kModules, false},
    {"[CUSTOM]", MapSection::kCustom, false},
    {"[FullList]", MapSection::kFullList, false},
    {"[BARCODE]", MapSection::kBarcodes, false},
    {"[WFDEFAULT]", MapSection::kWfDefault, false},
};

}  // namespace

bool FindSectionTag(std::string_view comment, MapSection* section, std::string* list_name) {
  for (const TagEntry& t : kTags) {
    size_t at = comment.find(t.tag);
    if (at == std::string_view::npos) continue;
    if (section != nullptr) *section = t.section;
    if (list_name != nullptr) {
      list_name->clear();
      if (t.is_list) {
        std::string_view rest = comment.substr(at + 1);
        size_t end = rest.find(']');
        if (end == std::string_view::npos) {
          // No closing bracket: the name runs to the line end.
          end = rest.find_first_of("\r\n");
          if (end == std::string_view::npos) end = rest.size();
        }
        list_name->assign(rest.substr(0, end));
      }
    }
    return true;
  }
  return false;
}

}  // namespace kv::scan
