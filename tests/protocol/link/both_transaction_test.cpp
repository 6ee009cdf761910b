// Transactions against bytes fed to the parser: reply matching on all four
// header bytes, NAKs, split and interleaved replies, time-outs, pauses and
// the limits on copied reply data.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <future>

#include "blocked_thread.h"
#include "link_fixture.h"
#include "watchdog.h"

using namespace kv::proto;
using namespace kv::proto::test;

namespace {

// Time-outs and pauses no test waits out: a call that took one would be
// named by a hang guard long before.
constexpr uint32_t kADay = 86'400'000;
constexpr uint32_t kHangGuardMs = 120'000;

struct Outcome {
  TransactResult result;
  uint64_t ms;  // virtual ms the call took
  std::vector<uint8_t> data;
  uint16_t announced;
};

}  // namespace

class Transaction : public DetachedSlot {
 protected:
  // Starts a Get ID transaction on another thread; returns once its frame is queued.
  std::future<Outcome> start(uint32_t timeout_ms, size_t reply_cap = 256) {
    auto f = std::async(std::launch::async, [this, timeout_ms, reply_cap] {
      clockid_t cpu;
      if (pthread_getcpuclockid(pthread_self(), &cpu) == 0) waiter_cpu = cpu;
      const uint8_t req[4] = {0x00, 0x01, 0x00, 0x00};
      std::vector<uint8_t> buf(reply_cap + 16, 0xEE);
      CommandDescriptor cmd = command("Get ID", req, 4);
      CommandDescriptor rep = reply("Get ID REPLY", buf.data(), reply_cap);
      uint64_t t0 = kv::clock::now_ms();
      TransactResult r = SendCommandAndWait(s, cmd, &rep, timeout_ms);
      uint64_t took = kv::clock::now_ms() - t0;
      // Nothing past the capacity was written.
      for (size_t i = reply_cap; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;
      buf.resize(rep.length);
      return Outcome{r, took, buf, rep.announced};
    });
    EXPECT_TRUE(wait_sent());
    EXPECT_EQ(sent(), B({0x7E, 0xD6, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0xD2, 0x7E}));
    return f;
  }

  std::atomic<clockid_t> waiter_cpu{CLOCK_THREAD_CPUTIME_ID};  // the waiting thread's CPU clock

  static std::vector<uint8_t> id_reply(const std::string& text) {
    std::vector<uint8_t> d = {0x00, 0x01, 0x00, static_cast<uint8_t>(text.size())};
    for (char c : text) d.push_back(static_cast<uint8_t>(c));
    return encode_frame({0x17, 0x00, 0x01, 0x00}, d);
  }
};

TEST_F(Transaction, NakGivesNakCodeAfterTheNakPause) {
  kv::clock::set_scale(1);
  // A time-out of a day: only the NAK can end the wait.
  auto f = start(kADay);
  feed(B({0x7E, 0x0E, 0x00, 0x21, 0x00, 0x00, 0x00, 0x2F, 0x7E}));
  const kv::test::Watchdog guard(kHangGuardMs, "the NAK did not end the wait");
  Outcome o = f.get();
  EXPECT_EQ(o.result, TransactResult::Nak);
  EXPECT_EQ(to_result_code(o.result), 6);
  EXPECT_EQ(s.dwNakCode.load(), 0x21u);
  EXPECT_GE(o.ms, 50u);
}

TEST_F(Transaction, ReplySplitOverBlocksOrBehindAnotherFrame) {
  auto reply = id_reply("KESTRAVON SE964");
  for (size_t split : {size_t{1}, size_t{5}, reply.size() - 1}) {
    auto f = start(4000);
    // An unrelated frame first: same command, other sub2.
    feed(encode_frame({0x17, 0x00, 0x02, 0x00}, B({1, 2, 3})));
    feed(std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<long>(split)));
    // Time for the waiter to take the part for a reply; nothing says it looked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "split " << split;
    feed(std::vector<uint8_t>(reply.begin() + static_cast<long>(split), reply.end()));
    Outcome o = f.get();
    EXPECT_EQ(o.result, TransactResult::Reply);
    ASSERT_EQ(o.data.size(), 19u);
    EXPECT_EQ(std::string(o.data.begin() + 4, o.data.end()), "KESTRAVON SE964");
  }
}

