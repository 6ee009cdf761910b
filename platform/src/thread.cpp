// Cooperative threads: a stop request sets a flag and wakes every wait the
// thread is in; the thread's function notices and returns.
#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "stop_hook.h"

namespace kv {

namespace {
// In the static TLS block, also in a library loaded at run time (it needs 8
// bytes of glibc's room for those): a block allocated on first use instead
// is one LeakSanitizer may misread at exit and crash over.
[[gnu::tls_model("initial-exec")]] thread_local Thread::StopState* tls_stop = nullptr;
std::atomic<int> g_running{0};
}

namespace detail {

StopHook::StopHook(Waker* w) : st_(tls_stop), w_(w) {
  if (!st_) return;
  std::lock_guard<std::mutex> lock(st_->m);
  st_->wakers.push_back(w_);
}

StopHook::~StopHook() {
  if (!st_) return;
  std::lock_guard<std::mutex> lock(st_->m);
  auto& v = st_->wakers;
  v.erase(std::find(v.begin(), v.end(), w_));
}

}  // namespace detail

Thread::~Thread() {
  request_stop();
  join();
}

bool Thread::start(std::function<void()> fn) {
  if (t_.joinable()) {
    if (!stop_->done.load()) return false;
    t_.join();  // the previous run ended by itself
  }
  auto st = std::make_shared<StopState>();
  stop_ = st;
  // The new thread may use this object (join itself) only once t_ is set.
  std::lock_guard<std::mutex> launch(st->launch);
  g_running.fetch_add(1);
  struct Undo {  // when the thread cannot be made
    bool armed = true;
    ~Undo() {
      if (armed) g_running.fetch_sub(1);
    }
  } undo;
  t_ = std::thread([st, fn = std::move(fn)]() {
    { std::lock_guard<std::mutex> wait_launch(st->launch); }
    tls_stop = st.get();
    fn();
    tls_stop = nullptr;
    g_running.fetch_sub(1);
    st->done = true;
  });
  undo.armed = false;
  return true;
}

void Thread::request_stop() {
  auto st = stop_;
  if (!st) return;
  std::lock_guard<std::mutex> lock(st->m);
  st->stop = true;
  for (detail::Waker* w : st->wakers) w->wake();
}

void Thread::join() {
  if (!t_.joinable()) return;
  if (t_.get_id() == std::this_thread::get_id()) {
    t_.detach();
    return;
  }
  t_.join();
}

bool Thread::running() const { return t_.joinable() && stop_ && !stop_->done.load(); }

void Thread::detach() {
  if (t_.joinable()) t_.detach();
}

bool stop_requested() { return tls_stop && tls_stop->stop.load(); }

void spawn_detached(std::function<void()> fn) {
  g_running.fetch_add(1);
  std::thread([fn = std::move(fn)]() {
    // A stop state of its own, so waits behave as on any kv::Thread.
    auto st = std::make_shared<Thread::StopState>();
    tls_stop = st.get();
    fn();
    tls_stop = nullptr;
    g_running.fetch_sub(1);
  }).detach();
}

int running_thread_count() { return g_running.load(); }
void set_idle_priority() {
  // On Linux a thread id names one thread to setpriority.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, tid, 19);
}

void run_at_idle_priority(const std::function<void()>& fn) {
  Thread idle;
  idle.start([&fn] {
    set_idle_priority();
    fn();
  });
  idle.join();
}

}  // namespace kv
