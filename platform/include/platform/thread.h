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

// Threads started through kv::Thread or spawn_detached whose function has
// not returned yet, in the whole process. Threads of other origins (a
// sanitizer's, a test's own) do not count.
int running_thread_count();
// Gives the calling thread idle priority (the highest nice value), for work
// that only waits and must not compete with the program's own threads.
// Every thread it starts afterwards inherits that priority (a Linux thread
// takes its creator's nice value, and an unprivileged one cannot lower it
// again); run_at_idle_priority avoids that.
void set_idle_priority();

// Runs `fn` on a thread of idle priority and returns when it has returned.
// The caller keeps its priority, so threads it starts after the wait (a
// port's reader, a transfer) run at normal priority.
void run_at_idle_priority(const std::function<void()>& fn);

}  // namespace kv
