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
#include "libplenzo/core/stage/stage_part.h"
#include "libplenzo/host/host.h"
#include "platform/clock.h"

namespace kv::ui {

namespace {

using Wheel = TimerWheel;
constexpr int kLevel0Slots = Wheel::kLevel0Slots;
constexpr int kLevels = Wheel::kLevels;
constexpr int kLevelShift[kLevels] = {8, 14, 20, 26};
constexpr int32_t kLevelLimit[kLevels - 1] = {0x4000, 0x100000, 0x4000000};
// Fire what is due within 9 ms.
constexpr int64_t kEarly = 10;
// A run that finds the next timer due at once again this many times answers
// 10 instead of running on (a callback that keeps adding 0-ms timers would
// otherwise hold the window thread).
constexpr int kMaxPasses = 64;

// The installed context's wheel; null without a context.
Wheel* wheel() {
  StagePart* part = stage_part();
  return part ? &part->timers : nullptr;
}

TimerNode*& slot_for(Wheel& wh, int32_t key) {
  if (key < kLevel0Slots) return wh.level0[key];
  int level = 0;
  while (level < kLevels - 1 && key >= kLevelLimit[level]) ++level;
  return wh.levels[level][key >> kLevelShift[level]];
}

void insert(Wheel& wh, TimerNode* n) {
  // Keys outside 0 .. 2^31 - 1 are held at the ends: a base time that has
  // fallen far behind only costs the next run a second pass.
  const int64_t key = std::clamp<int64_t>(n->deadline - wh.base_time, 0, INT32_MAX);
  n->slot_key = static_cast<int32_t>(key);
  TimerNode*& slot = slot_for(wh, n->slot_key);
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
void for_each_slot(Wheel& wh, F f) {
  for (TimerNode*& s : wh.level0) f(s);
  for (auto& level : wh.levels)
    for (TimerNode*& s : level) f(s);
}

void arm(Wheel& wh, int32_t delay) {
  kv::host::start_system_timer(delay);
  wh.armed_delay = delay;
}

// One pass: fires the due nodes of level 0, then rebuilds the wheel. False
// with nothing pending, else the deadline of the first node of the rebuilt
// order in *candidate.
bool fire_and_rebuild(Wheel& wh, int64_t* candidate) {
  const int64_t limit = timer_now() + kEarly;
  for (TimerNode*& slot : wh.level0) {
    TimerNode* n = slot;
    if (!n) continue;
    if (n->deadline >= limit) break;
    slot = nullptr;
    while (n) {
      TimerNode* next = n->next;
      if (!n->free && n->callback) n->callback(n->user_data);
      n->free = 1;
      n->next = wh.free_list;
      wh.free_list = n;
      n = next;
    }
  }
  // Level 0 is collected from its first slot: nodes that callbacks put into
  // slots the scan had passed are pending too.
  TimerNode* head = nullptr;
  TimerNode** tail = &head;
  for_each_slot(wh, [&](TimerNode*& s) { take(s, tail); });
  wh.base_time = timer_now();
  for (TimerNode* n = head; n;) {
    TimerNode* next = n->next;
    insert(wh, n);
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
  Wheel* w = wheel();
  if (!w) return;
  Wheel& wh = *w;
  wh = Wheel{};
  wh.base_time = timer_now();
  wh.armed_delay = -1;
}

void timer_exit() {
  Wheel* w = wheel();
  if (!w) return;
  Wheel& wh = *w;
  for_each_slot(wh, [&](TimerNode*& s) {
    while (TimerNode* n = s) {
      s = n->next;
      n->free = 1;
      n->next = wh.free_list;
      wh.free_list = n;
    }
  });
}

TimerNode* add_timer(void* user_data, int32_t delay_ms, TimerCallback callback) {
  Wheel* w = wheel();
  if (!w) return nullptr;
  Wheel& wh = *w;
  TimerNode* n = wh.free_list;
  if (n) {
    wh.free_list = n->next;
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
  insert(wh, n);
  if (wh.running) return n;  // the run works out the next delay
  // A delay of 0 or less is due at the next run: arm for it rather than
  // with a negative period, which would mean never.
  const int32_t delay = std::max(delay_ms, 0);
  if (wh.armed_delay >= 0 && wh.armed_delay > delay) {
    kv::host::stop_system_timer();
    arm(wh, delay);
  } else if (wh.armed_delay < 0) {
    arm(wh, delay);
  }
  return n;
}

void cancel_timer(TimerNode* node) {
  if (node) node->free = 1;
}

void restart_timer(TimerNode* node, int32_t delay_ms) {
  Wheel* w = wheel();
  if (!w || !node || node->free) return;
  TimerNode** link = &slot_for(*w, node->slot_key);
  while (*link && *link != node) link = &(*link)->next;
  if (!*link) return;  // not in its slot: it is firing now
  *link = node->next;
  node->deadline = timer_now() + delay_ms;
  insert(*w, node);
}

int32_t run_timers() {
  Wheel* w = wheel();
  if (!w) return -1;
  Wheel& wh = *w;
  ++wh.running;
  int32_t result = -1;
  for (int pass = 1;; ++pass) {
    int64_t candidate;
    if (!fire_and_rebuild(wh, &candidate)) break;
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
  wh.armed_delay = result;
  --wh.running;
  return result;
}

}  // namespace kv::ui
