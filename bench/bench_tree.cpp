// The tree view on the headless host with the installed skins (FreeType
// fonts), 10,000 items under 100 parents in a 600 x 560 view:
//   insert       - every item, parents first (TREE_LAST);
//   expand all   - tree_expand_all (100 first expansions, every row measured);
//   collapse all - tree_collapse_all;
//   wheel step   - one wheel record on the expanded tree through the shell's
//                  dispatch, then one frame of the 822 x 610 window;
// and in new views 2,000 top-level items appended (TREE_LAST) five times
// (the median counts), then 40,000 once, each followed by one frame: the
// time per appended item of both (the larger reaches pool memory nothing
// has touched yet; the page faults of both are printed), and how much it
// grows from the smaller to the larger (appending is linear: it should
// not). Figures in ms and us. Targets: each
// of the first three under 200 ms; the wheel step's p99 under 16 ms on 2
// cores; 40,000 appends with their frame under 100 ms, and the time per
// item at 40,000 at most 1.2 times that at 2,000.
//
//   bench_tree [--short] [wheel steps]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "bench_report.h"
#include "plenzo/shell/shell.h"
#include "ui_bench_support.h"

using namespace kv::ui;
using kv::bench::Clock;
using kv::bench::ms_since;
using kv::bench::percentile;

namespace {

std::u16string label(const char* prefix, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %d.%d", prefix, a, b);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// `count` top-level items appended one by one into a new view, then one
// frame: the appends' ms and the whole (with the frame) ms; -1 when the
// view did not hold them.
struct Append {
  double appends_ms = -1, total_ms = -1;
  long faults = 0;  // page faults during the appends
};

long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}
Append append_flat(Instance* page, int count) {
  Instance* control = create_tree_view(page, 20, 30, 600, 560, 0, 4);
  TreeView* tv = tree_view_of(control);
  ::plenzo::render_frame();
  TreeInsert ins{};
  ins.insert_after = tree_handle(TREE_LAST);
  ins.mask = TREE_MASK_TEXT;
  Append a;
  const long faults = page_faults();
  const auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    const std::u16string text = label("Item", i / 100, i % 100);
    ins.text = text.c_str();
    tree_insert_item(tv, &ins);
  }
  const double appends = ms_since(t0);
  const long appends_faults = page_faults() - faults;
  ::plenzo::render_frame();
  const double total = ms_since(t0);
  if (tv->item_count == count && tv->shown_rows == count) a = {appends, total, appends_faults};
  remove_instance(&control);
  ::plenzo::render_frame();
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  int steps = quick ? 10 : 400;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') steps = std::max(10, std::atoi(argv[i]));
  const int groups = quick ? 10 : 100, per_group = quick ? 19 : 99;
  const int few = quick ? 200 : 2000, many = quick ? 2000 : 40000;

  kv::bench::UiStage stage;
  Instance* page = stage.page;
  Instance* control = create_tree_view(page, 20, 30, 600, 560, 0, 3);
  TreeView* tv = tree_view_of(control);
  ::plenzo::render_frame();

  auto t0 = Clock::now();
  std::vector<TreeNode*> parents;
  TreeInsert ins{};
  ins.insert_after = tree_handle(TREE_LAST);
  ins.mask = TREE_MASK_TEXT | TREE_MASK_CHILDREN;
  for (int p = 0; p < groups; ++p) {
    const std::u16string text = label("Setting group", p, 0);
    ins.parent = nullptr;
    ins.text = text.c_str();
    ins.children = 1;
    parents.push_back(tree_insert_item(tv, &ins));
  }
  ins.mask = TREE_MASK_TEXT;
  for (int p = 0; p < groups; ++p)
    for (int c = 0; c < per_group; ++c) {
      const std::u16string text = label("Parameter", p, c);
      ins.parent = parents[size_t(p)];
      ins.text = text.c_str();
      tree_insert_item(tv, &ins);
    }
  ::plenzo::render_frame();
  const double insert_ms = ms_since(t0);

  t0 = Clock::now();
  tree_expand_all(control);
  ::plenzo::render_frame();
  const double expand_ms = ms_since(t0);

  t0 = Clock::now();
  tree_collapse_all(control);
  ::plenzo::render_frame();
  const double collapse_ms = ms_since(t0);

  tree_expand_all(control);
  set_focus(control);
  ::plenzo::render_frame();
  std::vector<double> wheel;
  for (int i = 0; i < steps; ++i) {
    const int32_t delta = (i / 50) % 2 == 0 ? -120 : 120;  // down 50 rows, up 50 rows
    t0 = Clock::now();
    ::plenzo::dispatch_event({kv::host::kEventWheel, int32_t(uint32_t(delta) << 16), 0});
    ::plenzo::render_frame();
    wheel.push_back(ms_since(t0));
  }

  const int items = groups * (per_group + 1);
  const bool counted = tv->item_count == items && tv->shown_rows == items;
  std::printf("items: %d (shown after expand all: %d; last child measured %d x %d px)\n", tv->item_count,
              tv->shown_rows, parents.back()->first_child->text_width, parents.back()->first_child->text_height);
  std::printf("wheel step + 822 x 610 frame: p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(wheel, 0.5),
              percentile(wheel, 0.99), *std::max_element(wheel.begin(), wheel.end()));
  remove_instance(&control);
  ::plenzo::render_frame();
  // The smaller appends are timed five times (the median counts); the
  // larger once, as it reaches memory first used.
  std::vector<Append> smalls;
  for (int round = 0; round < 5; ++round) smalls.push_back(append_flat(page, few));
  std::sort(smalls.begin(), smalls.end(), [](const Append& a, const Append& b) { return a.appends_ms < b.appends_ms; });
  const Append small = smalls.front().appends_ms < 0 ? smalls.front() : smalls[smalls.size() / 2];
  const Append large = append_flat(page, many);
  const double small_us = small.appends_ms * 1000 / few, large_us = large.appends_ms * 1000 / many;
  std::printf("append %d items: %.3f ms (%.3f us an item, %ld page faults), with the frame %.3f ms\n", few,
              small.appends_ms, small_us, small.faults, small.total_ms);
  std::printf("append %d items: %.3f ms (%.3f us an item, %ld page faults), with the frame %.3f ms\n", many,
              large.appends_ms, large_us, large.faults, large.total_ms);

  char figure[96];
  std::snprintf(figure, sizeof figure, "tree: insert %d items under %d parents", items, groups);
  kv::bench::report_limit(figure, insert_ms, "ms", 200);
  kv::bench::report_limit("tree: expand all", expand_ms, "ms", 200);
  kv::bench::report_limit("tree: collapse all", collapse_ms, "ms", 200);
  kv::bench::report_limit("tree: wheel step + frame, p99", percentile(wheel, 0.99), "ms", 16);
  std::snprintf(figure, sizeof figure, "tree: append %d top-level items, then a frame", many);
  kv::bench::report_limit(figure, large.total_ms, "ms", 100);
  std::snprintf(figure, sizeof figure, "tree: append, us an item at %d vs at %d", many, few);
  kv::bench::report_ratio(figure, large_us, small_us, "us", 1.2);

  stage.close();
  if (!counted || small.appends_ms < 0 || large.appends_ms < 0) {
    std::fprintf(stderr, "the tree did not hold the items it was given\n");
    return 1;
  }
  return 0;
}
