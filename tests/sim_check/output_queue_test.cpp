// The simulator's pacing of both directions, driven with chosen clock
// readings. Output: late wake-ups catch up, the average rate is the baud rate
// exactly, and idle time is never spent as a burst. Input: the host's bytes
// arrive one byte time apart, the last one when its bits have crossed the line.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "output_queue.h"

namespace {

using kvsim::InputQueue;
using kvsim::OutputQueue;

constexpr uint64_t kT0 = 1000000000ull;  // any non-zero start

class PacedQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    q_.set_pace(115200);  // 11520 bytes a second
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void push(size_t n, uint64_t due = 0, uint64_t pause = 0) {
    OutputQueue::Chunk c;
    c.bytes.assign(n, 0x55);
    c.due_ns = due;
    c.pause_before_ns = pause;
    q_.push(std::move(c));
  }
  // Pumps at `now` and returns how many bytes have reached the pipe so far.
  size_t pump_at(uint64_t now) {
    bool blocked = false;
    EXPECT_TRUE(q_.pump(fds_[1], now, [](const std::string&, const std::vector<uint8_t>&) {}, blocked));
    EXPECT_FALSE(blocked);
    uint8_t buf[65536];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) total_ += static_cast<size_t>(n);
    return total_;
  }

  int fds_[2] = {-1, -1};
  OutputQueue q_;
  size_t total_ = 0;
};

TEST_F(PacedQueue, LateWakeUpCatchesUpWithTheLine) {
  push(1152);  // 100 ms of line time
  EXPECT_EQ(pump_at(kT0), 1u);
  // 50 ms late: every byte whose time has come goes at once (bytes 0..576).
  EXPECT_EQ(pump_at(kT0 + 50000000), 577u);
  EXPECT_EQ(pump_at(kT0 + 100000000), 1152u);
  EXPECT_TRUE(q_.empty());
}

TEST_F(PacedQueue, AverageRateIsTheBaudRateExactly) {
  push(20000);
  pump_at(kT0);
  // Byte 11520 starts exactly one second after byte 0, not a nanosecond before.
  EXPECT_EQ(pump_at(kT0 + 1000000000 - 1), 11520u);
  EXPECT_EQ(pump_at(kT0 + 1000000000), 11521u);
  EXPECT_EQ(q_.next_due_ns(kT0 + 1000000000), kT0 + 1000000000 + 86806);  // 86805.55 ns, rounded up
}

TEST_F(PacedQueue, IdleLineGivesNoBurst) {
  push(10);
  pump_at(kT0);
  EXPECT_EQ(pump_at(kT0 + 2000000), 10u);
  ASSERT_TRUE(q_.empty());
  // A second of silence, then new bytes: they start from now, one at a time.
  const uint64_t later = kT0 + 1000000000;
  push(10);
  EXPECT_EQ(pump_at(later), 11u);
  EXPECT_EQ(q_.next_due_ns(later), later + 86806);
  EXPECT_EQ(pump_at(later + 86805), 11u);
  EXPECT_EQ(pump_at(later + 86806), 12u);
}

TEST_F(PacedQueue, DueTimeStartsTheRunAndLatenessCounts) {
  push(100, kT0 + 10000000);  // an answer delayed by 10 ms
  EXPECT_EQ(pump_at(kT0), 0u);
  EXPECT_EQ(q_.next_due_ns(kT0), kT0 + 10000000);
  // Woken 1 ms late: the bytes the line would have carried since the due time go now.
  EXPECT_EQ(pump_at(kT0 + 11000000), 12u);
}

TEST_F(PacedQueue, ChunkQueuedBehindAnotherFollowsWithoutAGap) {
  push(10);
  push(10);
  EXPECT_EQ(pump_at(kT0), 1u);
  // 20 byte times later both chunks are out, as one run on the line.
  EXPECT_EQ(pump_at(kT0 + 19 * 86806), 20u);
  EXPECT_TRUE(q_.empty());
}

