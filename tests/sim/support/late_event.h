// What a real-time peer does long after a wait on the sped-up platform clock
// should have ended: `act` runs on a thread of its own `real_ms` real
// milliseconds from now, unless the test calls it off first (at the latest
// when this goes). A wait that ran on real time instead lives to see it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::test {

class LateEvent {
 public:
  LateEvent(uint32_t real_ms, std::function<void()> act)
      : thread_([this, real_ms, act = std::move(act)] {
          std::unique_lock lock(mutex_);
          if (called_off_.wait_for(lock, std::chrono::milliseconds(real_ms), [this] { return off_; })) return;
          happened_ = true;
          lock.unlock();
          act();
        }) {}
  ~LateEvent() {
    call_off();
    thread_.join();
  }
  LateEvent(const LateEvent&) = delete;
  LateEvent& operator=(const LateEvent&) = delete;

  void call_off() {
    {
      std::lock_guard lock(mutex_);
      off_ = true;
    }
    called_off_.notify_all();
  }
  // True once `act` has run (or is running).
  bool happened() {
    std::lock_guard lock(mutex_);
    return happened_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable called_off_;
  bool off_ = false;
  bool happened_ = false;
  std::thread thread_;
};

}  // namespace kv::test
