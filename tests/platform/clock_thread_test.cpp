#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/thread.h"

namespace {

using namespace std::chrono;

// Every test starts on real time, whatever KESTRAVON_CLOCK_SCALE says, so the
// short pauses that let another thread block are real pauses.
struct RealTimeEachTest : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    if (!getenv("KV_EXPECT_SCALE")) kv::clock::set_scale(1);
  }
};
const bool kRealTimeEachTest = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new RealTimeEachTest);
  return true;
}();

TEST(Clock, SleepAndTickFollowTheScale) {
  kv::clock::set_scale(200);
  EXPECT_EQ(kv::clock::scale(), 200);
  auto t0 = steady_clock::now();
  uint64_t v0 = kv::clock::now_ms();
  EXPECT_TRUE(kv::clock::sleep(10000));  // ten virtual seconds: ~50 real ms
  auto real = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  uint64_t virt = kv::clock::now_ms() - v0;
  EXPECT_EQ(kv::clock::to_real_ms(10000), 50u);
  EXPECT_EQ(kv::clock::to_real_ms(1), 1u);
  EXPECT_EQ(kv::clock::to_real_ms(0), 0u);
  kv::clock::set_scale(1);
  EXPECT_GE(virt, 10000u);
  EXPECT_GE(real, 45);
  EXPECT_LT(real, 2000);
}

TEST(Clock, VirtualTimeNeverGoesBackWhenTheScaleChanges) {
  kv::clock::set_scale(1000);
  kv::clock::sleep(2000);
  uint64_t a = kv::clock::now_ms();
  kv::clock::set_scale(1);
  uint64_t b = kv::clock::now_ms();
  EXPECT_GE(b, a);
  kv::clock::set_scale(0.5);  // below 1 is taken as 1
  EXPECT_EQ(kv::clock::scale(), 1);
}

TEST(Clock, RealSleepLastsAtLeastItsTime) {
  kv::clock::set_scale(1);
  auto t0 = steady_clock::now();
  EXPECT_TRUE(kv::clock::sleep(40));
  EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 40);
}

TEST(Thread, StopRequestWakesASleep) {
  kv::clock::set_scale(1);
  std::atomic<int> result{-1};
  std::atomic<bool> seen_stop{false};
  kv::Thread t;
  ASSERT_TRUE(t.start([&] {
    result = kv::clock::sleep(600000) ? 1 : 0;
    seen_stop = kv::stop_requested();
  }));
  EXPECT_FALSE(t.start([] {}));  // already running
  kv::clock::sleep(20);
  EXPECT_TRUE(t.running());
  auto t0 = steady_clock::now();
  t.request_stop();
  t.join();
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 1000);
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(seen_stop.load());
  // A stopped thread that ended can be started again with a fresh stop state.
  ASSERT_TRUE(t.start([&] { result = kv::clock::sleep(1) ? 1 : 0; }));
  t.join();
  EXPECT_EQ(result.load(), 1);
}

TEST(Thread, DestructorStopsAndJoins) {
  std::atomic<bool> ended{false};
  {
    kv::Thread t;
    t.start([&] {
      while (kv::clock::sleep(10)) {
      }
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

TEST(Thread, JoinFromItselfDetachesAndOtherThreadsAreNotStopped) {
  EXPECT_FALSE(kv::stop_requested());
  auto* t = new kv::Thread;
  std::atomic<bool> done{false};
  t->start([&] {
    t->join();  // must not deadlock
    done = true;
  });
  while (!done) kv::clock::sleep(1);
  delete t;
  std::atomic<bool> ran{false};
  kv::spawn_detached([&] { ran = !kv::stop_requested(); });
  for (int i = 0; i < 1000 && !ran; ++i) kv::clock::sleep(1);
  EXPECT_TRUE(ran.load());
}

TEST(Thread, IdlePriorityIsTheCallingThreadsAlone) {
  const int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  int other = -100;
  kv::Thread t;
  t.start([&] {
    kv::set_idle_priority();
    other = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  t.join();
  EXPECT_EQ(other, 19);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), mine);
}

}  // namespace

namespace {

// Run in a fresh process by the test below, so the setting is read first.
TEST(ClockSetting, ScaleComesFromTheEnvironment) {
  const char* want = getenv("KV_EXPECT_SCALE");
  if (!want) GTEST_SKIP() << "runs as a child of ClockSetting.ReadOnceAtStart";
  EXPECT_EQ(kv::clock::scale(), std::atof(want));
}

TEST(ClockSetting, ReadOnceAtStart) {
  struct Case {
    const char* setting;
    const char* expect;
  } cases[] = {{"250", "250"}, {"2.5", "2.5"}, {"0.5", "1"}, {"fast", "1"}, {"", "1"}};
  for (const Case& c : cases) {
    std::string cmd = std::string("KESTRAVON_CLOCK_SCALE='") + c.setting + "' KV_EXPECT_SCALE=" + c.expect +
                      " /proc/" + std::to_string(getpid()) +
                      "/exe --gtest_filter=ClockSetting.ScaleComesFromTheEnvironment >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << c.setting;
  }
}

}  // namespace
