// The bound library's setting rows (its GetSettingData table) as they were
// when taken. Tests that share one loaded library in their process put them
// back before each test, so each starts from the rows as the library made
// them, whatever the tests before it wrote into them.
#pragma once
#include <algorithm>
#include <vector>

#include "plenzo/binding/scan_binding.h"
#include "scan/config_tables.h"

namespace kv::test {

class SavedSettingRows {
 public:
  void take() {
    const kv::scan::SettingCell* rows = plenzo::scan_tables().settings;
    if (rows != nullptr) saved_.assign(rows, rows + kv::scan::kSettingRows);
  }
  void put_back() const {
    if (kv::scan::SettingCell* rows = plenzo::scan_tables().settings; rows != nullptr && !saved_.empty())
      std::copy(saved_.begin(), saved_.end(), rows);
  }

 private:
  std::vector<kv::scan::SettingCell> saved_;
};

}  // namespace kv::test
