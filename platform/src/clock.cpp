// The one clock: virtual milliseconds that run KESTRAVON_CLOCK_SCALE times
// faster than real time. Changing the scale rebases, so virtual time never
// jumps backwards.
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/event.h"
#include "platform/settings.h"
#include "stop_hook.h"

namespace kv::clock {

namespace {

using steady = std::chrono::steady_clock;

struct Base {
  std::mutex m;
  steady::time_point real0 = steady::now();
  double virt0 = 0;  // virtual ms at real0
  double scale = 1;
  uint32_t peer_floor = 0;  // real ms
};

constexpr uint32_t kMaxPeerFloorMs = 600000;  // ten minutes: anything above is a mistake

std::atomic<WaitHook> g_wait_hook{nullptr};

void tell_hook(uint32_t ms, bool sleep) {
  if (WaitHook hook = g_wait_hook.load(std::memory_order_acquire)) hook(ms, sleep);
}

double scale_from_env() {
  auto v = settings::get("KESTRAVON_CLOCK_SCALE");
  if (!v) return 1;
  char* end = nullptr;
  double s = std::strtod(v->c_str(), &end);
  if (end == v->c_str() || *end != '\0' || !std::isfinite(s) || s < 1) return 1;
  return s;
}

Base& base() {
  static Base* b = [] {
    auto* n = new Base;
    n->scale = scale_from_env();
    long f = settings::get_int("KESTRAVON_CLOCK_PEER_FLOOR", 0);
    n->peer_floor = f > 0 ? static_cast<uint32_t>(std::min<long>(f, kMaxPeerFloorMs)) : 0;
    return n;
  }();
  return *b;
}

double virt_now_locked(Base& b, steady::time_point now) {
  return b.virt0 + std::chrono::duration<double, std::milli>(now - b.real0).count() * b.scale;
}

}  // namespace

uint64_t now_ms() {
  Base& b = base();
  std::lock_guard<std::mutex> lock(b.m);
  return static_cast<uint64_t>(virt_now_locked(b, steady::now()));
}

uint32_t tick() { return static_cast<uint32_t>(now_ms()); }

double scale() {
  Base& b = base();
  std::lock_guard<std::mutex> lock(b.m);
  return b.scale;
}

void set_scale(double s) {
  if (!std::isfinite(s) || s < 1) s = 1;
  Base& b = base();
  std::lock_guard<std::mutex> lock(b.m);
  auto now = steady::now();
  b.virt0 = virt_now_locked(b, now);
  b.real0 = now;
  b.scale = s;
}

uint32_t to_real_ms(uint32_t ms) {
  if (ms == 0) return 0;
  double r = std::ceil(ms / scale());
  return r < 1 ? 1 : static_cast<uint32_t>(r);
}

uint32_t peer_floor() {
  Base& b = base();
  std::lock_guard<std::mutex> lock(b.m);
  return b.peer_floor;
}

void set_peer_floor(uint32_t real_ms) {
  Base& b = base();
  std::lock_guard<std::mutex> lock(b.m);
  b.peer_floor = std::min(real_ms, kMaxPeerFloorMs);
}

namespace {

steady::time_point real_deadline(uint32_t ms, bool floored) {
  auto now = steady::now();
  if (ms == kInfinite) return now + std::chrono::hours(24 * 365 * 100);
  double s = 1;
  uint32_t floor_ms = 0;
  {
    Base& b = base();
    std::lock_guard<std::mutex> lock(b.m);
    s = b.scale;
    if (floored) floor_ms = std::min(ms, b.peer_floor);
  }
  double real_us = std::max(ms * 1000.0 / s, floor_ms * 1000.0);
  return now + std::chrono::microseconds(static_cast<int64_t>(std::ceil(real_us)));
}

}  // namespace

void set_wait_hook(WaitHook hook) { g_wait_hook.store(hook, std::memory_order_release); }

steady::time_point deadline(uint32_t ms) {
  tell_hook(ms, false);
  return real_deadline(ms, true);
}

bool sleep(uint32_t ms) {
  tell_hook(ms, true);
  detail::SleepWaker w;  // woken when the thread is asked to stop
  detail::StopHook hook(&w);
  if (hook.stopped()) return false;
  auto until = real_deadline(ms, false);
  std::unique_lock<std::mutex> lock(w.m);
  while (!w.woken) {
    if (w.cv.wait_until(lock, until) == std::cv_status::timeout) break;
  }
  return !hook.stopped();
}

}  // namespace kv::clock
