#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "blocked_thread.h"
#include "late_event.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"

extern char** environ;

namespace {

using namespace std::chrono;

// Every test starts on real time, whatever KESTRAVON_CLOCK_SCALE says, so the
// short pauses that let another thread block are real pauses.
struct RealTimeEachTest : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    kv::clock::set_scale(1);
  }
};
const bool kRealTimeEachTest = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new RealTimeEachTest);
  return true;
}();

TEST(Clock, SleepAndTickFollowTheScale) {
  kv::clock::set_scale(200);
  EXPECT_EQ(kv::clock::scale(), 200);
  EXPECT_EQ(kv::clock::to_real_ms(10000), 50u);
  EXPECT_EQ(kv::clock::to_real_ms(1), 1u);
  EXPECT_EQ(kv::clock::to_real_ms(0), 0u);
  // A minute of virtual sleep on a thread asked to stop after 30 real
  // seconds: it ends in 300 real ms, unstopped; on real time the stop would
  // cut it short.
  std::atomic<bool> slept{false};
  int64_t real = 0;
  uint64_t virt = 0;
  kv::Thread sleeper;
  {
    kv::test::LateEvent late(30000, [&] { sleeper.request_stop(); });
    sleeper.start([&] {
      auto t0 = steady_clock::now();
      uint64_t v0 = kv::clock::now_ms();
      slept = kv::clock::sleep(60000);
      real = duration_cast<milliseconds>(steady_clock::now() - t0).count();
      virt = kv::clock::now_ms() - v0;
    });
    sleeper.join();
  }
  kv::clock::set_scale(1);
  EXPECT_TRUE(slept.load()) << "the sleep ran on real time";
  EXPECT_GE(virt, 60000u);
  EXPECT_GE(real, 295);
}

// A wait that another party ends keeps the peer floor in real time; a plain
// sleep keeps the whole speed-up.
TEST(Clock, PeerFloorLengthensWaitsButNotSleeps) {
  kv::clock::set_scale(1000);
  kv::clock::set_peer_floor(300);
  EXPECT_EQ(kv::clock::peer_floor(), 300u);
  const auto t0 = steady_clock::now();
  EXPECT_GE(duration_cast<milliseconds>(kv::clock::deadline(10000) - t0).count(), 300);
  EXPECT_GE(duration_cast<milliseconds>(kv::clock::deadline(100) - t0).count(), 100);  // shorter than the floor
  const uint64_t v0 = kv::clock::now_ms();
  EXPECT_TRUE(kv::clock::sleep(10000));
  EXPECT_GE(kv::clock::now_ms() - v0, 10000u);
  EXPECT_EQ(kv::clock::to_real_ms(10000), 10u);
  kv::clock::set_peer_floor(0);
  kv::clock::set_scale(1);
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

namespace {
struct HeardWait {
  std::thread::id thread;
  uint32_t ms;
  bool sleep;
  bool operator==(const HeardWait&) const = default;
};
std::mutex g_heard_lock;
std::vector<HeardWait> g_heard;
void hear_wait(uint32_t ms, bool sleep) {
  std::lock_guard lock(g_heard_lock);
  g_heard.push_back({std::this_thread::get_id(), ms, sleep});
}
}  // namespace

// The hook hears the length a sleep or a wait was given, on the thread that
// sleeps or waits, whatever the scale; detached, it hears nothing.
TEST(Clock, WaitHookHearsEachSleepAndWaitOnItsThread) {
  kv::clock::set_scale(1000);
  kv::clock::set_wait_hook(hear_wait);
  const auto self = std::this_thread::get_id();
  kv::clock::sleep(3000);
  kv::Event e(true, true);
  EXPECT_EQ(e.wait(9000), 0);
  std::thread::id other;
  std::thread t([&] {
    other = std::this_thread::get_id();
    kv::clock::sleep(7);
  });
  t.join();
  kv::clock::set_wait_hook(nullptr);
  kv::clock::sleep(5);
  kv::clock::set_scale(1);
  std::lock_guard lock(g_heard_lock);
  EXPECT_EQ(g_heard, (std::vector<HeardWait>{{self, 3000, true}, {self, 9000, false}, {other, 7, true}}));
}

TEST(Thread, StopRequestWakesASleep) {
  kv::clock::set_scale(1);
  std::atomic<int> result{-1};
  std::atomic<bool> seen_stop{false};
  std::atomic<pid_t> tid{0};
  kv::Thread t;
  ASSERT_TRUE(t.start([&] {
    tid = kv::test::thread_id();
    result = kv::clock::sleep(600000) ? 1 : 0;
    seen_stop = kv::stop_requested();
  }));
  EXPECT_FALSE(t.start([] {}));  // already running
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  EXPECT_TRUE(t.running());
  t.request_stop();
  t.join();  // ten minutes of sleep: only the stop ends it this soon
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

TEST(Thread, RunningCountHoldsOnlyOurThreadsUntilTheirFunctionReturns) {
  const int before = kv::running_thread_count();
  kv::Event go(true, false), left(true, false);
  kv::Thread t;
  t.start([&] { go.wait(kv::kInfinite); });
  EXPECT_EQ(kv::running_thread_count(), before + 1);
  kv::spawn_detached([&] {
    go.wait(kv::kInfinite);
    left.set();
  });
  EXPECT_EQ(kv::running_thread_count(), before + 2);
  std::thread other([&] { go.wait(kv::kInfinite); });  // not started through kv::Thread
  EXPECT_EQ(kv::running_thread_count(), before + 2);
  go.set();
  t.join();
  other.join();
  ASSERT_EQ(left.wait(kv::kInfinite), 0);
  EXPECT_LE(kv::running_thread_count(), before + 1);
  // The detached thread leaves the count right after its last statement.
  for (int i = 0; i < 10000 && kv::running_thread_count() != before; ++i) kv::clock::sleep(1);
  EXPECT_EQ(kv::running_thread_count(), before);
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

// The idle wait's caller keeps its priority, and so do the threads it starts
// after the wait (a thread started from an idle one would inherit it).
TEST(Thread, RunAtIdlePriorityLeavesLaterThreadsAtTheCallersPriority) {
  auto nice_here = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
  int during = -100, later = -100, caller = -100;
  kv::Thread outer;
  outer.start([&] {
    kv::run_at_idle_priority([&] { during = nice_here(); });
    caller = nice_here();
    kv::Thread next;
    next.start([&] { later = nice_here(); });
    next.join();
  });
  outer.join();
  EXPECT_EQ(during, 19);
  EXPECT_EQ(caller, nice_here());
  EXPECT_EQ(later, nice_here());
}

}  // namespace

namespace {

// What platform_clock_probe, started with KESTRAVON_CLOCK_SCALE=setting,
// prints as its scale ("" when it did not run).
std::string scale_of_a_fresh_process(const std::string& setting) {
  const std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path() / "platform_clock_probe";
  std::vector<std::string> env_text = {"KESTRAVON_CLOCK_SCALE=" + setting};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KESTRAVON_CLOCK_SCALE=", 22) != 0) env_text.push_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ClockSetting, ReadOnceAtStart) {
  struct Case {
    const char* setting;
    const char* expect;
  } cases[] = {{"250", "250"}, {"2.5", "2.5"}, {"0.5", "1"}, {"fast", "1"}, {"", "1"}, {"inf", "1"}};
  for (const Case& c : cases) EXPECT_EQ(scale_of_a_fresh_process(c.setting), c.expect) << "'" << c.setting << "'";
}

}  // namespace
