// scan's host-list test: only the second-generation families count.
#include <string_view>

#include "scan/config_map.h"

namespace kv::scan {
namespace {

bool second_generation_family(std::string_view family) {
  return family.find("ZEVO_2D") != std::string_view::npos || family.find("ZEVO_FA") != std::string_view::npos;
}

}  // namespace

int32_t ModelHasFeature(const char* list_name, const char* module, const char* version) {
  return ModelUsesHostList(list_name, module, version, second_generation_family);
}

}  // namespace kv::scan
