// Win32-style events on a mutex and condition variable.
//
// Manual-reset events stay signalled until reset; auto-reset events release one
// waiter and reset themselves. No event holds a file descriptor, so thousands
// can exist at once. Waits are woken by a stop request of the calling kv::Thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum WaitResult : int {
  kWaitTimeout = -1,  // nothing signalled within the time-out
  kWaitStopped = -2,  // the calling kv::Thread was asked to stop
};

class Event {
 public:
  Event(bool manual_reset, bool initially_set);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool is_set() const;

  // 0 when signalled (an auto-reset event is then consumed), or a WaitResult.
  int wait(uint32_t timeout_ms = kInfinite);

  struct State;  // implementation detail
 private:
  std::shared_ptr<State> s_;
  friend int wait_any(Event* const* events, size_t count, uint32_t timeout_ms);
};

// Waits until any of `events` is signalled. Returns the lowest signalled index
// (consuming it when auto-reset), or a WaitResult.
int wait_any(Event* const* events, size_t count, uint32_t timeout_ms = kInfinite);

}  // namespace kv
