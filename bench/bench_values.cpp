// Setting values between the pages' rows and libscan.so: the load that
// finishes an upload (load_settings_from_device(-1), rule list and batch
// rules included) and the store before a save or download
// (store_settings_to_device), on the shipped map and on a map whose
// settings fill all 1024 rows, every one of them on a page.
//
// Each map runs in its own copy of libscan.so (a library initialises its map
// once). Figures: the rows on the model's pages, then the median and the
// slowest of the runs in milliseconds.
//
//   bench_values [--runs N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "bench_report.h"
#include "run_mapstore.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void insert_before(std::string& text, const std::string& line_start, const std::string& lines) {
  size_t at = text.find("\n" + line_start);
  if (at != std::string::npos) text.insert(at + 1, lines);
}

void insert_after(std::string& text, const std::string& line, const std::string& lines) {
  size_t at = text.find(line + "\n");
  if (at != std::string::npos) text.insert(at + line.size() + 1, lines);
}

// The shipped map with `fill` more settings, 64 to a page, every page in
// the tree of the bench's model.
std::string filled_map(int fill) {
  std::string text = read_text(KV_PARAM_MAP);
  std::string cells, tabs, tree;
  for (int page = 0; page * 64 < fill; ++page) {
    std::string tab = "TAB_FILL_" + std::to_string(page) + ",Fill " + std::to_string(page);
    for (int i = page * 64; i < std::min(fill, page * 64 + 64); ++i) {
      std::string key = "ID_FILL_" + std::to_string(i);
      cells += i % 2 == 0 ? key + ",Fill " + std::to_string(i) + ",COMBOX,Off|Low|Medium|High,eBuzzerVolume\n"
                          : key + ",Fill " + std::to_string(i) + ",NUMINPUT,0|255,RereadDelay,1\n";
      tab += "," + key;
    }
    tabs += tab + ",end\n";
    tree += "Fill " + std::to_string(page) + ",TAB_FILL_" + std::to_string(page) + ",0\n";
  }
  insert_before(text, "ID_RULE_EN0,", cells);
  insert_before(text, "TAB_DW_ST,", tabs);
  insert_after(text, "Date and Time,TAB_TIME,0", tree);  // the first tree: TREE-2D
  return text;
}

// Binds a fresh copy of libscan.so with the map in `dir` (into the binding in
// force, made over `dir`).
bool bind_with_map(const std::string& dir, const std::string& map) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/param.map", std::ios::binary) << map;
  if (!kv::test::run_mapstore(dir + "/param.map", dir + "/param.mmap")) return false;
  std::filesystem::copy_file(std::string(KV_BIN_DIR) + "/libscan.so", dir + "/libscan.so",
                             std::filesystem::copy_options::overwrite_existing);
  return plenzo::load_scan_library() == plenzo::LoadOutcome::kBound;
}

int page_rows() {
  const kv::scan::TreeRow* tree = plenzo::current_tab_list();
  int n = 0;
  for (int r = 0; tree != nullptr && r < kv::scan::kTreeRows && tree[r].text[0] != 0; ++r)
    if (const kv::scan::ConfTab* tab = plenzo::conf_tab(tree[r].tab))
      for (int32_t id : tab->cells) {
        if (id == 0) break;
        ++n;
      }
  return n;
}

int table_rows() {
  const kv::scan::SettingCell* rows = plenzo::scan_tables().settings;
  int n = 0;
  while (n < kv::scan::kSettingRows && rows[n].caption[0] != 0) ++n;
  return n;
}

template <typename F>
void measure(const char* what, int runs, F&& f) {
  kv::bench::print_runs(what, 34, runs, std::forward<F>(f));
}

bool run(const char* name, const std::string& dir, const std::string& map, int runs) {
  if (!bind_with_map(dir, map)) {
    std::fprintf(stderr, "%s: libscan.so does not bind with the map\n", name);
    return false;
  }
  std::u16string bin = kv::text::from_utf8(std::string(KV_BIN_DIR) + "/bin");
  if (plenzo::scan_binding().NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0) {
    std::fprintf(stderr, "%s: no configuration\n", name);
    return false;
  }
  plenzo::set_current_configuration(u"KESTRAVON A334", u"1.00.05");
  plenzo::load_settings_from_device(-1);
  plenzo::store_settings_to_device();
  std::printf("%s: %d rows in the table, %d on the model's pages\n", name, table_rows(), page_rows());
  measure("load_settings_from_device(-1)", runs, [] { plenzo::load_settings_from_device(-1); });
  measure("store_settings_to_device()", runs, [] { plenzo::store_settings_to_device(); });
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kv::bench::short_mode(argc, argv) ? 2 : 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  std::string root = (std::filesystem::temp_directory_path() / "kv_bench_values_XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;

  // Each map in a binding of its own.
  bool ok = false;
  int filled = 0;
  {
    plenzo::ScopedScanBinding binding({.folder = root + "/shipped"});
    ok = run("shipped map", root + "/shipped", read_text(KV_PARAM_MAP), runs);
    filled = plenzo::scan_tables().settings != nullptr ? table_rows() : 0;
  }
  {
    plenzo::ScopedScanBinding binding({.folder = root + "/full"});
    ok = ok && run("1024 rows", root + "/full", filled_map(kv::scan::kSettingRows - filled), runs);
  }

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return ok ? 0 : 1;
}
