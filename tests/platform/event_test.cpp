/*
 * Exercises kv::Event and kv::wait_any: which index a wait on several events reports, how a
 * successful wait consumes an auto-reset event while a manual-reset one stays set, and how set, a
 * thread's stop request or a virtual-time time-out ends a blocked wait. As the cases show, the
 * constructor's first argument chooses manual reset and the second the initial state. Tests that
 * signal another thread first use wait_blocked to wait until that thread sits in its wait, so the
 * signal reaches a sleeping waiter. One test checks that events hold no file descriptors.
 */
#include "platform/event.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "blocked_thread.h"
#include "late_event.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

using namespace std::chrono;

// The count includes "." and ".." and the listing's own descriptor, so only the difference between
// two counts means anything.
int open_fd_count() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

TEST(Event, WaitAnyReturnsLowestSignalledIndexAndConsumesAutoReset) {
  kv::Event a(false, false), b(false, false), c(true, false), d(false, false);
  kv::Event* evs[] = {&a, &b, &c, &d};
  EXPECT_EQ(kv::wait_any(evs, 4, 0), kv::kWaitTimeout);
  d.set();
  b.set();
  EXPECT_EQ(kv::wait_any(evs, 4, 0), 1);  // b wins over d and is consumed
  EXPECT_FALSE(b.is_set());
  // b was consumed, so d is now the lowest set index; that wait consumes d as well, which leaves
  // nothing set for the next wait.
  EXPECT_EQ(kv::wait_any(evs, 4, 0), 3);
  EXPECT_EQ(kv::wait_any(evs, 4, 0), kv::kWaitTimeout);
  c.set();  // manual reset: stays set through any number of waits
  EXPECT_EQ(kv::wait_any(evs, 4, 0), 2);
  EXPECT_EQ(c.wait(0), 0);
  EXPECT_TRUE(c.is_set());
  a.set();
  EXPECT_EQ(kv::wait_any(evs, 4, 0), 0);
  // a was consumed by the wait above, but manual-reset c is still set.
  EXPECT_EQ(kv::wait_any(evs, 4, 0), 2);
  c.reset();
  EXPECT_EQ(c.wait(0), kv::kWaitTimeout);
}

TEST(Event, InitiallySetAndResetAutoEvent) {
  kv::Event e(false, true);
  EXPECT_EQ(e.wait(0), 0);
  EXPECT_EQ(e.wait(0), kv::kWaitTimeout);
  e.set();
  e.reset();
  EXPECT_EQ(e.wait(0), kv::kWaitTimeout);
}

TEST(Event, SetWakesABlockedWaitAnyOnTheRightIndex) {
  kv::Event a(false, false), b(false, false);
  std::atomic<int> got{-100};
  std::atomic<pid_t> tid{0};
  kv::Thread t;
  t.start([&] {
    tid = kv::test::thread_id();
    kv::Event* evs[] = {&a, &b};
    got = kv::wait_any(evs, 2, kv::kInfinite);
  });
  // Signalling before the thread blocks would test only the early check, not the wake-up.
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  EXPECT_EQ(got.load(), -100);
  b.set();
  t.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_FALSE(b.is_set());
}

TEST(Event, AutoResetReleasesExactlyOneOfTwoWaiters) {
  kv::Event e(false, false);
  std::atomic<int> woken{0}, stopped{0};
  std::atomic<pid_t> tids[2] = {0, 0};
  kv::Thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i].start([&, i] {
      tids[i] = kv::test::thread_id();
      const int r = e.wait(kv::kInfinite);
      if (r == 0) ++woken;
      if (r == kv::kWaitStopped) ++stopped;
    });
  for (auto& tid : tids) ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  e.set();
  // One wakes; the other waits on until it is stopped.
  for (int i = 0; i < 60000 && woken == 0; ++i) kv::clock::sleep(1);
  // The waiter that was not released is still in its infinite wait, and only the stop request ends
  // it, with kWaitStopped.
  for (auto& t : threads) t.request_stop();
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), 1);
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_FALSE(e.is_set());
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  // At scale 1, virtual time runs at real speed, so each waiter's 5000 ms limit is real time; the
  // limit only bounds the test if a wake-up is lost.
  kv::clock::set_scale(1);
  kv::Event e(true, false);
  std::atomic<int> woken{0};
  std::vector<std::unique_ptr<kv::Thread>> threads;
  std::atomic<pid_t> tids[8] = {};
  for (int i = 0; i < 8; ++i) {
    threads.push_back(std::make_unique<kv::Thread>());
    threads.back()->start([&, i] {
      tids[i] = kv::test::thread_id();
      if (e.wait(5000) == 0) ++woken;
    });
  }
  for (auto& tid : tids) ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  e.set();
  for (auto& t : threads) t->join();
  EXPECT_EQ(woken.load(), 8);
  EXPECT_TRUE(e.is_set());
}

TEST(Event, TimeoutRunsOnVirtualTime) {
  // At scale 1000 a virtual millisecond lasts a thousandth of a real one: 60000 virtual ms pass in
  // about 60 real ms.
  kv::clock::set_scale(1000);
  kv::Event e(true, false);
  // Set after 30 real seconds: a wait of 60 virtual seconds ends in 60 real
  // ms by its time-out; run on real time it would end by the event.
  kv::test::LateEvent late(30000, [&] { e.set(); });
  auto t0 = steady_clock::now();
  uint32_t tick0 = kv::clock::tick();
  EXPECT_EQ(e.wait(60000), kv::kWaitTimeout);
  auto real = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  uint32_t virt = kv::clock::tick() - tick0;
  // The pending set must be called off because e goes out of scope when the test returns.
  late.call_off();
  kv::clock::set_scale(1);
  EXPECT_GE(virt, 60000u);
  EXPECT_GE(real, 55);
}

TEST(Event, StopRequestWakesAnInfiniteWait) {
  kv::Event e(false, false);
  std::atomic<int> got{-100};
  std::atomic<pid_t> tid{0};
  kv::Thread t;
  t.start([&] {
    tid = kv::test::thread_id();
    got = e.wait(kv::kInfinite);
  });
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  t.request_stop();
  t.join();  // the wait has no time-out: only the stop ends it
  EXPECT_EQ(got.load(), kv::kWaitStopped);
  EXPECT_FALSE(t.running());
}

TEST(Event, ThousandsOfEventsHoldNoDescriptors) {
  int before = open_fd_count();
  // 256 connections with about ten events each, and then some.
  std::vector<std::unique_ptr<kv::Event>> events;
  // Even indices are manual reset and odd ones auto reset; all start unset, so 4321 is the only
  // one set.
  for (int i = 0; i < 5000; ++i) events.push_back(std::make_unique<kv::Event>(i % 2 == 0, false));
  std::vector<kv::Event*> ptrs;
  for (auto& e : events) ptrs.push_back(e.get());
  events[4321]->set();
  EXPECT_EQ(kv::wait_any(ptrs.data(), ptrs.size(), 0), 4321);
  EXPECT_EQ(open_fd_count(), before);
}

}  // namespace
