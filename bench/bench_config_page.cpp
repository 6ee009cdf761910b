// The configuration page's logic at the end of an upload, without its
// widgets: the reset after a load, the values loaded into the rows, the
// category tree, and what building the largest tab of the model decides
// for each of its rows (editor cell, handlers); then the same for every
// tab the model's tree names. Then the page in plenzo's window on the
// headless host: the upload's finish with the page refreshed and the
// largest tab opened, the 822 x 610 frame, a row of scrolling, and the same
// for a 64-row combo page (a tab's cell list replaced in memory by 64
// combo settings).
//
// Figures: median and slowest of the runs in milliseconds.
//
//   bench_config_page [--runs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "platform/text.h"
#include "plenzo/app/app.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/main_window.h"
#include "plenzo/shell/shell.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "bench_report.h"

namespace {

template <typename F>
void measure(const char* what, int runs, F&& f) {
  kv::bench::print_runs(what, 44, runs, std::forward<F>(f));
}

// What build_setting_tab decides for every row of a tab; answers the rows.
size_t decide_tab(plenzo::SettingRows& rows, int tab) {
  const std::vector<int32_t> ids = plenzo::setting_page_rows(tab);
  for (int32_t id : ids) {
    volatile auto kind = plenzo::editor_cell(rows, id, true).kind;
    volatile size_t handlers = plenzo::setting_handlers(rows, id, tab, true).handlers.size();
    (void)kind;
    (void)handlers;
  }
  return ids.size();
}

// The whole window drawn again: the window-sized background marked, so
// everything over it is drawn.
void full_frame() {
  if (kv::ui::Instance* background = kv::ui::find_child(kv::ui::get_root(), 0)) kv::ui::mark_dirty(background);
  ::plenzo::render_frame();
}

// Opens a tab's page afresh (tabs removed first) and draws it.
void open_tab(int tab) {
  plenzo::reset_config_tabs(plenzo::configuration_page());
  plenzo::CategoryItem item{u"", tab, -1, false};
  plenzo::open_category_item(*plenzo::configuration_tab_pages(), item);
  ::plenzo::render_frame();
}

void window_figures(int runs, int largest) {
  using namespace kv::ui;
  kv::host::HeadlessHost host(kv::host::HeadlessHost::Clock::System);
  kv::ui::Context context({.host = &host});
  kv::ui::ContextScope current(context);
  plenzo::Shell shell(kv::ui::library_entry_points(), plenzo::application_entry_points());
  plenzo::build_key_table();
  plenzo::create_main_window(host);
  shell.ui().create_back_buffer(&host);
  if (shell.ui().render_init() < 0) return;
  shell.ui().stage_init();
  plenzo::build_main_window();
  host.show();
  plenzo::show_configuration_page(u"KESTRAVON A334 1.00.05");
  open_tab(largest);
  full_frame();
  std::printf("plenzo's window, the page with its largest tab open:\n");
  measure("upload's finish: refresh, load, page, tab", runs, [&] {
    plenzo::refresh_after_load();
    plenzo::load_settings_from_device(-1);
    plenzo::refresh_configuration_page(plenzo::configuration_page(), nullptr);
    open_tab(largest);
  });
  measure("822 x 610 frame", runs, [] { full_frame(); });
  Instance* panel = plenzo::find_tab_panel();
  auto scroll = [&](const char* what) {
    Instance* grid = plenzo::page_grid(panel, 0);
    if (!grid) return;
    set_focus(grid);
    int step = 0;
    measure(what, runs, [&] {
      const int32_t delta = (step++ % 2 == 0) ? -120 : 120;
      ::plenzo::dispatch_event({kv::host::kEventWheel, delta * 65536, (300 << 16) | 400});
      ::plenzo::render_frame();
    });
  };
  scroll("a row scrolled (wheel) + frame");

  // 64 combo settings on the largest tab's page.
  auto* tab = const_cast<kv::scan::ConfTab*>(plenzo::conf_tab(largest));
  const kv::scan::ConfTab saved = *tab;
  plenzo::BoundSettingRows rows;
  int n = 0;
  for (int32_t id = 1001; n < 64 && id < 1024 + 1000; ++id) {
    const kv::scan::SettingCell* c = rows.row(id);
    if (c && c->id > 0 && c->control_type == kv::scan::kControlCombox && c->options[0] != 0) tab->cells[n++] = id;
  }
  std::printf("64-row combo page (%d rows):\n", n);
  measure("page built + frame", runs, [&] { open_tab(largest); });
  measure("822 x 610 frame", runs, [] { full_frame(); });
  scroll("a row scrolled (wheel) + frame");
  plenzo::reset_config_tabs(plenzo::configuration_page());
  *tab = saved;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kv::bench::short_mode(argc, argv) ? 2 : 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  plenzo::ScopedScanBinding binding({.folder = KV_BIN_DIR});  // libscan.so beside the programs
  if (plenzo::load_scan_library() != plenzo::LoadOutcome::kBound) {
    std::fprintf(stderr, "libscan.so does not bind\n");
    return 1;
  }
  const std::u16string bin = kv::text::from_utf8(std::string(KV_BIN_DIR) + "/bin");
  if (plenzo::scan_binding().NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0) {
    std::fprintf(stderr, "no configuration\n");
    return 1;
  }
  plenzo::set_current_configuration(u"KESTRAVON A334", u"1.00.05");
  plenzo::BoundSettingRows rows;

  // The model's largest tab.
  int largest = -1;
  size_t largest_rows = 0;
  for (const plenzo::CategoryItem& item : plenzo::current_category_tree()) {
    const size_t n = plenzo::setting_page_rows(item.tab).size();
    if (item.tab >= 0 && n > largest_rows) largest = item.tab, largest_rows = n;
  }
  std::printf("shipped map, KESTRAVON A334 1.00.05: largest tab %d with %zu rows\n", largest, largest_rows);
  measure("refresh_after_load()", runs, [] { plenzo::refresh_after_load(); });
  measure("the finish (refresh, load(-1), tree)", runs, [] {
    plenzo::refresh_after_load();
    plenzo::load_settings_from_device(-1);
    volatile size_t n = plenzo::current_category_tree().size();
    (void)n;
  });
  measure("largest tab's rows decided", runs, [&] { decide_tab(rows, largest); });
  measure("every tab of the tree decided", runs, [&] {
    for (const plenzo::CategoryItem& item : plenzo::current_category_tree())
      if (item.tab >= 0) decide_tab(rows, item.tab);
  });
  measure("has_changed_interface_settings()", runs, [] {
    volatile int n = plenzo::has_changed_interface_settings();
    (void)n;
  });
  window_figures(runs, largest);
  std::fflush(stdout);
  _exit(0);  // the libraries' threads may run; as the program's Exit does
}