TEST_F(Transaction, NakWithoutItsClosingFlagDoesNotCount) {
  auto f = start(4000);
  // The NAK is cut short by the reply's opening flag: a bad frame, never a NAK.
  feed(B({0x7E, 0x0E, 0x00, 0x21, 0x00}));
  auto reply = id_reply("X");
  feed(reply);
  Outcome o = f.get();
  EXPECT_EQ(o.result, TransactResult::Reply);
  EXPECT_EQ(s.dwNakCode.load(), 0u);
}

TEST_F(Transaction, NakThenReplyInTheSameBlockIsAReply) {
  auto f = start(4000);
  auto block = B({0x7E, 0x0E, 0x00, 0x21, 0x00, 0x00, 0x00, 0x2F, 0x7E});
  auto reply = id_reply("Y");
  block.insert(block.end(), reply.begin(), reply.end());
  feed(block);
  EXPECT_EQ(f.get().result, TransactResult::Reply);
}

TEST_F(Transaction, SilenceTimesOutAtTheTimeOut) {
  kv::clock::set_scale(2);
  s.nReplyTimeout = static_cast<int32_t>(kADay);  // the slot's own time-out, which the call's must replace
  auto f = start(3000);
  const kv::test::Watchdog guard(kHangGuardMs, "the call waited for the slot's time-out");
  Outcome o = f.get();
  EXPECT_EQ(o.result, TransactResult::NoReply);
  EXPECT_EQ(to_result_code(o.result), 7);
  EXPECT_GE(o.ms, 3000u);
}

TEST_F(Transaction, ZeroTimeOutUsesTheDefaultOrEndsAtOnce) {
  auto f = start(0);  // nReplyTimeout is -1: no wait at all
  {
    // -1 taken for a time-out is a wait without end.
    const kv::test::Watchdog guard(kHangGuardMs, "a time-out of 0 with nReplyTimeout -1 waited");
    EXPECT_EQ(f.get().result, TransactResult::NoReply);
  }
  s.nReplyTimeout = 60000;  // the reply below ends the wait long before
  f = start(0);
  feed(id_reply("Z"));
  EXPECT_EQ(f.get().result, TransactResult::Reply);
}

TEST_F(Transaction, ReplyDataIsClampedToWhatArrivedAndToTheBuffer) {
  // Announces 200 bytes but carries 3.
  std::vector<uint8_t> inner = {0x17, 0x00, 0x01, 0x00, 0x00, 0xC8, 0x41, 0x42, 0x43};
  std::vector<uint8_t> wire = {0x7E};
  wire.insert(wire.end(), inner.begin(), inner.end());
  wire.push_back(xor_check(inner.data(), inner.size()));
  wire.push_back(0x7E);
  auto f = start(4000);
  feed(wire);
  Outcome o = f.get();
  EXPECT_EQ(o.result, TransactResult::Reply);
  EXPECT_EQ(o.announced, 200);
  EXPECT_EQ(o.data, B({0x41, 0x42, 0x43}));

  // Carries 40 bytes into a buffer of 16.
  f = start(4000, 16);
  feed(encode_frame({0x17, 0x00, 0x01, 0x00}, std::vector<uint8_t>(40, 0x55)));
  o = f.get();
  EXPECT_EQ(o.result, TransactResult::Reply);
  EXPECT_EQ(o.data, std::vector<uint8_t>(16, 0x55));
}

