// Figures of the UI core's input dispatch and timer wheel (printed, not
// asserted):
//  1. a stage of 10,000 containers (100 groups of 100, each with a drawn
//     rectangle and handlers 8 to 12): a press, a move and a release through
//     the dispatch functions, at a point in the group the walk reaches last;
//     target: under 2 ms each;
//  2. run_timers with 100 pending timers (none due); target: under 50 us.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/input/dispatch.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer.h"
#include "libplenzo/host/headless_host.h"
#include "bench_report.h"

using namespace kv::ui;
using Clock = std::chrono::steady_clock;

namespace {

double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

int g_events = 0;
int32_t count_event(int32_t, Instance*, intptr_t, intptr_t) {
  ++g_events;
  return 0;
}

Instance* make(int32_t cls, Instance* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  Instance* i = create_instance(cls, parent, x, y, kCreateVisible, id);
  draw_rect(i, 0, 0, w, h, {200, 200, 200, 255});
  for (int32_t e = kEventTargetPress; e <= kEventHover; ++e) set_event_handler(i, e, count_event);
  return i;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void dispatch() {
  stage_init();
  const int32_t cls = register_component_class(u"box", nullptr);
  for (int32_t g = 0; g < 100; ++g) {
    Instance* group = make(cls, get_root(), g + 1, 80 * (g % 10), 60 * (g / 10), 80, 60);
    for (int32_t k = 0; k < 100; ++k) make(cls, group, k + 1, 8 * (k % 10), 6 * (k / 10), 8, 6);
  }
  Stage* s = current_stage();
  std::vector<double> down, move, up;
  for (int round = 0; round < 200; ++round) {
    const int32_t x = 4 + (round % 2), y = 3;  // group 1, item 1: the walk reaches it last
    auto t0 = Clock::now();
    dispatch_mouse_down(s, x, y);
    down.push_back(us_since(t0));
    t0 = Clock::now();
    dispatch_mouse_move(s, x + 8, y, 0);
    move.push_back(us_since(t0));
    t0 = Clock::now();
    dispatch_mouse_up(s, x, y);
    up.push_back(us_since(t0));
  }
  std::printf("dispatch over 10,000 containers (median of 200, %d events delivered):\n", g_events);
  std::printf("  press   %8.1f us\n  move    %8.1f us\n  release %8.1f us   (target < 2000 us each)\n",
              median(down), median(move), median(up));
  stage_exit();
}

void timers() {
  kv::host::HeadlessHost host;  // a still virtual clock: nothing becomes due
  Context context({.host = &host});
  ContextScope current(context);
  stage_init();
  for (int i = 0; i < 100; ++i) add_timer(nullptr, 50 + i * 997, [](void*) {});
  std::vector<double> runs;
  int32_t next = 0;
  for (int round = 0; round < 20; ++round) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 1000; ++k) next = run_timers();
    runs.push_back(us_since(t0) / 1000);
  }
  std::printf("run_timers with 100 pending timers: %.2f us a run (median of 20 x 1000; answers %d; target < 50 us)\n",
              median(runs), next);
  stage_exit();
}

}  // namespace

int main(int argc, char** argv) {
  // The figures take seconds already; --short (the tests' run) changes nothing.
  (void)kv::bench::short_mode(argc, argv);
  Context context({});
  ContextScope current(context);
  dispatch();
  timers();
  return 0;
}
