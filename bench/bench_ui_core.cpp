// Figures of the UI core's stage:
//  1. one random sequence of 10^6 allocations and frees of 16 to 256 bytes,
//     replayed through the stage's pool and through malloc/free in the same
//     run; target: the pool no slower than malloc;
//  2. 10,000 sibling components with rising ids under one container that is
//     not layered (each insertion walks the siblings before it), then
//     removed and collected; target: under 250 ms.
//
//   bench_ui_core [--short]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_report.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/stage/stage.h"

using namespace kv::ui;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

template <typename T>
void keep(T* p) {
  asm volatile("" : : "r"(p) : "memory");
}

struct Op {
  uint32_t size;  // 0: free slot `slot`
  uint32_t slot;
};

std::vector<Op> random_sequence(int n) {
  std::mt19937 rng(2024);
  std::vector<Op> ops;
  ops.reserve(n);
  std::vector<uint32_t> live, free_slots;
  uint32_t next_slot = 0;
  for (int i = 0; i < n; ++i) {
    if (live.empty() || (live.size() < 50000 && rng() % 100 < 55)) {
      uint32_t slot;
      if (free_slots.empty()) {
        slot = next_slot++;
      } else {
        slot = free_slots.back();
        free_slots.pop_back();
      }
      ops.push_back({static_cast<uint32_t>(16 + rng() % 241), slot});
      live.push_back(slot);
    } else {
      const size_t k = rng() % live.size();
      ops.push_back({0, live[k]});
      free_slots.push_back(live[k]);
      live[k] = live.back();
      live.pop_back();
    }
  }
  return ops;
}

template <typename Alloc, typename Free>
double replay(const std::vector<Op>& ops, Alloc alloc, Free release) {
  std::vector<void*> slots(ops.size());
  const auto t0 = Clock::now();
  for (const Op& op : ops) {
    if (op.size) {
      void* p = alloc(op.size);
      *static_cast<char*>(p) = 1;
      slots[op.slot] = p;
    } else {
      release(slots[op.slot]);
      slots[op.slot] = nullptr;
    }
  }
  const double ms = ms_since(t0);
  keep(slots.data());
  for (void* p : slots)
    if (p) release(p);  // what is still live, untimed
  return ms;
}

// Best times of the pool and of malloc; false when a replay went wrong.
bool allocators(int ops_count, int rounds) {
  const std::vector<Op> ops = random_sequence(ops_count);
  double best_pool = 1e9, best_malloc = 1e9;
  bool sound = true;
  // One pool for every round, as the stage keeps one for its life: like the
  // C runtime's heap it serves later rounds from memory it already holds.
  MemoryPool pool;
  for (int round = 0; round < rounds; ++round) {
    best_pool = std::min(best_pool, replay(ops, [&](size_t n) { return pool_alloc(&pool, n); },
                                           [&](void* p) { pool_free(&pool, p); }));
    sound = sound && pool_blocks_in_use(&pool) == 0;
    best_malloc = std::min(best_malloc, replay(ops, [&](size_t n) { return std::malloc(n); },
                                               [&](void* p) { std::free(p); }));
  }
  pool_destroy(&pool);
  char figure[96];
  std::snprintf(figure, sizeof figure, "UI pool: %d random allocs/frees vs malloc", ops_count);
  kv::bench::report_ratio(figure, best_pool, best_malloc, "ms", 1.0);
  return sound;
}

bool siblings(int count, int rounds) {
  double best_create = 1e9, best_remove = 1e9;
  bool sound = true;
  for (int round = 0; round < rounds; ++round) {
    stage_init();
    const int32_t cls = register_component_class(u"item", nullptr);
    Instance* list = create_instance(cls, get_root(), 0, 0, kCreateVisible, 1);
    std::vector<Instance*> items;
    items.reserve(size_t(count));
    auto t0 = Clock::now();
    for (int32_t id = 1; id <= count; ++id) items.push_back(create_instance(cls, list, 0, 0, kCreateVisible, id));
    best_create = std::min(best_create, ms_since(t0));
    sound = sound && items.back() != nullptr;
    t0 = Clock::now();
    for (Instance*& i : items) remove_instance(&i);
    stage_collect_deleted(current_stage());
    best_remove = std::min(best_remove, ms_since(t0));
    stage_exit();
  }
  std::printf("%d siblings: create %.2f ms, remove and collect %.2f ms\n", count, best_create, best_remove);
  char figure[96];
  std::snprintf(figure, sizeof figure, "UI stage: %d siblings created and removed", count);
  kv::bench::report_limit(figure, best_create + best_remove, "ms", 250);
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = kv::bench::short_mode(argc, argv);
  kv::ui::Context context({});
  kv::ui::ContextScope current(context);
  const bool pool_ok = allocators(quick ? 100'000 : 1'000'000, quick ? 1 : 5);
  const bool stage_ok = siblings(quick ? 1000 : 10000, quick ? 1 : 3);
  if (!pool_ok || !stage_ok) {
    std::fprintf(stderr, "a replay lost track of its blocks\n");
    return 1;
  }
  return 0;
}
