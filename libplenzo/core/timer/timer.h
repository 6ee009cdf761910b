// One-shot timers on a hierarchical wheel driven by the window's single
// system timer: add_timer arms the system timer when nothing or something
// later is armed; on every type-14 record the shell stops it, calls
// run_timers and re-arms it with the answer (-1: nothing pending, it stays
// stopped). Times are the host's 64-bit monotonic milliseconds.
//
// A timer fires when it is due within 9 ms (deadline < now + 10).
// Window thread only; callbacks run inside run_timers and may add and
// cancel timers (an add from a callback leaves the system timer to the run).
#pragma once
#include <cstdint>

namespace kv::ui {

using TimerCallback = void (*)(void* user_data);

struct TimerNode {
  void* user_data;
  int64_t deadline;  // ms of the host clock
  TimerCallback callback;
  int32_t free;  // on the free list, fired or cancelled: never calls back
  TimerNode* next;  // in its slot or on the free list
  int32_t slot_key;  // deadline - base time when it was put in its slot
};

// Clears the wheel; the base time is now. Called by stage_init.
void timer_init();
// Every pending node goes to the free list. Called by stage_exit (the
// nodes' memory goes with the stage's pool).
void timer_exit();
// A timer `delay_ms` from now (0 or less: at the next run). Null without a
// stage. The node is recycled once it fired or, after cancel_timer, once its
// slot was processed: do not use it after that.
TimerNode* add_timer(void* user_data, int32_t delay_ms, TimerCallback callback);
void cancel_timer(TimerNode* node);
// Puts a pending node `delay_ms` from now; the system timer is not re-armed.
// A node that is firing in the current run is left alone.
void restart_timer(TimerNode* node, int32_t delay_ms);
// Fires the due timers; the delay in ms until the next one (at least 10),
// or -1 when none is pending.
int32_t run_timers();

// The clock the wheel reads: the host's now_ms (the platform clock without a host).
int64_t timer_now();

}  // namespace kv::ui
