// The file browser's listing: a folder of 1,000 .conf files and one of 200
// .pkg files, listed with their descriptions (list_folder_files, the walk,
// the kind, the shown name, the library's description), against the same
// get_ConfFileInfo / get_BinFileInfo calls alone over the same files.
// libscan.so is bound as plenzo binds it. Then the same folders listed and
// shown in plenzo's browser dialog (tree, grid rows) and one frame rendered
// on the headless host, against the calls alone again.
//
// Figures: median and slowest of the runs in milliseconds, and the ratio of
// the medians.
//
//   bench_file_browser [--runs N]
#include "ui_bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/text.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "plenzo/app/app_views.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/documents/documents.h"
#include "plenzo/documents/file_browser.h"
#include "bench_report.h"

namespace {

struct Figures {
  double median = 0, slowest = 0;
};

template <typename Fn>
Figures measure(int runs, Fn fn) {
  const std::vector<double> t = kv::bench::sorted_run_ms(runs, fn);
  return {t[t.size() / 2], t.back()};
}

// The calls alone: the library's description of every file, by name list.
size_t describe_all(const std::string& folder, const std::vector<std::string>& names, bool conf) {
  const plenzo::ScanBindingTable& b = plenzo::scan_binding();
  size_t ok = 0;
  char16_t out[512];
  for (const std::string& n : names) {
    const std::u16string path = kv::text::from_utf8(folder + n);
    ok += (conf ? b.get_ConfFileInfo(path.c_str(), out) : b.get_BinFileInfo(path.c_str(), out)) == 0;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kv::bench::short_mode(argc, argv) ? 1 : 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  plenzo::ScopedScanBinding binding({.folder = KV_BIN_DIR});  // libscan.so beside the programs
  if (plenzo::load_scan_library() != plenzo::LoadOutcome::kBound) {
    std::fprintf(stderr, "libscan.so cannot be bound from %s\n", KV_BIN_DIR);
    return 1;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "kv_bench_browser_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string root = tmpl;
  const std::string confs = root + "/confs/", pkgs = root + "/pkgs/";
  std::filesystem::create_directories(confs);
  std::filesystem::create_directories(pkgs);

  // 1,000 configurations saved by scan (copies of one), 200 packages.
  const plenzo::ScanBindingTable& b = plenzo::scan_binding();
  const std::u16string bin = kv::text::from_utf8(std::string(KV_BIN_DIR) + "/bin");
  if (b.NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0 ||
      b.SaveConfigFileAs(kv::text::from_utf8(confs + "c0000.conf").c_str()) != 0) {
    std::fprintf(stderr, "cannot make a configuration file\n");
    return 1;
  }
  std::vector<std::string> conf_names{"c0000.conf"}, pkg_names;
  for (int i = 1; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c%04d.conf", i);
    std::filesystem::copy_file(confs + "c0000.conf", confs + name);
    conf_names.push_back(name);
  }
  kv::test::PackageRecipe recipe;
  recipe.total_size = 256 * 1024;
  const std::vector<uint8_t> package = kv::test::build_package(recipe);
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.pkg", i);
    kv::test::write_file(pkgs + name, package);
    pkg_names.push_back(name);
  }

  const std::u16string conf_folder = kv::text::from_utf8(confs), pkg_folder = kv::text::from_utf8(pkgs);
  size_t listed_conf = 0, listed_pkg = 0, described_conf = 0, described_pkg = 0;
  const Figures list_conf = measure(runs, [&] {
    listed_conf = plenzo::list_folder_files(conf_folder, plenzo::kMaskConfiguration).size();
  });
  const Figures calls_conf = measure(runs, [&] { described_conf = describe_all(confs, conf_names, true); });
  const Figures list_pkg = measure(runs, [&] {
    listed_pkg = plenzo::list_folder_files(pkg_folder, plenzo::kMaskPackage).size();
  });
  const Figures calls_pkg = measure(runs, [&] { described_pkg = describe_all(pkgs, pkg_names, false); });

  std::printf("bench_file_browser (%d runs, ms: median / slowest)\n", runs);
  std::printf("  1000 .conf: listed %zu, described %zu\n", listed_conf, described_conf);
  std::printf("    list_folder_files      %8.2f / %8.2f\n", list_conf.median, list_conf.slowest);
  std::printf("    get_ConfFileInfo alone %8.2f / %8.2f   ratio %.2f\n", calls_conf.median, calls_conf.slowest,
              list_conf.median / std::max(calls_conf.median, 1e-6));
  std::printf("  200 .pkg: listed %zu, described %zu\n", listed_pkg, described_pkg);
  std::printf("    list_folder_files      %8.2f / %8.2f\n", list_pkg.median, list_pkg.slowest);
  std::printf("    get_BinFileInfo alone  %8.2f / %8.2f   ratio %.2f\n", calls_pkg.median, calls_pkg.slowest,
              list_pkg.median / std::max(calls_pkg.median, 1e-6));

  // Listed and shown: the browser opened on the folder (its listing with
  // descriptions), the dialog filled and one frame rendered.
  setenv("KESTRAVON_DRIVES", ("C=" + root).c_str(), 1);
  kv::bench::UiStage stage;
  kv::ui::set_dialog_layer(kv::ui::create_instance(kv::ui::find_control_class(u"normalSprite"), kv::ui::get_root(), 0,
                                                   0, kv::ui::kCreateVisible | kv::ui::kCreateLayered, 3));
  const plenzo::ConfigurationPageHooks no_page;  // the browser needs no configuration page
  const std::unique_ptr<plenzo::DocumentView> window_view = ::plenzo::make_window_document_view(no_page);
  plenzo::DocumentView* view = window_view.get();
  size_t shown_conf = 0, shown_pkg = 0;
  auto shown = [&](const std::u16string& folder, int mask, size_t& rows) {
    plenzo::FileBrowser browser(mask);
    browser.set_open_mode(true);
    browser.open_folder(folder);
    view->show_file_browser(browser, [](bool) { return 0; });
    ::plenzo::render_frame();
    rows = browser.rows().size();
    view->destroy_file_browser();
  };
  const Figures render_conf = measure(runs, [&] { shown(conf_folder, plenzo::kMaskConfiguration, shown_conf); });
  const Figures render_pkg = measure(runs, [&] { shown(pkg_folder, plenzo::kMaskPackage, shown_pkg); });
  std::printf("  shown in the dialog and rendered (.conf %zu rows, .pkg %zu rows)\n", shown_conf, shown_pkg);
  std::printf("    1000 .conf             %8.2f / %8.2f   ratio %.2f\n", render_conf.median, render_conf.slowest,
              render_conf.median / std::max(calls_conf.median, 1e-6));
  std::printf("    200 .pkg               %8.2f / %8.2f   ratio %.2f\n", render_pkg.median, render_pkg.slowest,
              render_pkg.median / std::max(calls_pkg.median, 1e-6));
  std::filesystem::remove_all(root);
  // Nothing listed or shown is nothing measured.
  return listed_conf > 0 && listed_pkg > 0 && shown_conf > 0 && shown_pkg > 0 ? 0 : 1;
}
