// The tree view on the headless host with the installed skins (FreeType
// fonts), 10,000 items under 100 parents in a 600 x 560 view:
//   insert       - every item, parents first (TREE_LAST);
//   expand all   - tree_expand_all (100 first expansions, every row measured);
//   collapse all - tree_collapse_all;
//   wheel step   - one wheel record on the expanded tree through the shell's
//                  dispatch, then one frame of the 822 x 610 window;
// and in five new views 40,000 top-level items appended (TREE_LAST), each
// followed by one frame: how much the time per appended item grows from the
// first 2,000 items to the last 2,000 (appending is linear: it should not).
// Both sides are timed the same way, in the thread's CPU time, each the
// fastest of the five views: a run the system preempted, or slowed by
// sharing its core, weighs on neither side, and the two sides, alike in
// length, meet the same bursts of load. The first view reaches pool memory
// nothing has touched yet: its page faults are printed, and its appends with
// their frame, by the wall clock, are the limit's figure. Figures in ms and
// us.
// Targets: each of the first three under 200 ms; the wheel step's p99 under
// 16 ms on 2 cores; 40,000 appends with their frame under 100 ms, and the
// time per item at 40,000 at most 1.2 times that at 2,000.
//
//   bench_tree [--short] [wheel steps]
#include <sys/resource.h>
#include <time.h>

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
// frame: the ms of the first and the last `chunk` appends in this thread's
// CPU time, and the whole (with the frame) by the wall clock; -1 when the
// view did not hold them.
struct Append {
  double first_ms = -1, last_ms = -1, total_ms = -1;
  long faults = 0;  // page faults during the appends
};

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}
Append append_flat(Instance* page, int count, int chunk) {
  Instance* control = create_tree_view(page, 20, 30, 600, 560, 0, 4);
  TreeView* tv = tree_view_of(control);
  ::plenzo::render_frame();
  TreeInsert ins{};
  ins.insert_after = tree_handle(TREE_LAST);
  ins.mask = TREE_MASK_TEXT;
  Append a;
  const long faults = page_faults();
  const auto t0 = Clock::now();
  double chunk_start = thread_cpu_ms(), first = 0, last = 0;
  for (int i = 1; i <= count; ++i) {
    const std::u16string text = label("Item", (i - 1) / 100, (i - 1) % 100);
    ins.text = text.c_str();
    tree_insert_item(tv, &ins);
    if (i % chunk == 0) {
      const double now = thread_cpu_ms();
      last = now - chunk_start;
      if (i == chunk) first = last;
      chunk_start = now;
    }
  }
  const long appends_faults = page_faults() - faults;
  ::plenzo::render_frame();
  const double total = ms_since(t0);
  if (tv->item_count == count && tv->shown_rows == count) a = {first, last, total, appends_faults};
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
  std::vector<Append> views;
  double first_ms = 1e30, last_ms = 1e30;
  bool held = true;
  for (int round = 0; round < 5; ++round) {
    const Append a = append_flat(page, many, few);
    views.push_back(a);
    held = held && a.total_ms >= 0;
    first_ms = std::min(first_ms, a.first_ms);
    last_ms = std::min(last_ms, a.last_ms);
  }
  const Append& first_view = views.front();
  const double small_us = first_ms * 1000 / few, large_us = last_ms * 1000 / few;
  std::printf("append %d items, CPU us an item, fastest of five views: the first %d %.3f, the last %d %.3f; "
              "first view: %ld page faults, with the frame %.3f ms by the wall clock\n",
              many, few, small_us, few, large_us, first_view.faults, first_view.total_ms);

  char figure[96];
  std::snprintf(figure, sizeof figure, "tree: insert %d items under %d parents", items, groups);
  kv::bench::report_limit(figure, insert_ms, "ms", 200);
  kv::bench::report_limit("tree: expand all", expand_ms, "ms", 200);
  kv::bench::report_limit("tree: collapse all", collapse_ms, "ms", 200);
  kv::bench::report_limit("tree: wheel step + frame, p99", percentile(wheel, 0.99), "ms", 16);
  std::snprintf(figure, sizeof figure, "tree: append %d top-level items, then a frame", many);
  kv::bench::report_limit(figure, first_view.total_ms, "ms", 100);
  std::snprintf(figure, sizeof figure, "tree: append, us an item at %d vs at %d", many, few);
  kv::bench::report_ratio(figure, large_us, small_us, "us", 1.2);

  stage.close();
  if (!counted || !held) {
    std::fprintf(stderr, "the tree did not hold the items it was given\n");
    return 1;
  }
  return 0;
}
