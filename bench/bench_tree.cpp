// The tree view on the headless host with the installed skins (FreeType
// fonts), 10,000 items under 100 parents in a 600 x 560 view:
//   insert       - every item, parents first (TREE_LAST);
//   expand all   - tree_expand_all (100 first expansions, every row measured);
//   collapse all - tree_collapse_all;
//   wheel step   - one wheel record on the expanded tree through the shell's
//                  dispatch, then one frame of the 822 x 610 window.
// Figures in ms. Targets: each of the first three under 200 ms; the wheel
// step's p99 under 16 ms on 2 cores.
//
//   bench_tree [wheel steps]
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
#include "plenzo/app/app.h"
#include "plenzo/host/headless_host.h"
#include "ui_bench_support.h"
#include "plenzo/shell/shell.h"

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

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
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
  for (int p = 0; p < 100; ++p) {
    const std::u16string text = label("Setting group", p, 0);
    ins.parent = nullptr;
    ins.text = text.c_str();
    ins.children = 1;
    parents.push_back(tree_insert_item(tv, &ins));
  }
  ins.mask = TREE_MASK_TEXT;
  for (int p = 0; p < 100; ++p)
    for (int c = 0; c < 99; ++c) {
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
    ::plenzo::dispatch_event({plenzo::kEventWheel, int32_t(uint32_t(delta) << 16), 0});
    ::plenzo::render_frame();
    wheel.push_back(ms_since(t0));
  }

  std::printf("items: %d (shown after expand all: %d; last child measured %d x %d px)\n", tv->item_count,
              tv->shown_rows, parents.back()->first_child->text_width, parents.back()->first_child->text_height);
  std::printf("insert 10,000 items: %.1f ms  (target < 200 ms)\n", insert_ms);
  std::printf("tree_expand_all: %.1f ms  (target < 200 ms)\n", expand_ms);
  std::printf("tree_collapse_all: %.1f ms  (target < 200 ms)\n", collapse_ms);
  std::printf("wheel step + 822 x 610 frame: p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target p99 < 16 ms)\n",
              percentile(wheel, 0.5), percentile(wheel, 0.99), *std::max_element(wheel.begin(), wheel.end()));

  stage_exit();
  render_exit();
  destroy_back_buffer();
  ::plenzo::set_entry_points(nullptr, nullptr);
  ::plenzo::set_host(nullptr);
  return 0;
}
