// The configuration page's logic at the end of an upload, without its
// widgets: the reset after a load, the values loaded into the rows, the
// category tree, and what building the largest tab of the model decides
// for each of its rows (editor cell, handlers); then the same for every
// tab the model's tree names. The frame and the grid's scrolling come with
// the page's widgets.
//
// Figures: median and slowest of the runs in milliseconds.
//
//   bench_config_page [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"

namespace {

template <typename F>
void measure(const char* what, int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  %-44s median %7.3f ms   slowest %7.3f ms\n", what, ms[ms.size() / 2], ms.back());
}

// What build_setting_tab decides for every row of a tab; answers the rows.
size_t decide_tab(kv::plenzo::SettingRows& rows, int tab) {
  const std::vector<int32_t> ids = kv::plenzo::setting_page_rows(tab);
  for (int32_t id : ids) {
    volatile auto kind = kv::plenzo::editor_cell(rows, id, true).kind;
    volatile size_t handlers = kv::plenzo::setting_handlers(rows, id, tab, true).handlers.size();
    (void)kind;
    (void)handlers;
  }
  return ids.size();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  kv::plenzo::set_binding_folder(KV_BIN_DIR);
  if (kv::plenzo::load_scan_library() != kv::plenzo::LoadOutcome::kBound) {
    std::fprintf(stderr, "libscan.so does not bind\n");
    return 1;
  }
  const std::u16string bin = kv::text::from_utf8(std::string(KV_BIN_DIR) + "/bin");
  if (kv::plenzo::scan_binding().NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0) {
    std::fprintf(stderr, "no configuration\n");
    return 1;
  }
  kv::plenzo::set_current_configuration(u"KESTRAVON A334", u"1.00.05");
  kv::plenzo::BoundSettingRows rows;

  // The model's largest tab.
  int largest = -1;
  size_t largest_rows = 0;
  for (const kv::plenzo::CategoryItem& item : kv::plenzo::current_category_tree()) {
    const size_t n = kv::plenzo::setting_page_rows(item.tab).size();
    if (item.tab >= 0 && n > largest_rows) largest = item.tab, largest_rows = n;
  }
  std::printf("shipped map, KESTRAVON A334 1.00.05: largest tab %d with %zu rows\n", largest, largest_rows);
  measure("refresh_after_load()", runs, [] { kv::plenzo::refresh_after_load(); });
  measure("the finish (refresh, load(-1), tree)", runs, [] {
    kv::plenzo::refresh_after_load();
    kv::plenzo::load_settings_from_device(-1);
    volatile size_t n = kv::plenzo::current_category_tree().size();
    (void)n;
  });
  measure("largest tab's rows decided", runs, [&] { decide_tab(rows, largest); });
  measure("every tab of the tree decided", runs, [&] {
    for (const kv::plenzo::CategoryItem& item : kv::plenzo::current_category_tree())
      if (item.tab >= 0) decide_tab(rows, item.tab);
  });
  measure("has_changed_interface_settings()", runs, [] {
    volatile int n = kv::plenzo::has_changed_interface_settings();
    (void)n;
  });
  return 0;
}
