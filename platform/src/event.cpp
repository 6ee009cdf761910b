// Events without file descriptors. Each wait puts a small waiter (mutex and
// condition variable) on the events it waits for; set() wakes those waiters,
// which then re-check the events in index order.
#include "platform/event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "stop_hook.h"

namespace kv {

namespace {

using Waiter = detail::SleepWaker;

}  // namespace

struct Event::State {
  std::mutex m;
  bool manual;
  bool signalled;
  std::vector<Waiter*> waiters;  // touched only under m
  State(bool manual_reset, bool set) : manual(manual_reset), signalled(set) {}
};

Event::Event(bool manual_reset, bool initially_set)
    : s_(std::make_shared<State>(manual_reset, initially_set)) {}

Event::~Event() = default;

void Event::set() {
  std::lock_guard<std::mutex> lock(s_->m);
  s_->signalled = true;
  for (Waiter* w : s_->waiters) w->wake();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(s_->m);
  s_->signalled = false;
}

bool Event::is_set() const {
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->signalled;
}

int Event::wait(uint32_t timeout_ms) {
  Event* self = this;
  return wait_any(&self, 1, timeout_ms);
}

int wait_any(Event* const* events, size_t count, uint32_t timeout_ms) {
  // Keep the states alive for the whole wait.
  std::vector<std::shared_ptr<Event::State>> states;
  states.reserve(count);
  for (size_t i = 0; i < count; ++i) states.push_back(events[i]->s_);

  Waiter w;
  size_t registered = 0;
  auto unregister = [&] {
    for (size_t i = 0; i < registered; ++i) {
      std::lock_guard<std::mutex> lock(states[i]->m);
      auto& v = states[i]->waiters;
      auto it = std::find(v.begin(), v.end(), &w);
      if (it != v.end()) v.erase(it);
    }
    registered = 0;
  };

  // Consumes event i when signalled; otherwise, when `reg`, puts the waiter
  // on it (under its lock, so a set() after this look is never missed).
  auto take = [&](size_t i, bool reg) {
    Event::State& s = *states[i];
    std::lock_guard<std::mutex> lock(s.m);
    if (s.signalled) {
      if (!s.manual) s.signalled = false;
      return true;
    }
    if (reg && i >= registered) {
      s.waiters.push_back(&w);
      registered = i + 1;
    }
    return false;
  };

  detail::StopHook hook(&w);
  const bool infinite = timeout_ms == kInfinite;
  const auto until = clock::deadline(timeout_ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(w.m);
      w.woken = false;
    }
    for (size_t i = 0; i < count; ++i) {
      if (take(i, true)) {
        unregister();
        return static_cast<int>(i);
      }
    }
    if (hook.stopped()) {
      unregister();
      return kWaitStopped;
    }
    bool timed_out = false;
    {
      std::unique_lock<std::mutex> lock(w.m);
      while (!w.woken && !timed_out) {
        if (infinite) {
          w.cv.wait(lock);
        } else {
          timed_out = w.cv.wait_until(lock, until) == std::cv_status::timeout;
        }
      }
      if (w.woken) timed_out = false;
    }
    if (timed_out) {
      // A last look: something may have been set just at the deadline.
      for (size_t i = 0; i < count; ++i) {
        if (take(i, false)) {
          unregister();
          return static_cast<int>(i);
        }
      }
      unregister();
      return kWaitTimeout;
    }
  }
}

}  // namespace kv
