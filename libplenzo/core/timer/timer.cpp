// The wheel: level 0 has 256 slots of 1 ms, levels 1 to 4 have 64 slots of
// 256 ms, 16,384 ms, 2^20 ms and 2^26 ms. A node's slot comes from its key,
// the deadline less the base time (the time of the last rebuild). Every run
// fires the due nodes of level 0, then collects every pending node, moves
// the base time to now and puts them back, so nodes move down the levels
// as their time comes.
#include "libplenzo/core/timer/timer.h"

#include <algorithm>
#include <cstring>

#include "libplenzo/core/stage/stage.h"
#include "libplenzo/host/host.h"
#include "platform/clock.h"

namespace kv::ui {

namespace {

constexpr int kLevel0Slots = 256;
constexpr int kLevels = 4;  // above level 0
constexpr int kLevelSlots = 64;
constexpr int kLevelShift[kLevels] = {8, 14, 20, 26};
constexpr int32_t kLevelLimit[kLevels - 1] = {0x4000, 0x100000, 0x4000000};
// Fire what is due within 9 ms.
constexpr int64_t kEarly = 10;
// A run that finds the next timer due at once again this many times answers
// 10 instead of running on (a callback that keeps adding 0-ms timers would
// otherwise hold the window thread).
constexpr int kMaxPasses = 64;

struct Wheel {
  TimerNode* level0[kLevel0Slots];
  TimerNode* levels[kLevels][kLevelSlots];
  int64_t base_time;
  int32_t armed_delay;
  int32_t running;
  TimerNode* free_list;
};
Wheel g_wheel{};

TimerNode*& slot_for(int32_t key) {
  if (key < kLevel0Slots) return g_wheel.level0[key];
  int level = 0;
  while (level < kLevels - 1 && key >= kLevelLimit[level]) ++level;
  return g_wheel.levels[level][key >> kLevelShift[level]];
}

void insert(TimerNode* n) {
  // Keys outside 0 .. 2^31 - 1 are held at the ends: a base time that has
  // fallen far behind only costs the next run a second pass.
  const int64_t key = std::clamp<int64_t>(n->deadline - g_wheel.base_time, 0, INT32_MAX);
  n->slot_key = static_cast<int32_t>(key);
  TimerNode*& slot = slot_for(n->slot_key);
  n->next = slot;
  slot = n;
}

// Appends the slot's list to the chain that `tail` ends and empties the slot.
void take(TimerNode*& slot, TimerNode**& tail) {
  if (!slot) return;
  *tail = slot;
  while (*tail) tail = &(*tail)->next;
  slot = nullptr;
}

template <typename F>
void for_each_slot(F f) {
  for (TimerNode*& s : g_wheel.level0) f(s);
  for (auto& level : g_wheel.levels)
    for (TimerNode*& s : level) f(s);
}

void arm(int32_t delay) {
  kv::host::start_system_timer(delay);
  g_wheel.armed_delay = delay;
}

// One pass: fires the due nodes of level 0, then rebuilds the wheel. False
// with nothing pending, else the deadline of the first node of the rebuilt
// order in *candidate.
bool fire_and_rebuild(int64_t* candidate) {
  const int64_t limit = timer_now() + kEarly;
  for (TimerNode*& slot : g_wheel.level0) {
    TimerNode* n = slot;
    if (!n) continue;
    if (n->deadline >= limit) break;
    slot = nullptr;
    while (n) {
      TimerNode* next = n->next;
      if (!n->free && n->callback) n->callback(n->user_data);
      n->free = 1;
      n->next = g_wheel.free_list;
      g_wheel.free_list = n;
      n = next;
    }
  }
  // Level 0 is collected from its first slot: nodes that callbacks put into
  // slots the scan had passed are pending too.
  TimerNode* head = nullptr;
  TimerNode** tail = &head;
  for_each_slot([&](TimerNode*& s) { take(s, tail); });
  g_wheel.base_time = timer_now();
  for (TimerNode* n = head; n;) {
    TimerNode* next = n->next;
    insert(n);
    n = next;
  }
  if (!head) return false;
  *candidate = head->deadline;
  return true;
}

}  // namespace

int64_t timer_now() {
  if (kv::host::Host* h = kv::host::host()) return static_cast<int64_t>(h->now_ms());
  return static_cast<int64_t>(kv::clock::now_ms());
}

void timer_init() {
  g_wheel = Wheel{};
  g_wheel.base_time = timer_now();
  g_wheel.armed_delay = -1;
}

void timer_exit() {
  for_each_slot([](TimerNode*& s) {
    while (TimerNode* n = s) {
      s = n->next;
      n->free = 1;
      n->next = g_wheel.free_list;
      g_wheel.free_list = n;
    }
  });
}

TimerNode* add_timer(void* user_data, int32_t delay_ms, TimerCallback callback) {
  TimerNode* n = g_wheel.free_list;
  if (n) {
    g_wheel.free_list = n->next;
    std::memset(n, 0, sizeof *n);
  } else {
    n = static_cast<TimerNode*>(pool_calloc(stage_pool(), sizeof(TimerNode)));
    if (!n) return nullptr;
  }
  n->user_data = user_data;
  n->callback = callback;
  n->next = nullptr;
  n->free = 0;
  n->deadline = timer_now() + delay_ms;
  insert(n);
  if (g_wheel.running) return n;  // the run works out the next delay
  // A delay of 0 or less is due at the next run: arm for it rather than
  // with a negative period, which would mean never.
  const int32_t delay = std::max(delay_ms, 0);
  if (g_wheel.armed_delay >= 0 && g_wheel.armed_delay > delay) {
    kv::host::stop_system_timer();
    arm(delay);
  } else if (g_wheel.armed_delay < 0) {
    arm(delay);
  }
  return n;
}

void cancel_timer(TimerNode* node) {
  if (node) node->free = 1;
}

void restart_timer(TimerNode* node, int32_t delay_ms) {
  if (!node || node->free) return;
  TimerNode** link = &slot_for(node->slot_key);
  while (*link && *link != node) link = &(*link)->next;
  if (!*link) return;  // not in its slot: it is firing now
  *link = node->next;
  node->deadline = timer_now() + delay_ms;
  insert(node);
}

int32_t run_timers() {
  ++g_wheel.running;
  int32_t result = -1;
  for (int pass = 1;; ++pass) {
    int64_t candidate;
    if (!fire_and_rebuild(&candidate)) break;
    const int64_t delay = candidate - timer_now();
    if (delay >= kEarly) {
      result = static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX));
      break;
    }
    if (pass == kMaxPasses) {
      result = static_cast<int32_t>(kEarly);
      break;
    }
  }
  g_wheel.armed_delay = result;
  --g_wheel.running;
  return result;
}

}  // namespace kv::ui