TEST_F(Transaction, AcknowledgementsLeaveAWaitingSearchAlone) {
  auto f = start(4000);
  // The reply, then in the same block a frame that asks for acknowledgement.
  auto block = id_reply("W");
  auto ask = encode_frame({0x20, 0x00, 0x00, 0x04}, B({0x01}));
  block.insert(block.end(), ask.begin(), ask.end());
  feed(block);
  EXPECT_EQ(f.get().result, TransactResult::Reply);
  EXPECT_EQ(sent(), B({0x7E, 0x91, 0, 0, 0, 0, 0, 0x91, 0x7E}));
}

TEST_F(Transaction, ClosedPortFailsAtOnceWithoutPause) {
  s.commOpen = false;
  s.dwCmdPause = kADay;
  const kv::test::Watchdog guard(kHangGuardMs, "a closed port waited out the command pause");
  EXPECT_EQ(SendCommandAndWait(s, command("HOSTLINK_CMD"), nullptr, 0), TransactResult::PortClosed);
  EXPECT_EQ(to_result_code(TransactResult::PortClosed), 5);
}

TEST_F(Transaction, FullTransmitRingWaitsThenFailsAndKeepsItsBytes) {
  kv::clock::set_scale(2);  // the room made below must come well inside the write deadline
  // Fill the ring up to a few bytes of room; nobody drains it.
  std::vector<uint8_t> big(kTxRingSize - 1 - 4, 0x33);
  ASSERT_TRUE(QueueTransmit(s, big.data(), big.size()));
  uint64_t t0 = kv::clock::now_ms();
  CommandDescriptor cmd = command("HOSTLINK_CMD");
  EXPECT_EQ(SendCommandAndWait(s, cmd, nullptr, 0), TransactResult::PortClosed);
  uint64_t took = kv::clock::now_ms() - t0;
  EXPECT_GE(took, write_deadline_ms(9));
  EXPECT_EQ(sent(), big);  // nothing given up, nothing half-queued

  // With room made while it waits, the command goes out.
  ASSERT_TRUE(QueueTransmit(s, big.data(), big.size()));
  std::atomic<pid_t> tid{0};
  auto f = std::async(std::launch::async, [&] {
    tid = kv::test::thread_id();
    return SendCommandAndWait(s, cmd, nullptr, 0);
  });
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));  // waiting for room
  {
    std::lock_guard<std::mutex> tx(s.csTx);
    s.dwTxOut = (s.dwTxOut + 100) % s.dwTxSize;
  }
  s.hTxRoom->set();
  EXPECT_EQ(f.get(), TransactResult::Reply);
}

namespace {
double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}  // namespace

TEST_F(Transaction, WaitingBehindAnIncompleteFrameDoesNotSpin) {
  auto f = start(4000);
  feed(B({0x7E, 0x17, 0x00, 0x01, 0x00, 0x00, 0x01}));  // a reply that stops half-way
  // CPU time of the waiting thread alone, not wall time: a blocked thread
  // uses next to none, a spinning one most of its share of the 300 ms.
  const double c0 = cpu_ms(waiter_cpu);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the interval the CPU time is taken over
  EXPECT_LT(cpu_ms(waiter_cpu) - c0, 60.0);  // the waiting thread blocks
  EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  feed(B({0x41, 0x56, 0x7E}));  // 0x17 ^ 0x01 ^ 0x01 ^ 0x41 = 0x56
  Outcome o = f.get();
  EXPECT_EQ(o.result, TransactResult::Reply);
  EXPECT_EQ(o.data, B({0x41}));
}

TEST_F(Transaction, AcknowledgementsDoNotPauseTheReceivePath) {
  s.dwCmdPause = kADay;  // a pause would hold up the reader
  const kv::test::Watchdog guard(kHangGuardMs, "an acknowledgement waited out the command pause");
  feed(encode_frame({0x20, 0x00, 0x00, 0x04}, B({0x01})));
  EXPECT_EQ(sent(), B({0x7E, 0x91, 0, 0, 0, 0, 0, 0x91, 0x7E}));
}
