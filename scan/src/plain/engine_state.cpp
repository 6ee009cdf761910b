// The configuration engine's state and its reset for tests.
#include "engine_state.h"

#include <cstring>

#include "scan/plain_state.h"

namespace kv::scan {

// This is built on the first call and shared by every map-loading function. ClearLoadedMap
// replaces it with a default-constructed value instead of destroying it.
ConfigMapState& config_state() {
  static ConfigMapState state;
  return state;
}

// The entry takes current_line and current_text as they stand at the call, so the parser must set
// them before it parses a line.
void refuse_current_line(std::string reason) {
  ConfigMapState& s = config_state();
  s.refused.push_back({s.current_line, s.current_text, std::move(reason)});
}

// This returns a copy, so the caller's list does not change when a later load refuses lines.
std::vector<RefusedMapLine> RefusedMapLines() { return config_state().refused; }

void ClearLoadedMap() {
  ClearConfigTables();
  std::memset(&g_aHostList, 0, sizeof g_aHostList);
  std::memset(&g_BarCode, 0, sizeof g_BarCode);
  std::memset(g_aSetting.range_texts, 0, sizeof g_aSetting.range_texts);
  // Assigning a default ConfigMapState empties the refusal list and resets every count, the
  // parameter ranges and the vendor texts at once.
  config_state() = ConfigMapState{};
  ClearNameIndex();
}

void ResetEngineState() {
  ClearLoadedMap();
  // The vendor pattern goes into the library state in force, which may be one a test has
  // installed.
  set_vendor_pattern("ZEVO");
  g_plain.conflict_choice.store(0);
}

}  // namespace kv::scan
