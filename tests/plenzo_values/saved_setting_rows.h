// The bound library's setting rows (its GetSettingData table) as they were
// when taken. Tests that share one loaded library in their process put them
// back before each test, so each starts from the rows as the library made
// them, whatever the tests before it wrote into them. They go back into the
// table they were taken from, whichever library is bound then.
#pragma once
#include <algorithm>
#include <vector>

#include "plenzo/binding/scan_binding.h"
#include "scan/config_tables.h"

namespace kv::test {

class SavedSettingRows {
 public:
  void take() {
    table_ = plenzo::scan_tables().settings;
    if (table_ != nullptr) saved_.assign(table_, table_ + kv::scan::kSettingRows);
  }
  void put_back() const {
    if (table_ != nullptr && !saved_.empty()) std::copy(saved_.begin(), saved_.end(), table_);
  }

 private:
  kv::scan::SettingCell* table_ = nullptr;  // the library's own, mapped while the process runs
  std::vector<kv::scan::SettingCell> saved_;
};

}  // namespace kv::test
