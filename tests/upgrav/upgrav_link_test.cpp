// The serial link's ring, reads and drain, and the frame reader, fed through
// a pseudo-terminal the test drives itself or straight into the ring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_ring.h"
#include "platform/thread.h"
#include "pty_pair.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_frames.h"
#include "upgrav/upgrade_run.h"
#include "upgrav/upgrav.h"
#include "watchdog.h"

using namespace kv::upg;
using kv::test::PtyPair;

namespace {

std::vector<uint8_t> H(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

void feed(const std::vector<uint8_t>& b) { upg_on_receive(b.data(), b.size()); }

class RingOnly : public ::testing::Test {
 protected:
  void SetUp() override { upg_clear_ring(); }
  void TearDown() override { upg_clear_ring(); }
};

class OpenPort : public ::testing::Test {
 protected:
  PtyPair pty_{9};
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    ASSERT_EQ(upg_open_port("\\\\.\\COM9", 115200), 0);
  }
  void TearDown() override { upg_close_port(); }
  // Waits until the reader thread moved `n` bytes into the ring.
  bool wait_ring(size_t n) {
    for (int i = 0; i < 200 && upg_ring_count() < n; ++i) kv::clock::sleep(10);
    return upg_ring_count() >= n;
  }
};

}  // namespace

TEST_F(OpenPort, BytesArriveThroughTheReaderThread) {
  ASSERT_TRUE(pty_.write(H({0x00, 0x41, 0xFF})));
  EXPECT_EQ(ReadCommData(1000), 0x00) << "a NUL byte is a byte";
  EXPECT_EQ(ReadCommData(1000), 0x41);
  EXPECT_EQ(ReadCommData(1000), 0xFF);
  EXPECT_EQ(WriteToComm(H({1, 2, 3}).data(), 3), 3);
  EXPECT_TRUE(upg_sent_since_receive());
  EXPECT_EQ(pty_.read(3, 2000), H({1, 2, 3}));
}

TEST_F(OpenPort, FiveThousandBytesLeaveTheLast4095) {
  std::vector<uint8_t> burst(5000);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(pty_.write(burst));
  ASSERT_TRUE(wait_ring(4095));
  kv::clock::sleep(100);  // for the rest of the burst to come in: nothing counts past a full ring
  EXPECT_EQ(upg_ring_count(), 4095u);
  for (size_t i = 5000 - 4095; i < 5000; ++i) ASSERT_EQ(ReadCommData(100), burst[i]) << i;
  EXPECT_EQ(ReadCommData(50), -1);
}

TEST_F(OpenPort, DrainEndsAfterASecondOfSilenceAndAtANul) {
  ASSERT_TRUE(pty_.write(H({1, 2, 3})));
  ASSERT_TRUE(wait_ring(3));
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(upg_drain_input(), 1);
  EXPECT_GE(kv::clock::now_ms() - t0, 950u);
  EXPECT_EQ(upg_ring_count(), 0u);

  ASSERT_TRUE(pty_.write(H({0x00, 0x55})));
  ASSERT_TRUE(wait_ring(2));
  upg_drain_input();
  EXPECT_EQ(upg_ring_count(), 1u) << "the NUL ended it: the byte after it is still there";
  EXPECT_EQ(ReadCommData(100), 0x55);
}

// The drain behind upg_drain_input is the ring link's. Given a limit of an
// hour, the second of silence still ends it: a drain that only its limit
// ended would run into the hang guard.
TEST(LinkDrain, ASecondOfSilenceEndsItLongBeforeALimitOfAnHour) {
  kv::SerialRingLink link(16);
  const uint8_t bytes[3] = {1, 2, 3};
  link.put(bytes, sizeof bytes);
  const kv::test::Watchdog guard(120000, "a drain went on through a second of silence");
  const uint64_t t0 = kv::clock::now_ms();
  link.drain(1000, 3600000);
  EXPECT_GE(kv::clock::now_ms() - t0, 950u);
  EXPECT_EQ(link.count(), 0u);
}

TEST_F(OpenPort, DrainGivesUpOnAPeerThatNeverPauses) {
  std::atomic<bool> stop{false};
  kv::Thread chatter;
  chatter.start([&] {
    while (!stop && !kv::stop_requested()) {
      pty_.write(H({0x55}));
      kv::clock::sleep(50);  // a byte every 50 ms: never the second of silence
    }
  });
  uint64_t t0 = kv::clock::now_ms();
  upg_drain_input();
  uint64_t took = kv::clock::now_ms() - t0;
  stop = true;
  chatter.join();
  // The peer never pauses: that the drain returns at all shows its limit.
  EXPECT_GE(took, kDrainLimitMs - 100);
}

