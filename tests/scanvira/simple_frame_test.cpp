// The simple frame against scanner-sim's second-generation mode, and its
// reply reading against replies the test plays itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "pty_pair.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/simple_frame.h"
#include "sim_process.h"

using namespace kv::scanvira;
using kv::test::hex;

namespace {

const std::vector<uint8_t> kGetIdData = hex("00 00 00 00 00 01 00 00 00 03 00 00");

}  // namespace

TEST(SimpleFrame, HostLinkFramesAgainstTheSecondGeneration) {
  kv::test::SimProcess sim({}, 24);
  ASSERT_TRUE(sim.running());
  ASSERT_EQ(SerialOpen("COM24", 115200), 0);
  // Get ID of vendor, model and firmware: 3 heads of 4 bytes and the texts
  // "ZEVO", "KESTRAVON F814", "KV2-1.00-2.10".
  EXPECT_EQ(SendSimpleFrame(0xD6, 0x00, 0x01, kGetIdData.data(), 12), 12 + 4 + 14 + 13);
  EXPECT_EQ(std::vector<uint8_t>(BlockBuffer(), BlockBuffer() + 8), hex("00 00 00 04 5A 45 56 4F"));
  ASSERT_TRUE(sim.wait_host_frames(1, 5000));
  EXPECT_EQ(sim.host_frames().back(), hex("7E D6 00 01 00 00 0C 00 00 00 00 00 01 00 00 00 03 00 00 D9 7E"));
  EXPECT_EQ(ReadSimpleReply(0x80, 0x05, 0x00, nullptr, 0), 9);
  ASSERT_TRUE(sim.wait_host_frames(2, 5000));
  EXPECT_EQ(sim.host_frames().back(), hex("7E 80 05 00 00 00 00 85 7E"));
}

TEST(SimpleFrame, RepliesAsTheyCome) {
  kv::test::PtyPair pty(26);
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(SerialOpen("COM26", 115200), 0);
  kv::clock::set_scale(2);  // the missing-byte cases wait 500 ms
  // The reply's check over 17, the three bytes, the length (with it, as the
  // scanner sends it, or without it, which the reader takes too) and the
  // data; special bytes go stuffed.
  auto reply = [](const std::vector<uint8_t>& data, int check_fix, bool with_length) {
    const size_t n = data.size();
    std::vector<uint8_t> plain = {0x17, 0x00, 0x01, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    plain.insert(plain.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (size_t i = 0; i < plain.size(); ++i)
      if (with_length || (i != 4 && i != 5)) x ^= plain[i];
    plain.push_back(static_cast<uint8_t>(x ^ check_fix));
    std::vector<uint8_t> wire = {0x7E};
    for (uint8_t b : plain) {
      uint8_t two[2];
      wire.insert(wire.end(), two, two + kv::proto::stuff_byte(b, two));
    }
    wire.push_back(0x7E);
    return wire;
  };
  std::vector<uint8_t> seventeen(17, 0x41);                 // length 0x11 goes stuffed
  std::vector<uint8_t> check_13 = {0x17 ^ 0x01 ^ 0x01 ^ 0x13};  // the check comes out as 13
  std::vector<uint8_t> full(kBlockBufferSize, 0x41), over(kBlockBufferSize + 1, 0x41);
  struct Case {
    const char* what;
    std::vector<uint8_t> device;
    int want;
    int first;  // the buffer's first byte afterwards, -1: not looked at
  };
  const Case cases[] = {
      {"5C 00 is one byte 7E", reply({0x7E}, 0, true), 1, 0x7E},
      {"check without the length", reply({0x7E}, 0, false), 1, 0x7E},
      {"wrong check", reply({0x7E}, 0x80, true), -5, -1},
      {"stuffed length", reply(seventeen, 0, true), 17, 0x41},
      {"stuffed check", reply(check_13, 0, true), 1, 0x04},
      {"a buffer full", reply(full, 0, true), static_cast<int>(kBlockBufferSize), 0x41},
      {"more than the buffer", reply(over, 0, true), -2, -1},
      {"not 7E", hex("55 17"), -3, -1},
      {"not 17", hex("7E 0F 00 00"), -4, -1},
      {"cut short", hex("7E 17 00 01 00 00 02 41"), -2, -1},
      {"nothing", {}, -2, -1},
  };
  for (const Case& c : cases) {
    SerialFlush();
    std::vector<uint8_t> sent;
    // The device answers once the frame is in, a piece at a time, so that a
    // reply longer than the ring is read while it comes.
    kv::test::PtyPair* p = &pty;
    std::thread device([p, &c, &sent] {
      sent = p->read(21, 5000);
      for (size_t off = 0; off < c.device.size(); off += 512) {
        const size_t n = std::min<size_t>(512, c.device.size() - off);
        p->write(std::vector<uint8_t>(c.device.begin() + static_cast<long>(off),
                                      c.device.begin() + static_cast<long>(off + n)));
        kv::clock::sleep(4);  // a piece at a time, as the device sends it
      }
    });
    EXPECT_EQ(SendSimpleFrame(0xD6, 0x00, 0x01, kGetIdData.data(), 12), c.want) << c.what;
    device.join();
    EXPECT_EQ(sent.size(), 21u) << c.what;
    if (c.first >= 0) {
      EXPECT_EQ(BlockBuffer()[0], c.first) << c.what;
    }
    while (ReadCommData(100) >= 0) SerialFlush();
  }

  struct Ack {
    const char* device;
    int want;
  };
  const Ack acks[] = {{"7E 0F 00 00", 9},  {"55", -3},       {"7E 0E 00 00", -4},
                      {"7E 0F 01 00", -5}, {"7E 0F 00 21", -6}, {"7E 0F", -2}};
  for (const Ack& a : acks) {
    SerialFlush();
    ASSERT_TRUE(pty.write(hex(a.device)));
    EXPECT_EQ(ReadSimpleReply(0x80, 0x05, 0x00, nullptr, 0), a.want) << a.device;
    EXPECT_EQ(pty.read(9, 2000), hex("7E 80 05 00 00 00 00 85 7E"));
  }
  // Frames carry at most 23 data bytes; nothing goes out otherwise.
  std::vector<uint8_t> big(24, 1);
  EXPECT_EQ(SendSimpleFrame(0xD6, 0, 1, big.data(), 24), -1);
  EXPECT_EQ(ReadSimpleReply(0x80, 5, 0, nullptr, 3), -1);
  EXPECT_TRUE(pty.read(1, 200).empty());
  kv::clock::set_scale(1);
}
