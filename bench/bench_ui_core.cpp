// Figures of the UI core's stage (printed, not asserted):
//  1. one random sequence of 10^6 allocations and frees of 16 to 256 bytes,
//     replayed through the stage's pool and through malloc/free; target:
//     the pool within 2x of malloc;
//  2. 10,000 sibling components with rising ids under one container that is
//     not layered (each insertion walks the siblings before it), then
//     removed and collected; target: under 250 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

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
    }
  }
  const double ms = ms_since(t0);
  keep(slots.data());
  return ms;
}

void allocators() {
  const std::vector<Op> ops = random_sequence(1'000'000);
  double best_pool = 1e9, best_malloc = 1e9;
  for (int round = 0; round < 5; ++round) {
    MemoryPool pool;
    best_pool = std::min(best_pool, replay(ops, [&](size_t n) { return pool_alloc(&pool, n); },
                                           [&](void* p) { pool_free(&pool, p); }));
    pool_destroy(&pool);
    best_malloc = std::min(best_malloc, replay(ops, [&](size_t n) { return std::malloc(n); },
                                               [&](void* p) { std::free(p); }));
  }
  std::printf("random 10^6 allocations and frees, 16..256 bytes (best of 5):\n");
  std::printf("  pool    %8.2f ms\n  malloc  %8.2f ms\n  ratio   %8.2f (target <= 2)\n", best_pool, best_malloc,
              best_pool / best_malloc);
}

void siblings() {
  double best_create = 1e9, best_remove = 1e9;
  for (int round = 0; round < 3; ++round) {
    stage_init();
    const int32_t cls = register_component_class(u"item", nullptr);
    Instance* list = create_instance(cls, get_root(), 0, 0, kCreateVisible, 1);
    std::vector<Instance*> items;
    items.reserve(10000);
    auto t0 = Clock::now();
    for (int32_t id = 1; id <= 10000; ++id) items.push_back(create_instance(cls, list, 0, 0, kCreateVisible, id));
    best_create = std::min(best_create, ms_since(t0));
    t0 = Clock::now();
    for (Instance*& i : items) remove_instance(&i);
    stage_collect_deleted(current_stage());
    best_remove = std::min(best_remove, ms_since(t0));
    stage_exit();
  }
  std::printf("10,000 siblings with rising ids in a container that is not layered (best of 3):\n");
  std::printf("  create  %8.2f ms\n  remove and collect %8.2f ms\n  total   %8.2f ms (target < 250)\n",
              best_create, best_remove, best_create + best_remove);
}

}  // namespace

int main() {
  allocators();
  siblings();
  return 0;
}