TEST_F(PacedQueue, PauseCountsFromTheEndOfThePreviousChunkOnTheLine) {
  push(2);
  push(2, 0, 5000000);  // 5 ms after the first chunk has left the line
  pump_at(kT0);
  EXPECT_EQ(pump_at(kT0 + 86806), 2u);
  // The first chunk left the line at byte 2's start, kT0 + 173612.
  EXPECT_EQ(q_.next_due_ns(kT0 + 86806), kT0 + 173612 + 5000000);
  EXPECT_EQ(pump_at(kT0 + 173612 + 5000000 - 1), 2u);
  EXPECT_EQ(pump_at(kT0 + 173612 + 5000000), 3u);
}

TEST(UnpacedQueue, WritesEverythingAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  OutputQueue q;
  OutputQueue::Chunk c;
  c.bytes.assign(1000, 1);
  q.push(std::move(c));
  bool blocked = false;
  ASSERT_TRUE(q.pump(fds[1], kT0, [](const std::string&, const std::vector<uint8_t>&) {}, blocked));
  uint8_t buf[2048];
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 1000);
  EXPECT_TRUE(q.empty());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PacedInput, BytesArriveAsTheLineCarriesThem) {
  InputQueue q;
  q.set_pace(115200);  // 86805.55 ns a byte
  const std::vector<uint8_t> frame(1152, 0x41);  // 100 ms of line time
  q.push(frame.data(), frame.size(), kT0);
  std::vector<uint8_t> got;
  q.take(kT0, got);
  EXPECT_TRUE(got.empty()) << "nothing has crossed the line yet";
  EXPECT_EQ(q.next_due_ns(), kT0 + 86806);
  q.take(kT0 + 86805, got);
  EXPECT_TRUE(got.empty());
  q.take(kT0 + 86806, got);
  EXPECT_EQ(got.size(), 1u);
  // A late look takes everything that has arrived since, not more.
  q.take(kT0 + 50000000, got);
  EXPECT_EQ(got.size(), 576u);
  EXPECT_EQ(q.next_due_ns(), kT0 + 50086806);  // byte 577 ends one byte time later
  // The last byte arrives exactly 100 ms after the first one started.
  q.take(kT0 + 100000000 - 1, got);
  EXPECT_EQ(got.size(), 1151u);
  q.take(kT0 + 100000000, got);
  EXPECT_EQ(got, frame);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.next_due_ns(), 0u);
}

TEST(PacedInput, WritesWhileTheLineIsBusyQueueBehindAndIdleTimeIsNoCredit) {
  InputQueue q;
  q.set_pace(115200);
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  q.push(ten, 10, kT0);
  q.push(ten, 10, kT0 + 86806);  // written while the first ten are on the line
  std::vector<uint8_t> got;
  q.take(kT0 + 19 * 86806, got);
  EXPECT_EQ(got.size(), 19u);
  q.take(kT0 + 20 * 86806, got);
  EXPECT_EQ(got.size(), 20u);
  // A second of silence, then one byte: it needs its own byte time.
  const uint64_t later = kT0 + 1000000000;
  q.push(ten, 1, later);
  q.take(later, got);
  EXPECT_EQ(got.size(), 20u);
  q.take(later + 86806, got);
  EXPECT_EQ(got.size(), 21u);
}

TEST(PacedInput, UnpacedAndTakeAllHandEverythingOnAtOnce) {
  const uint8_t bytes[3] = {0x7E, 0x00, 0x7E};
  InputQueue unpaced;
  unpaced.push(bytes, 3, kT0);
  std::vector<uint8_t> got;
  unpaced.take(kT0, got);
  EXPECT_EQ(got.size(), 3u);

  InputQueue paced;
  paced.set_pace(9600);
  paced.push(bytes, 3, kT0);
  got.clear();
  paced.take_all(got);  // a raw hook times the line itself
  EXPECT_EQ(got.size(), 3u);
  EXPECT_TRUE(paced.empty());
  // The bytes handed on early still hold the line for what follows.
  paced.push(bytes, 1, kT0 + 1000);
  got.clear();
  paced.take(kT0 + 3 * 1041667, got);
  EXPECT_TRUE(got.empty());
  paced.take(kT0 + 4 * 1041667, got);
  EXPECT_EQ(got.size(), 1u);
}

}  // namespace
