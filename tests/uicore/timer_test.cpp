// The timer wheel on the headless host's virtual clock, and through the
// library's entry table as a shell's loop drives it.
#include "libplenzo/core/entry/entry.h"
#include "libplenzo/core/timer/timer.h"
#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

using ::testing::ElementsAre;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fired.clear();
    stage_init();
  }
  void TearDown() override {
    stage_exit();
    kv::host::stop_system_timer();
  }
  static void record(void* user) {
    fired.push_back(std::string(static_cast<const char*>(user)) + "@" + std::to_string(timer_now()));
  }

  static inline std::vector<std::string> fired;
  kv::host::HeadlessHost host;
  Context ui{{.host = &host}};
  ContextScope scope{ui};
};

TEST_F(TimerTest, TimersInOneCoarseSlotFireTogether) {
  host.advance(1000);  // t0
  timer_init();
  add_timer(const_cast<char*>("800"), 800, record);
  add_timer(const_cast<char*>("900"), 900, record);
  EXPECT_TRUE(host.timer_armed());
  EXPECT_EQ(host.timer_period(), 800u);  // the later add does not re-arm
  host.advance(800);
  EXPECT_EQ(run_timers(), 100);
  EXPECT_TRUE(fired.empty());
  host.advance(100);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_THAT(fired, ElementsAre("800@1900", "900@1900"));
}

TEST_F(TimerTest, WhatFiresInARun) {
  add_timer(const_cast<char*>("zero"), 0, record);
  add_timer(const_cast<char*>("negative"), -20, record);
  add_timer(const_cast<char*>("in 5"), 5, record);
  add_timer(const_cast<char*>("in 9"), 9, record);  // due within 9 ms, with the clock standing still
  TimerNode* cancelled = add_timer(const_cast<char*>("cancelled"), 3, record);
  add_timer(const_cast<char*>("in 10"), 10, record);
  cancel_timer(cancelled);
  EXPECT_EQ(run_timers(), 10);
  EXPECT_THAT(fired, ElementsAre("negative@0", "zero@0", "in 5@0", "in 9@0"));
  host.advance(10);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_EQ(fired.back(), "in 10@10");
  EXPECT_EQ(fired.size(), 5u);
}

TEST_F(TimerTest, ANegativeDelayArmsForTheNextRun) {
  add_timer(const_cast<char*>("late"), -5, record);
  EXPECT_TRUE(host.timer_armed());
  EXPECT_EQ(host.timer_period(), 10u);  // the host's shortest period
  add_timer(const_cast<char*>("later"), 50, record);
  EXPECT_EQ(host.timer_period(), 10u);  // 0 armed: a longer delay leaves it
  EXPECT_EQ(run_timers(), 50);
  EXPECT_THAT(fired, ElementsAre("late@0"));
}


TEST_F(TimerTest, ACallbackAddingATimerLeavesTheArmingToTheRun) {
  add_timer(nullptr, 0, [](void*) {
    fired.push_back(kv::host::host()->now_ms() == 0 ? "adding" : "?");
    add_timer(const_cast<char*>("100"), 100, record);
  });
  kv::host::stop_system_timer();  // as the shell does before a run
  EXPECT_EQ(run_timers(), 100);
  EXPECT_FALSE(host.timer_armed());  // not armed from inside the run
  host.advance(100);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_THAT(fired, ElementsAre("adding", "100@100"));
}

TEST_F(TimerTest, ATimerAddedIntoAPassedSlotStillFires) {
  // A timer due at 58 fires in a run at 50 (within 9 ms); its callback adds
  // one due at 51, a level-0 slot the scan has already passed.
  add_timer(nullptr, 58, [](void*) { add_timer(const_cast<char*>("51"), 1, record); });
  host.advance(50);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_THAT(fired, ElementsAre("51@50"));
}

