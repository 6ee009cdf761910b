// A hang guard: ends the test program with a failure unless it is called off
// within `ms` on the platform clock, a generous bound. A call that never
// returns (a deadlock, a layout without end) would otherwise hold CTest
// until its own time-out ends the program unnamed.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace kv::test {

class Watchdog {
 public:
  Watchdog(uint32_t ms, std::string what)
      : thread_([this, ms, what = std::move(what)] {
          std::unique_lock lock(mutex_);
          if (called_off_.wait_until(lock, kv::clock::deadline(ms), [this] { return off_; })) return;
          std::fprintf(stderr, "FAILED: %s\n", what.c_str());
          std::fflush(stderr);
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      off_ = true;
    }
    called_off_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable called_off_;
  bool off_ = false;
  std::thread thread_;
};

}  // namespace kv::test