TEST(LinkLifecycle, CloseWithoutOpenAndTwice) {
  EXPECT_EQ(upg_close_port(), 0);
  EXPECT_EQ(upg_close_port(), 0);
  EXPECT_EQ(upg_open_port("COM200", 115200), -1) << "no such port";
  EXPECT_EQ(upg_open_port("", 115200), -1);
  EXPECT_FALSE(upg_port_is_open());
}

TEST(Setcom, KeepsTheDevicePath) {
  EXPECT_EQ(setcom(5), 8);
  EXPECT_STREQ(upg_port_text(), "\\\\.\\COM5");
  EXPECT_EQ(setcom(123), 10);
}

TEST(Setcom, CheckIf2DWithoutPortIsMinus2) {
  upg_set_port_text("");
  EXPECT_EQ(CheckIf2D(), -2);
  setcom(201);  // no such port
  EXPECT_EQ(CheckIf2D(), -2);
}

TEST_F(RingOnly, ReadOnEmptyRingWaitsItsTimeOut) {
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(ReadCommData(250), -1);
  uint64_t took = kv::clock::now_ms() - t0;
  EXPECT_GE(took, 240u);
}

TEST_F(RingOnly, ClearingTheRingResetsItsEvent) {
  feed(H({1, 2, 3}));
  upg_clear_ring();
  // Left set, the event would make this read return at once.
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(ReadCommData(200), -1);
  EXPECT_GE(kv::clock::now_ms() - t0, 190u);
}

TEST(FrameCheck, Cases) {
  struct Case {
    std::vector<uint8_t> bytes;
    int want;
  };
  const Case cases[] = {
      {H({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}), 1},
      {H({0x7E, 0x0E, 0, 0xB0, 0, 0, 0, 0xBE, 0x7E}), 1},
      {H({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0E, 0x7E}), 0},
      {H({0x7E, 0, 0, 0, 0, 0, 0, 0x7E}), 0},  // eight bytes are never a frame
  };
  for (const Case& c : cases) EXPECT_EQ(dth_check_frame(c.bytes.data(), c.bytes.size()), c.want);
  EXPECT_EQ(dth_check_frame(nullptr, 9), 0);
}