TEST_F(TimerTest, ARunNeverSpinsOnAStillClock) {
  static int count = 0;
  count = 0;
  add_timer(nullptr, 0, [](void*) {
    ++count;
    add_timer(nullptr, 0, [](void*) {
      ++count;
      TimerNode* again = add_timer(nullptr, 0, nullptr);  // a node with no callback is recycled quietly
      (void)again;
    });
  });
  EXPECT_EQ(run_timers(), -1);
  EXPECT_EQ(count, 2);

  // A callback that keeps adding 0-ms timers: the run gives up after a while
  // and answers 10, so the loop can go on.
  struct Loop {
    static void again(void*) {
      ++count;
      add_timer(nullptr, 0, again);
    }
  };
  count = 0;
  add_timer(nullptr, 0, Loop::again);
  EXPECT_EQ(run_timers(), 10);
  EXPECT_GT(count, 1);
  EXPECT_LT(count, 1000);
}

TEST_F(TimerTest, LongIdleTimesAndTheTickWrap) {
  // 30 days without a run: a new timer is due in 250 ms, not at once.
  host.advance(30ull * 24 * 3600 * 1000);
  add_timer(const_cast<char*>("a"), 250, record);
  EXPECT_EQ(run_timers(), 250);
  EXPECT_TRUE(fired.empty());
  host.advance(250);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_EQ(fired.size(), 1u);

  // Across the low half's wrap (49.7 days of uptime).
  const uint64_t now = host.now_ms();
  host.advance((uint64_t{1} << 32) - 100 - (now & 0xFFFFFFFF));
  add_timer(const_cast<char*>("b"), 250, record);
  host.advance(150);
  EXPECT_EQ(run_timers(), 100);
  host.advance(100);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(TimerTest, RestartAndExit) {
  TimerNode* n = add_timer(const_cast<char*>("moved"), 100, record);
  restart_timer(n, 300);
  host.advance(100);
  EXPECT_EQ(run_timers(), 200);
  host.advance(200);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_THAT(fired, ElementsAre("moved@300"));
  restart_timer(n, 10);  // fired: recycled, nothing happens
  EXPECT_EQ(run_timers(), -1);

  add_timer(const_cast<char*>("dropped"), 5, record);
  stage_exit();  // pending timers go with the stage
  stage_init();
  host.advance(10);
  EXPECT_EQ(run_timers(), -1);
  EXPECT_EQ(fired.size(), 1u);
}

// A shell's loop over the host's records, as far as the wheel needs it.
void run_records(kv::host::HeadlessHost& host, const UiEntryPoints& ui) {
  kv::host::EventRecord r;
  int32_t button_held = 0;
  while (host.wait_record(r) && r.type != kv::host::kEventEnd) {
    dispatch_record(ui, r, button_held);
    render_frame(ui);
  }
}

TEST(TimerThroughTheEntryPoints, TheSystemTimerDrivesTheWheel) {
  static std::vector<std::string> calls;
  calls.clear();
  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  const UiEntryPoints& ui = library_entry_points();
  ASSERT_TRUE(host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight}));
  ASSERT_EQ(ui.render_init(), 0);
  ui.stage_init();

  static const char user[] = "u";
  add_timer(const_cast<char*>(user), 250, [](void* u) {
    calls.push_back(std::string(static_cast<const char*>(u)) + "@" + std::to_string(kv::host::host()->now_ms()));
  });
  EXPECT_TRUE(host.timer_armed());
  EXPECT_EQ(host.timer_period(), 250u);
  host.advance(250);
  EXPECT_EQ(host.queue(), (std::vector<kv::host::EventRecord>{{kv::host::kEventTimer, 0, 0}}));
  run_records(host, ui);
  EXPECT_THAT(calls, ElementsAre("u@250"));
  EXPECT_FALSE(host.timer_armed());  // -1: nothing pending
  host.advance(30ull * 24 * 3600 * 1000);
  EXPECT_EQ(host.queued(), 0u);

  ui.render_exit();
  ui.stage_exit();
  kv::host::stop_system_timer();
}

}  // namespace
}  // namespace kv::ui::test
