// The batch page's and the rule editors' work over libscan.so's rows
// (shipped map, A334 1.00.05), without drawing: a full rule list (ten rules
// made with the editors' texts) stored through the library and read back,
// the batch area of 16 elements both ways, and the page's element
// operations (delete every other element of 16; open, edit and save one).
//
// Figures: median and slowest of the runs in milliseconds.
//
//   bench_batch_rules [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plenzo/batch/batch_page_logic.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/rules/library_rules.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/values/configuration.h"
#include "bench_report.h"

namespace {

using namespace plenzo;

template <typename F>
void measure(const char* what, int runs, F&& f) {
  kv::bench::print_runs(what, 48, runs, std::forward<F>(f));
}

// Rule n as the editors leave it at their limits.
void fill_rule(SettingRows& rows, int n) {
  const std::vector<std::u16string> names = barcode_names(rows);
  std::vector<std::u16string> three(names.begin(), names.begin() + std::min<size_t>(3, names.size()));
  barcode_selection_done(rows, rule_ids(rows, n).barcode, three);
  RangeRows ranges{};
  for (int i = 0; i < kAsciiRangeRows; ++i) ranges[static_cast<size_t>(i)] = {true, 10 * i, 10 * i + 9};
  ascii_range_done(rows, n, ranges);
  MatchRows matches{};
  for (int i = 0; i < kDataMatchRows; ++i) matches[static_cast<size_t>(i)] = {true, 300 + i, u"AB[TAB]DE"};
  data_match_done(rows, n, matches);
  FieldRows fields{};
  for (int i = 0; i < kOriginalFieldRows; ++i)
    fields[static_cast<size_t>(i)] = i % 2 ? FieldRow{true, true, 200, u"", true} : FieldRow{true, false, 1, u"[CR]", false};
  original_field_done(rows, n, fields);
  AddRows added{};
  for (int i = 0; i < kAddFieldRows; ++i) added[static_cast<size_t>(i)] = {true, u"x[ESC]y"};
  add_field_done(rows, n, added);
  kv::scan::SettingCell* org = rows.row(rule_ids(rows, n).org);
  kv::scan::SettingCell* add = rows.row(rule_ids(rows, n).add);
  std::vector<std::u16string> order = transmission_fields(user_text(*org), user_text(*add));
  order.resize(std::min<size_t>(order.size(), kTransmissionRows));
  write_current_text(rows, rule_ids(rows, n).trans, u"User Define");
  transmission_done(rows, n, order);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kv::bench::short_mode(argc, argv) ? 3 : 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  ScopedScanBinding binding({.folder = KV_BIN_DIR});  // libscan.so beside the programs
  if (load_scan_library() != LoadOutcome::kBound) {
    std::fprintf(stderr, "libscan.so does not bind\n");
    return 1;
  }
  const std::u16string bin = kv::text::from_utf8(std::string(KV_BIN_DIR) + "/bin");
  if (scan_binding().NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0) {
    std::fprintf(stderr, "no configuration\n");
    return 1;
  }
  BoundSettingRows rows;
  set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), 10);
  for (int n = 0; n < 10; ++n) fill_rule(rows, n);
  std::vector<uint8_t> image(kFormattingImageSize);
  std::printf("shipped map, KESTRAVON A334 1.00.05: ten rules at the editors' limits, %d bytes\n",
              encode_rule_list(rows, image.data()));

  measure("ten rules made with the editors' results", runs, [&] {
    for (int n = 0; n < 10; ++n) fill_rule(rows, n);
  });
  measure("encode_rule_list (ten rules)", runs, [&] { encode_rule_list(rows, image.data()); });
  measure("decode_rule_list (ten rules)", runs, [&] { decode_rule_list(rows, image.data()); });
  measure("store + load through libscan.so", runs, [&] {
    store_rules_to_library(rows);
    load_rules_from_library(rows);
  });
  uint8_t area[kBatchAreaSize];
  measure("16 elements: encode + decode the batch area", runs, [&] {
    set_batch_element_count(16);
    encode_batch_rules(rows, area);
    decode_batch_rules(rows, area);
  });
  measure("Delete Rule: every other of 16 elements", runs, [&] {
    set_batch_element_count(16);
    std::vector<bool> checked(16);
    for (size_t i = 0; i < checked.size(); i += 2) checked[i] = true;
    delete_batch_elements(rows, checked);
  });
  measure("open element 10, set its length, Save", runs, [&] {
    set_batch_element_count(16);
    BatchElementEdit edit;
    edit.open(rows, 9);
    batch_length_entered(rows, 0, 1234);
    edit.save(rows);
  });
  return 0;
}
