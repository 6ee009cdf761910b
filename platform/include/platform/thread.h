// Threads that stop cooperatively. Nothing in the project terminates a thread.
//
// request_stop() marks the thread and wakes every wait it is in (Event::wait,
// wait_any, clock::sleep, SerialPort::read/write); those return early and the
// thread's function is expected to return soon after.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kv {

class Thread {
 public:
  Thread() = default;
  ~Thread();  // requests stop and joins
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `fn` on a new thread. Returns false when already running.
  bool start(std::function<void()> fn);
  void request_stop();
  // Waits for the thread to end; returns at once when not started or when
  // called from the thread itself (it is then detached instead).
  void join();
  bool running() const;
  // Detaches a thread that ends by itself (workers the caller never joins).
  void detach();

  struct StopState;  // implementation detail
 private:
  std::shared_ptr<StopState> stop_;
  std::thread t_;
};

// True when the calling thread is a kv::Thread that was asked to stop.
bool stop_requested();

// Starts a thread that ends by itself and is never joined (fire and forget).
void spawn_detached(std::function<void()> fn);

// Gives the calling thread idle priority (the highest nice value), for work
// that only waits and must not compete with the program's own threads.
void set_idle_priority();

}  // namespace kv
