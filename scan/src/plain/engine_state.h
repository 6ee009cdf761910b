// The configuration engine's own state, in one place: everything the map
// load fills besides the exported tables. Written only while a map loads
// (on the caller's thread, before anything else runs); read afterwards.
// It describes what the exported tables hold, so it lives and is cleared
// with them (ClearLoadedMap), not with the library state a test scopes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scan/config_map.h"

namespace kv::scan {

struct ConfigMapState {
  ParamLimits param_range[kParamCapacity] = {};
  int32_t param_count = 0;
  // Lists opened so far by "[TREE-", "[OFFSET_" and "[HOST_" tags.
  int32_t tree_count = 0;
  int32_t offset_list_count = 0;
  int32_t host_list_count = 0;
  // Range-text slots handed out in g_aSetting.range_texts.
  uint32_t range_text_count = 0;
  // Vendor texts (narrow, system code page).
  std::string family_line;
  std::string family_line_copy;
  std::string title_line;
  std::string product_text;
  // Report of the last load, and the line being parsed.
  std::vector<RefusedMapLine> refused;
  int current_line = 0;
  std::string current_text;
};

ConfigMapState& config_state();

// Records the current line as refused (or rejected) with `reason`.
void refuse_current_line(std::string reason);

}  // namespace kv::scan
