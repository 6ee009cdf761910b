// A configuration page's grid on the headless host with the installed skins
// (FreeType fonts): 300 bound rows over an array of scan's setting cells,
// columns of 250 and 285 px, a combo editor per row, 20 rows visible (body
// 400 px).
//   key step    - one Down key record (Up on the way back), dispatched
//                 through the shell, the grid's relayout, and the 822 x 610
//                 frame rendered; 1000 steps down the list and back;
//   wheel step  - the same with wheel records (delta -120, +120 back);
//                 target p99 < 16 ms on 2 cores (taskset);
//   pool        - the stage pool's blocks and bytes in use after the first
//                 step and after 1000 scroll steps, and after the first and
//                 the 1000th GRID_REBUILD: the same blocks, the bytes within
//                 the split slack of a few chunks (the pool is silent when
//                 it runs out, so a leak would only show as missing objects).
//
//   bench_grid [steps]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "ui_bench_support.h"
#include "plenzo/shell/shell.h"
#include "scan/config_tables.h"
#include "bench_report.h"

using namespace kv::ui;
using kv::bench::Clock;
using kv::bench::ms_since;
using kv::bench::percentile;

namespace {

void set_units(char16_t* dst, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) dst[i] = static_cast<char16_t>(s[i]);
  dst[s.size()] = 0;
}

constexpr int kRows = 300;

struct PoolUse {
  size_t blocks, bytes;
};
PoolUse pool_use() { return {pool_blocks_in_use(stage_pool()), pool_bytes_in_use(stage_pool())}; }

// The same live blocks; their bytes may differ by what chunks carry past
// their requests (at most one minimum chunk each).
const char* verdict(PoolUse a, PoolUse b) {
  const size_t diff = a.bytes > b.bytes ? a.bytes - b.bytes : b.bytes - a.bytes;
  return a.blocks == b.blocks && diff <= 4 * 32 ? "no growth" : "GROWTH";
}

// One step per record: `down` records, then as many back, and so on.
std::vector<double> run_steps(int steps, int32_t type, int32_t down_a, int32_t up_a, PoolUse* pool_first,
                              PoolUse* pool_last) {
  std::vector<double> times;
  for (int i = 0; i < steps; ++i) {
    const bool going_down = (i / (kRows - 1)) % 2 == 0;
    const int32_t a = going_down ? down_a : up_a;
    const auto t0 = Clock::now();
    ::plenzo::dispatch_event({type, a, 0});
    if (type == kv::host::kEventKeyDown) ::plenzo::dispatch_event({kv::host::kEventKeyUp, a, 0});
    ::plenzo::render_frame();
    times.push_back(ms_since(t0));
    if (i == 0) *pool_first = pool_use();
  }
  *pool_last = pool_use();
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = kv::bench::short_mode(argc, argv) ? 10 : argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  kv::bench::UiStage stage;
  Instance* page = stage.page;
  const int32_t grid_class = find_control_class(u"Grid");

  static kv::scan::SettingCell cells[kRows];
  Instance* grid = create_instance(grid_class, page, 20, 60, kCreateVisible, 3);
  auto msg = [&](int32_t m, intptr_t p, intptr_t n) { return send_message(grid, grid, m, p, n); };
  msg(MSG_SET_SIZE, 535 + grid_scroll_allowance(), 424);
  msg(GRID_BIND_ROWS, 0, 0);
  msg(GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Setting"), 250);
  msg(GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(u"Value"), 285);
  const int32_t capacities[2] = {64, 256};
  for (int i = 0; i < kRows; ++i) {
    kv::scan::SettingCell& c = cells[i];
    set_units(c.caption, "Setting " + std::to_string(i) + std::string(size_t(i % 7), '.'));
    set_units(c.value_text, i % 3 == 0 ? "On" : i % 3 == 1 ? "Continuous (No Aimer)" : "1.5 s");
    set_units(c.display_text, "What setting " + std::to_string(i) + " does");
    c.keep_flag = i % 11 == 0 ? 1 : 0;
    char16_t* texts[2] = {c.caption, c.value_text};
    GridRow* row = grid_add_bound_row(grid, texts, capacities, &c.modified_flag);
    grid_set_row_tip(grid, row, c.display_text, 1024);
    auto* editor = reinterpret_cast<Instance*>(
        msg(GRID_NEW_COMBO_EDITOR, 100 + i, reinterpret_cast<intptr_t>(u"Off|On|Continuous (No Aimer)|1.5 s")));
    Instance* editors[2] = {nullptr, editor};
    msg(GRID_SET_ROW_EDITORS, reinterpret_cast<intptr_t>(row), reinterpret_cast<intptr_t>(editors));
    msg(GRID_ENABLE_ROW_CHECK, reinterpret_cast<intptr_t>(row), 0);
  }
  msg(GRID_SELECT_ROW, 0, 0);
  set_focus(grid);
  ::plenzo::render_frame();

  PoolUse key_first{}, key_last{}, wheel_first{}, wheel_last{};
  const auto keys = run_steps(steps, kv::host::kEventKeyDown, kv::host::kKeyDown, kv::host::kKeyUp, &key_first, &key_last);
  const auto wheel = run_steps(steps, kv::host::kEventWheel, -120 * 65536, 120 * 65536, &wheel_first, &wheel_last);
  std::printf("key step (Down/Up), dispatch + relayout + frame, %d steps: p50 %.3f ms  p99 %.3f ms  max %.3f ms "
              "(target p99 < 16 ms)\n",
              steps, percentile(keys, 0.5), percentile(keys, 0.99), *std::max_element(keys.begin(), keys.end()));
  std::printf("wheel step (-120/+120), dispatch + relayout + frame, %d steps: p50 %.3f ms  p99 %.3f ms  max %.3f ms "
              "(target p99 < 16 ms)\n",
              steps, percentile(wheel, 0.5), percentile(wheel, 0.99), *std::max_element(wheel.begin(), wheel.end()));
  std::printf("pool in use, keys: after the first step %zu blocks %zu bytes, after %d steps %zu blocks %zu bytes (%s)\n",
              key_first.blocks, key_first.bytes, steps, key_last.blocks, key_last.bytes, verdict(key_first, key_last));
  std::printf("pool in use, wheel: after the first step %zu blocks %zu bytes, after %d steps %zu blocks %zu bytes (%s)\n",
              wheel_first.blocks, wheel_first.bytes, steps, wheel_last.blocks, wheel_last.bytes,
              verdict(wheel_first, wheel_last));

  PoolUse rebuild_first{};
  std::vector<double> rebuilds;
  for (int i = 0; i < steps; ++i) {
    const auto t0 = Clock::now();
    msg(GRID_REBUILD, 0, 0);
    ::plenzo::render_frame();
    rebuilds.push_back(ms_since(t0));
    if (i == 0) rebuild_first = pool_use();
  }
  const PoolUse rebuild_last = pool_use();
  std::printf("GRID_REBUILD + frame: p50 %.3f ms  p99 %.3f ms; pool after the first %zu blocks %zu bytes, "
              "after %d %zu blocks %zu bytes (%s)\n",
              percentile(rebuilds, 0.5), percentile(rebuilds, 0.99), rebuild_first.blocks, rebuild_first.bytes, steps,
              rebuild_last.blocks, rebuild_last.bytes, verdict(rebuild_first, rebuild_last));

  remove_instance(&grid);
  ::plenzo::render_frame();
  stage.close();
  return 0;
}
