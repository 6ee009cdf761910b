// Internal: how blocking waits learn about a stop request of their kv::Thread.
// A wait registers a Waker with the calling thread's stop state for its
// duration; request_stop() calls wake() on every registered one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/thread.h"

namespace kv {

namespace detail {
struct Waker {
  virtual void wake() = 0;

 protected:
  ~Waker() = default;
};
}  // namespace detail

struct Thread::StopState {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::mutex launch;  // held until the std::thread handle is stored
  std::mutex m;
  std::vector<detail::Waker*> wakers;
};

namespace detail {

// The waker a blocking wait sleeps on: wake() marks it woken and wakes the
// condition variable; the sleeper checks `woken` under `m`.
struct SleepWaker final : Waker {
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  void wake() override {
    std::lock_guard<std::mutex> lock(m);
    woken = true;
    cv.notify_all();
  }
};

// Registers `w` with the calling thread's stop state while in scope.
// stopped() is true when a stop was requested before or during the scope.
class StopHook {
 public:
  explicit StopHook(Waker* w);
  ~StopHook();
  StopHook(const StopHook&) = delete;
  StopHook& operator=(const StopHook&) = delete;
  bool stopped() const { return st_ && st_->stop.load(); }

 private:
  Thread::StopState* st_;
  Waker* w_;
};

}  // namespace detail
}  // namespace kv
