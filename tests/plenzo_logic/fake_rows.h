// A setting table of a test's own: rows from id 1000 on, keys for them, and
// the barcode table of the shipped map. No test framework needed, so the
// fuzz target shares it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plenzo/rules/setting_rows.h"

namespace kv::test {

// A setting table built by the test: rows from id 1000 on, keys for them,
// and the barcode table of the shipped map.
class FakeRows : public plenzo::SettingRows {
 public:
  FakeRows();
  // Appends a row; answers its id.
  int32_t add(const std::u16string& key, int32_t type, const std::u16string& options,
              const std::u16string& current = u"");
  // Appends a copy of the rows from `first` to `last` (ids), `times` times.
  void copy_rows(int32_t first, int32_t last, int times);
  // A table with ID_DW_RULE offering `options` rules, `groups` rule groups,
  // and the batch settings in 17 groups.
  static FakeRows with_rules(int options, int groups);

  int32_t id_by_name(const char16_t* key) override;
  kv::scan::SettingCell* row(int32_t id) override;
  const kv::scan::BarcodeRow* barcodes() override { return barcodes_.data(); }
  size_t size() const { return rows_.size(); }
  std::vector<kv::scan::SettingCell>& cells() { return rows_; }

 private:
  std::vector<kv::scan::SettingCell> rows_;
  std::map<std::u16string, int32_t> keys_;
  std::vector<kv::scan::BarcodeRow> barcodes_;
};

}  // namespace kv::test
