// Message targets (post, send, owner-pumped queue) and the key sink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "blocked_thread.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/thread.h"

using namespace kv::messages;

TEST(MessageTargets, UnknownTargetsTakeNothing) {
  // Both kNoTarget and -1 are refused by post_message, and a send to an id that was never
  // registered returns 0 with no handler to run.
  EXPECT_FALSE(post_message(kNoTarget, 0x410, 1, 0));
  EXPECT_FALSE(post_message(-1, 0x410, 1, 0));
  EXPECT_EQ(send_message(12345, 0x411, 0, 0), 0);
  // Every message gets 7 from this handler, so a 7 from send_message proves the handler ran.
  auto rec = std::make_shared<RecorderTarget>([](const Message&, bool) -> intptr_t { return 7; });
  Target t = register_target(rec);
  // A registered target takes neither 0 nor -1, so it never looks like the values refused above.
  EXPECT_NE(t, 0);
  EXPECT_NE(t, -1);
  EXPECT_TRUE(is_target(t));
  EXPECT_TRUE(post_message(t, WM_DECODE_BYTE, 0x41, 0));
  uint8_t data[3] = {1, 2, 3};
  // The pointer and length go in the two message parameters, and the recorder copies the three
  // bytes into the entry (checked at 200).
  EXPECT_EQ(send_message(t, WM_DECODE_DATA, reinterpret_cast<intptr_t>(data), 3), 7);
  auto e = rec->entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].sent);
  EXPECT_EQ(e[0].msg.wparam, 0x41);
  EXPECT_TRUE(e[1].sent);
  EXPECT_EQ(e[1].data, (std::vector<uint8_t>{1, 2, 3}));
  // After unregistering, posts fail and the recorder gets nothing more, so its entries stay at
  // two.
  unregister_target(t);
  EXPECT_FALSE(is_target(t));
  EXPECT_FALSE(post_message(t, WM_DECODE_BYTE, 0x41, 0));
  EXPECT_EQ(rec->entries().size(), 2u);
}

TEST(MessageTargets, QueuedTargetRunsMessagesOnItsOwnersThread) {
  const auto owner = std::this_thread::get_id();
  std::vector<std::pair<uint32_t, std::thread::id>> handled;
  // The handler pushes to a plain vector with no lock; that holds up only because every call runs
  // on the owner thread, as checked at 238.
  auto q = std::make_shared<QueuedTarget>([&](const Message& m) -> intptr_t {
    handled.push_back({m.id, std::this_thread::get_id()});
    return static_cast<intptr_t>(m.wparam * 2);
  });
  Target t = register_target(q);

  // A send on the owner's thread runs at once.
  EXPECT_EQ(send_message(t, 1, 21, 0), 42);
  ASSERT_EQ(handled.size(), 1u);

  // From another thread: the post waits in the queue; the send waits for the pump.
  std::atomic<intptr_t> result{-1};
  std::atomic<pid_t> tid{0};
  std::thread other([&] {
    tid = kv::test::thread_id();
    post_message(t, 2, 0, 0);
    result = send_message(t, 3, 50, 0);
  });
  // wait_blocked returns once the other thread sits in a lock call, which means its post is queued
  // and its send is parked.
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));  // the send waits
  EXPECT_EQ(handled.size(), 1u) << "nothing runs before the owner pumps";
  EXPECT_EQ(result.load(), -1);
  size_t n = 0;
  // pump(50) returns how many messages it handled. The loop stops once both the post and the send
  // have run, or after 100 rounds.
  for (int i = 0; i < 100 && n < 2; ++i) n += q->pump(50);
  other.join();
  // The send's result is the handler's answer to wparam 50, which is 50 * 2.
  EXPECT_EQ(result.load(), 100);
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[1].first, 2u);
  EXPECT_EQ(handled[2].first, 3u);
  for (const auto& hdl : handled) EXPECT_EQ(hdl.second, owner);
  // Both messages were consumed, so the queue is empty now.
  EXPECT_EQ(q->pump(0), 0u);
  unregister_target(t);
}

TEST(MessageTargets, AnAbandonedSendIsNeverHandled) {
  int handled = 0;
  auto q = std::make_shared<QueuedTarget>([&](const Message&) -> intptr_t { return ++handled; });
  Target t = register_target(q);
  std::atomic<intptr_t> result{-1};
  std::atomic<pid_t> tid{0};
  kv::Thread sender;
  sender.start([&] {
    tid = kv::test::thread_id();
    result = send_message(t, 9, 0, 0);
  });
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  // Stopping the thread wakes the parked send, which returns 0 (checked at 257).
  sender.request_stop();  // the waiting sender gives up
  sender.join();
  EXPECT_EQ(result.load(), 0);
  // Pumping now drops the abandoned message instead of calling the handler.
  q->pump(0);
  EXPECT_EQ(handled, 0) << "its buffers may be gone";
  unregister_target(t);
}

TEST(KeySink, DefaultSinkDropsKeysAndWarnsOnce) {
  unsetenv("DISPLAY");  // without a display nothing may type into a desktop
  kv::keys::set_key_sink(nullptr);
  testing::internal::CaptureStderr();
  kv::keys::key_event('A', true);
  kv::keys::key_event('A', false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("keystrokes are dropped"), std::string::npos);
  // The first and last match are at the same place, so the warning came out once over both key
  // events.
  EXPECT_EQ(err.find("keystrokes are dropped"), err.rfind("keystrokes are dropped")) << "once";
  // With no sink nothing tracks caps lock, so its state stays 0.
  EXPECT_EQ(kv::keys::key_state(kv::keys::VK_CAPITAL), 0);
}

TEST(KeySink, RecorderTogglesCapsLock) {
  auto rec = std::make_shared<kv::keys::RecorderKeySink>(false);
  kv::keys::set_key_sink(rec);
  using kv::keys::VK_CAPITAL;
  EXPECT_EQ(kv::keys::key_state(VK_CAPITAL), 0);
  // The first press turns caps lock on and holds it down. The release clears only the down bit. A
  // second press and release turn it off.
  kv::keys::key_event(VK_CAPITAL, true);
  EXPECT_EQ(kv::keys::key_state(VK_CAPITAL), kv::keys::kKeyToggled | kv::keys::kKeyDown) << "on and held";
  kv::keys::key_event(VK_CAPITAL, false);
  EXPECT_EQ(kv::keys::key_state(VK_CAPITAL), kv::keys::kKeyToggled);
  kv::keys::key_event(VK_CAPITAL, true);
  kv::keys::key_event(VK_CAPITAL, false);
  EXPECT_EQ(kv::keys::key_state(VK_CAPITAL), 0);
  // Every press and release reaches the recorder: four events.
  EXPECT_EQ(rec->events().size(), 4u);
  kv::keys::set_key_sink(nullptr);
}