TEST_F(RingOnly, AckAndNakReplies) {
  feed(H({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  int code = -1;
  EXPECT_EQ(dth_wait_ack(500, &code), 1);
  feed(H({0x55, 0x7E, 0x0E, 0, 0xB0, 0, 0, 0, 0xBE, 0x7E}));
  EXPECT_EQ(dth_wait_ack(500, &code), 0);
  EXPECT_EQ(code, 0xB0);
  EXPECT_EQ(dth_wait_ack(300, &code), -1);
  FrameRead f;
  EXPECT_EQ(dth_read_frame(nullptr, 100), -2);
  EXPECT_EQ(dth_wait_reply(nullptr, 1, 100), -2);
  (void)f;
}

TEST_F(RingOnly, StuffedBytesAreRestored) {
  // Reply 17 00 01 with data 7E 5C 06 15 11 13, each stuffed; the check is
  // computed over the plain bytes and is itself stuffed when special.
  std::vector<uint8_t> plain = {0x17, 0x00, 0x01, 0x00, 0x00, 0x06, 0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13};
  uint8_t x = 0;
  for (uint8_t b : plain) x ^= b;
  plain.push_back(x);
  std::vector<uint8_t> wire = {0x7E};
  for (uint8_t b : plain) {
    int code = b == 0x7E ? 0 : b == 0x5C ? 1 : b == 0x06 ? 2 : b == 0x15 ? 3 : b == 0x11 ? 4 : b == 0x13 ? 5 : -1;
    if (code >= 0) {
      wire.push_back(0x5C);
      wire.push_back(static_cast<uint8_t>(code));
    } else {
      wire.push_back(b);
    }
  }
  wire.push_back(0x7E);
  feed(wire);
  FrameRead f;
  ASSERT_EQ(dth_read_frame(&f, 500), 0);
  EXPECT_EQ(f.cmd, 0x17);
  ASSERT_EQ(f.data_count, 6u);
  EXPECT_EQ(std::vector<uint8_t>(f.data, f.data + 6), H({0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13}));
}

TEST_F(RingOnly, AFrameRightAfterABadOneIsAccepted) {
  // A spoiled frame, then a good ACK at once: the failed candidate's closing
  // flag must not swallow the next frame.
  feed(H({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x33, 0x7E, 0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  int code = 0;
  EXPECT_EQ(dth_wait_ack(2000, &code), 1);  // a swallowed ACK would end in the time-out (-1)
  // The same with the good frame sharing the bad one's closing flag.
  feed(H({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x33, 0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  EXPECT_EQ(dth_wait_ack(2000, &code), 1);
}

TEST_F(RingOnly, WaitEndsAtTwiceItsTimeOutUnderConstantNoise) {
  std::atomic<bool> stop{false};
  kv::Thread noise;
  noise.start([&] {
    while (!stop && !kv::stop_requested()) {
      feed(H({0x7E, 0x55, 0x55}));  // flags and bytes, never a frame
      kv::clock::sleep(20);         // and again, all through the wait
    }
  });
  int code = 0;
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(dth_wait_ack(1000, &code), -1);
  uint64_t took = kv::clock::now_ms() - t0;
  stop = true;
  noise.join();
  // The noise never stops: that the wait returns at all shows its bound.
  EXPECT_GE(took, 990u);
}

TEST_F(RingOnly, GetIdParsingKeepsMissingFieldsAndBoundsCopies) {
  DeviceIdentity id{};
  std::strcpy(id.model, "OLD MODEL");
  std::strcpy(id.item2, "OLD ITEM");
  // Reply carrying ids 0 and 3 only.
  std::vector<uint8_t> data = {0, 0, 0, 4, 'Z', 'E', 'V', 'O', 0, 3, 0, 5, '1', '-', '2', '-', '3'};
  std::vector<uint8_t> plain = {0x17, 0x00, 0x01, 0x00, 0x00, static_cast<uint8_t>(data.size())};
  plain.insert(plain.end(), data.begin(), data.end());
  uint8_t x = 0;
  for (uint8_t b : plain) x ^= b;
  std::vector<uint8_t> wire = {0x7E};
  wire.insert(wire.end(), plain.begin(), plain.end());
  wire.push_back(x);
  wire.push_back(0x7E);
  feed(wire);
  ASSERT_EQ(dth_get_id(id.vendor, id.model, id.item2, id.firmware, 1000), 0);
  EXPECT_STREQ(id.vendor, "ZEVO");
  EXPECT_STREQ(id.firmware, "1-2-3");
  EXPECT_STREQ(id.model, "OLD MODEL");
  EXPECT_STREQ(id.item2, "OLD ITEM");

  // A value of 200 bytes and a length field beyond the data: both bounded.
  std::vector<uint8_t> d2 = {0, 1, 0, 200};
  for (int i = 0; i < 200; ++i) d2.push_back('M');
  d2.insert(d2.end(), {0, 3, 0, 250, 'X'});  // claims 250, carries 1
  plain = {0x17, 0x00, 0x01, 0x00, 0x10, 0x00};  // length field 4096
  plain.insert(plain.end(), d2.begin(), d2.end());
  x = 0;
  for (uint8_t b : plain) x ^= b;
  wire = {0x7E};
  for (uint8_t b : plain) {
    if (b == 0x7E || b == 0x5C || b == 0x06 || b == 0x15 || b == 0x11 || b == 0x13) {
      wire.push_back(0x5C);
      wire.push_back(b == 0x7E ? 0 : b == 0x5C ? 1 : b == 0x06 ? 2 : b == 0x15 ? 3 : b == 0x11 ? 4 : 5);
    } else {
      wire.push_back(b);
    }
  }
  wire.push_back(x);
  wire.push_back(0x7E);
  feed(wire);
  ASSERT_EQ(dth_get_id(id.vendor, id.model, id.item2, id.firmware, 1000), 0);
  EXPECT_EQ(std::strlen(id.model), kIdFieldSize - 1);
  EXPECT_STREQ(id.firmware, "X");
  EXPECT_EQ(dth_get_id(nullptr, id.model, id.item2, id.firmware, 100), -3);
  EXPECT_EQ(dth_get_id(id.vendor, id.model, id.item2, id.firmware, 300), -1);
}

TEST(VersionRule, Cases) {
  struct Case {
    const char* device;
    const char* package;
    bool os_check;
    int want;
  };
  const Case cases[] = {
      {"1-2.13-2.13", "1-2.20-2.20", true, 0},     // same first characters
      {"1-2.05-1.95", "1-2.07-2.01", true, 0},     // step from 1.9x to 2, OS by first character
      {"1-2.05-1.50", "1-2.07-2.01", false, -6},   // 1.50 to 2.01 does not fit
      {"1-2.05-1.95", "1-3.07-2.01", true, -5},    // OS part differs
      {"1-2.05-1.95", "1-3.07-2.01", false, 0},    // ... but the switch is off
      {"1-1.95-2.00", "1-2.10-2.00", true, 0},     // OS step rule
      {"1-1.95", "1-2.10-2.00", true, -6},         // fewer than two hyphens
      {"1-2.10-2.00", "1.2", true, -6},
      {"", "", true, -6},
      {"1-2-195", "1-2-201", true, -6},            // device part without "."
      {"1-295-200", "1-301-200", true, -5},        // OS part without "."
      {"1-2.00-", "1-2.00-2.00", true, -6},        // empty part
      {"1-2.00-x.95", "1-2.00-1.00", true, -6},    // no leading number
  };
  for (const Case& c : cases)
    EXPECT_EQ(upg_check_versions(c.device, c.package, c.os_check), c.want) << c.device << " / " << c.package;
}
