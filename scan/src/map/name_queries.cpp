// The name queries that callers use beside the tables.
#include "map_fields.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "scan/generation.h"

namespace {
constexpr size_t kQueryNameMax = 63;
}

// A null name gives 0. LookupNameIndex registers an unknown name with index 0, so an unknown name
// gives 1000, the same value as the name registered for parameter row 0.
KV_EXPORT int32_t GetIDByName(const char16_t* name) {
  return kv::guarded(0, [&]() -> int32_t {
    if (name == nullptr) return 0;
    return kv::scan::LookupNameIndex(kv::scan::narrow_name(name, kQueryNameMax)) + 1000;
  });
}

// This is the same lookup without the 1000 offset. A null name gives -1 from inside the lambda,
// while guarded's fallback value is 0. An unknown name is registered and gives 0.
KV_EXPORT int32_t GetTabIDByName(const char16_t* name) {
  return kv::guarded(0, [&]() -> int32_t {
    if (name == nullptr) return -1;
    return kv::scan::LookupNameIndex(kv::scan::narrow_name(name, kQueryNameMax));
  });
}

// The three narrowed texts are held in locals so that their c_str pointers stay valid for the
// whole model_has_feature call. If any input is null, the result is 0.
KV_EXPORT int32_t IsHostInterface_UNI(const char16_t* list_name, const char16_t* module,
                                      const char16_t* version) {
  return kv::guarded(0, [&]() -> int32_t {
    if (list_name == nullptr || module == nullptr || version == nullptr) return 0;
    std::string l = kv::scan::narrow_name(list_name, kQueryNameMax);
    std::string m = kv::scan::narrow_name(module, kQueryNameMax);
    std::string v = kv::scan::narrow_name(version, kQueryNameMax);
    return kv::scan::generation().model_has_feature(l.c_str(), m.c_str(), v.c_str());
  });
}
