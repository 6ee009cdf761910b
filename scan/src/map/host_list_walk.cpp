// The walk of the host-list test: which host-interface list the version entry
// of a module uses. Each generation's ModelHasFeature runs it with the
// families it counts.
#include <string>
#include <string_view>

#include "map_fields.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"

namespace kv::scan {
namespace {

constexpr size_t kNameMax = 63;

// Example: "X 200" gives "200"; text with no blank comes back whole.
std::string_view after_first_blank(std::string_view s) {
  size_t blank = s.find(' ');
  return blank == std::string_view::npos ? s : s.substr(blank + 1);
}

// Module, version and list names are compared at no more than these 63 bytes.
std::string cut(const char* s) {
  std::string out(s);
  if (out.size() > kNameMax) out.resize(kNameMax);
  return out;
}

}  // namespace

// Returns 1 only when the first version that matches, in a module whose name after its first blank
// matches, names the list called list_name; every other case gives 0, null arguments included.
int32_t ModelUsesHostList(const char* list_name, const char* module, const char* version,
                          bool (*family_counts)(std::string_view family)) {
  if (list_name == nullptr || module == nullptr || version == nullptr) return 0;
  std::string module_text = cut(module);
  std::string version_text = cut(version);
  std::string_view wanted = after_first_blank(module_text);
  int32_t target = LookupNameIndex(cut(list_name));

  for (const ModuleRow& m : g_ZevoModuelList) {
    // An empty name marks the end of the used module rows.
    if (m.name[0] == 0) break;
    std::string name = narrow_field(m.name, 256);
    if (name.size() > kNameMax) name.resize(kNameMax);
    if (after_first_blank(name) != wanted) continue;
    for (int32_t v : m.versions) {
      // A version list ends at its -1 mark, or at any index outside g_VerList.
      if (v < 0 || v >= kVersionRows) break;
      const VersionRow& row = g_VerList[v];
      // A null family_counts lets every family through.
      if (family_counts && !family_counts(narrow_field(row.family, 64))) continue;
      std::string vname = narrow_field(row.name, 256);
      if (vname.size() > kNameMax) vname.resize(kNameMax);
      // A version name holding "above" compares only its first three bytes: "1.5 above" matches
      // "1.52". Any other name must equal the version text exactly.
      bool match = vname.find("above") != std::string::npos
                       ? std::string_view(vname).substr(0, 3) == std::string_view(version_text).substr(0, 3)
                       : vname == version_text;
      // The first matching version decides the answer; later versions and modules are never looked
      // at.
      if (match) return version_host_list_number(row) == target ? 1 : 0;
    }
  }
  return 0;
}

}  // namespace kv::scan
