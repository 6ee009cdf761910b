// The process-wide name index of the configuration map. Worker threads look
// names up while the caller's thread may register a new one (a lookup of an
// unknown name registers it), so every access takes the lock. A plain mutex:
// lookups are short, and a reader-preferring lock could starve the caller.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/config_map.h"
#include "scan/generation.h"

namespace kv::scan {
namespace {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class NameIndexMap {
 public:
  int32_t find_or_add(std::string_view name, int32_t index) {
    if (auto note = generation().name_lookup_note) note();
    std::lock_guard lock(mutex_);
    auto it = map_.find(name);
    if (it != map_.end()) return it->second;  // the first registration wins
    return map_.emplace(std::string(name), index).first->second;
  }
  bool contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return map_.find(name) != map_.end();
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    map_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> map_;
};

NameIndexMap& name_index() {
  static NameIndexMap map;
  return map;
}

}  // namespace

void AddNameIndex(std::string_view name, int32_t index) { name_index().find_or_add(name, index); }

int32_t NameIndexFindOrAdd(std::string_view name, int32_t index) {
  return name_index().find_or_add(name, index);
}

int32_t LookupNameIndex(std::string_view name) { return name_index().find_or_add(name, 0); }

bool NameIndexContains(std::string_view name) { return name_index().contains(name); }

size_t NameIndexSize() { return name_index().size(); }

void ClearNameIndex() { name_index().clear(); }

}  // namespace kv::scan
