// A combo box on the headless host with the installed skins (FreeType fonts):
//   adding      - 500 items added one by one to a fresh box: the time of the
//                 first 50 adds against the last 50 (each item is a row
//                 instance created when it is added, so the cost of an add
//                 must not grow with the count); target ratio <= 2;
//   wheel step  - one wheel record on the open list of 500 items, dispatched
//                 through the shell and the 822 x 610 frame rendered;
//                 target p99 < 16 ms on 2 cores.
//
//   bench_combo [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "ui_bench_support.h"
#include "plenzo/shell/shell.h"
#include "bench_report.h"

using namespace kv::ui;
using kv::bench::Clock;
using kv::bench::ms_since;
using kv::bench::percentile;

namespace {

constexpr int kItems = 500, kSpan = 50;

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int runs = short_run ? 3 : argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
  kv::bench::UiStage stage;
  Instance* page = stage.page;
  const int32_t combox = find_control_class(u"combox");
  ::plenzo::render_frame();

  std::vector<std::u16string> texts;
  for (int i = 0; i < kItems; ++i) {
    const std::string t = "Item " + std::to_string(i) + " of the list";
    texts.emplace_back(t.begin(), t.end());
  }

  std::vector<double> first, last, ratios;
  Instance* box = nullptr;
  for (int r = 0; r < runs; ++r) {
    if (box) {
      remove_instance(&box);
      ::plenzo::render_frame();
    }
    box = create_instance(combox, page, 40, 40, kCreateVisible, 3);
    send_message(box, box, COMBO_SET_WIDTH, 200, 0);
    double head = 0, tail = 0;
    for (int i = 0; i < kItems; ++i) {
      const auto t0 = Clock::now();
      send_message(box, box, COMBO_ADD_ITEM, reinterpret_cast<intptr_t>(texts[i].c_str()),
                   static_cast<intptr_t>(texts[i].size()));
      const double t = ms_since(t0);
      if (i < kSpan) head += t;
      if (i >= kItems - kSpan) tail += t;
    }
    first.push_back(head);
    last.push_back(tail);
    ratios.push_back(tail / head);
  }
  std::printf("adding %d items: first %d adds %.3f ms, last %d adds %.3f ms (medians of %d runs), "
              "ratio median %.2f max %.2f (target <= 2)\n",
              kItems, kSpan, percentile(first, 0.5), kSpan, percentile(last, 0.5), runs, percentile(ratios, 0.5),
              *std::max_element(ratios.begin(), ratios.end()));

  send_message(box, box, COMBO_OPEN, 0, 0);
  ::plenzo::render_frame();
  std::vector<double> steps;
  const int wheel_steps = runs * 50;
  for (int i = 0; i < wheel_steps; ++i) {
    // Down for 200 steps, then back up, so that every step scrolls.
    const int32_t delta = (i / 200) % 2 == 0 ? -120 : 120;
    const auto t0 = Clock::now();
    ::plenzo::dispatch_event({kv::host::kEventWheel, delta * 65536, 0});
    ::plenzo::render_frame();
    steps.push_back(ms_since(t0));
  }
  std::printf("wheel step on the open list, dispatch and frame: p50 %.3f ms  p99 %.3f ms  max %.3f ms  "
              "(target p99 < 16 ms)\n",
              percentile(steps, 0.5), percentile(steps, 0.99), *std::max_element(steps.begin(), steps.end()));

  remove_instance(&box);
  ::plenzo::render_frame();
  stage.close();
  return 0;
}
