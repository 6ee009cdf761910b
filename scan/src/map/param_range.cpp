// The range section of the map: one line per parameter index, "min,max,name".
#include <string>

#include "engine_state.h"
#include "map_fields.h"
#include "scan/config_map.h"

namespace kv::scan {

// A row outside 0..kParamCapacity-1 is refused but still returns 0, so the load goes on with the
// next line. A name that was registered before keeps its first index, because find_or_add lets the
// first registration win.
int ParseRangeLine(const char* line, int row) {
  if (row < 0 || row >= kParamCapacity) {
    refuse_current_line("more than 1024 parameters");
    return 0;
  }
  auto f = split_fields(line);
  int32_t min = f.size() > 0 ? parse_decimal(f[0]) : 0;
  int32_t max = f.size() > 1 ? parse_decimal(f[1]) : 0;
  std::string name = f.size() > 2 ? NormalizeMapText(f[2]) : std::string();
  if (!name.empty()) AddNameIndex(name, row);
  ConfigMapState& s = config_state();
  // Cut to 16 bits: 65535 is stored as -1.
  s.param_range[row] = {static_cast<int16_t>(static_cast<uint16_t>(min)),
                        static_cast<int16_t>(static_cast<uint16_t>(max))};
  // This is set on every accepted row, so it follows the last row parsed rather than the highest
  // one. After rows 0 to 4 it is 5, and a later row 2 would make it 3.
  s.param_count = row + 1;
  return 0;
}

// An index outside the table gives limits {0,0}, so InParamRange then accepts only the value 0.
ParamLimits ParamRange(int index) {
  if (index < 0 || index >= kParamCapacity) return {0, 0};
  return config_state().param_range[index];
}

int32_t ParamCount() { return config_state().param_count; }

// Both ends are inclusive: limits {1,10} accept 1 and 10 and reject 0 and 11.
bool InParamRange(int index, int value) {
  ParamLimits r = ParamRange(index);
  return value >= r.min && value <= r.max;
}

}  // namespace kv::scan
