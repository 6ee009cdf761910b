/*
 * Builds an in-memory setting table for tests. `add` appends fixed-size cells whose ids run from
 * 1000 in insertion order and records each named row's id; `row` and `id_by_name` look cells up
 * for code written against SettingRows. The constructor fills a zero-terminated barcode table
 * once. `with_rules` lays out a rule table through `add` and `copy_rows`, so every id depends on
 * the order of those calls.
 */
#include "fake_rows.h"

#include <cstring>

#include "platform/text.h"

namespace kv::test {

namespace {

// Zero-fills the whole field, then copies at most capacity - 1 units, so the last unit always
// stays zero: with capacity 36, a 40-unit name keeps its first 35 units.
void put(char16_t* field, size_t capacity, const std::u16string& text) {
  std::memset(field, 0, capacity * sizeof(char16_t));
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1) * sizeof(char16_t));
}

const char16_t* const kBarcodes[] = {u"Code 39", u"Codabar", u"UPC-A",       u"UPC-E",       u"EAN-13",
                                     u"EAN-8",   u"Interleaved 2 of 5", u"Code 93", u"Code 128", u"GS1-128",
                                     u"GS1 DataBar", u"PDF417", u"QR Code", u"Data Matrix", u"Aztec", u"MaxiCode"};

}  // namespace

FakeRows::FakeRows() {
  rows_.reserve(kv::scan::kSettingRows);
  int value = 1;
  for (const char16_t* name : kBarcodes) {
    kv::scan::BarcodeRow r{};
    put(r.name, 36, name);
    // Values run from 1 to 16 in list order, which leaves 0 free for the end marker pushed below.
    r.value = value++;
    barcodes_.push_back(r);
  }
  barcodes_.push_back(kv::scan::BarcodeRow{});  // value 0 ends the table
}

int32_t FakeRows::add(const std::u16string& key, int32_t type, const std::u16string& options,
                      const std::u16string& current) {
  kv::scan::SettingCell c{};
  // The id is 1000 plus the index the cell is about to take, which is the arithmetic row()
  // inverts; the first row gets 1000.
  c.id = 1000 + static_cast<int32_t>(rows_.size());
  put(c.caption, 64, key);
  c.control_type = type;
  put(c.options, 1024, options);
  put(c.value_text, 256, current);
  rows_.push_back(c);
  // Unnamed rows get no key, and emplace keeps the first id when a key repeats.
  if (!key.empty()) keys_.emplace(key, c.id);
  return c.id;
}

void FakeRows::copy_rows(int32_t first, int32_t last, int times) {
  for (int t = 0; t < times; ++t)
    for (int32_t id = first; id <= last; ++id) rows_.push_back(rows_[static_cast<size_t>(id - 1000)]);
}

FakeRows FakeRows::with_rules(int options, int groups) {
  FakeRows f;
  // Row 1000 has no key, so a name that id_by_name does not know resolves to this inert row.
  f.add(u"", kv::scan::kControlCombox, u"Inert");
  std::u16string count = u"No Rule";
  // With options = 3 this gives No Rule|Rule 1|Rule 2|Rule 3.
  for (int i = 1; i <= options; ++i) count += u"|Rule " + kv::text::from_utf8(std::to_string(i));
  f.add(u"ID_DW_RULE", kv::scan::kControlCombox, count, u"No Rule");
  int32_t name = f.add(u"ID_BATRULE_NAME", kv::scan::kControlTextInput, u"16");
  f.add(u"ID_BATRULE_BARCODE", kv::scan::kControlCombox, u"All Bar Codes|User Define", u"All Bar Codes");
  f.add(u"ID_BATRULE_LEN", kv::scan::kControlCombox, u"All Lengths|User Define", u"All Lengths");
  int32_t chars = f.add(u"ID_BATRULE_CHAR", kv::scan::kControlCombox, u"None|User Define", u"None");
  // The four batch rows from name to chars are added 16 more times, making 17 groups in all.
  f.copy_rows(name, chars, 16);
  if (groups > 0) {
    int32_t first = f.add(u"ID_RULE_BARCODE", kv::scan::kControlCombox, u"All Bar Codes|User Define", u"All Bar Codes");
    f.add(u"ID_RULE_ASCIIRNG", kv::scan::kControlCombox, u"All|Numeric|Alphabet|Alphanumeric|User Define", u"All");
    f.add(u"ID_RULE_DATAMATCH", kv::scan::kControlCombox, u"None Used|Match 1|Match 2|Match 3", u"None Used");
    f.add(u"ID_RULE_ORG", kv::scan::kControlCombox, u"None Used|1 Field|2 Fields|3 Fields|4 Fields|5 Fields|6 Fields",
          u"None Used");
    f.add(u"ID_RULE_ADD", kv::scan::kControlCombox,
          u"None Used|1 Added|2 Added|3 Added|4 Added|5 Added|6 Added|7 Added|8 Added", u"None Used");
    f.add(u"ID_RULE_TRANS", kv::scan::kControlCombox, u"Original Data Transmission|User Define",
          u"Original Data Transmission");
    f.add(u"ID_RULE_MIN", kv::scan::kControlNumInput, u"0|7999", u"0");
    int32_t last = f.add(u"ID_RULE_MAX", kv::scan::kControlNumInput, u"0|7999", u"7999");
    // The eight rows from first to last form one group, and groups - 1 copies bring the total to
    // groups.
    f.copy_rows(first, last, groups - 1);
  }
  return f;
}

int32_t FakeRows::id_by_name(const char16_t* key) {
  auto it = keys_.find(key);
  return it != keys_.end() ? it->second : 1000;
}

kv::scan::SettingCell* FakeRows::row(int32_t id) {
  if (id < 1000 || id >= 1000 + static_cast<int32_t>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(id - 1000)];
}

}  // namespace kv::test
