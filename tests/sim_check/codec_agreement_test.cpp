// The simulator's frame code and the protocol library's codec must agree,
// byte for byte, in both directions over a real (pseudo-terminal) port.
#include <gtest/gtest.h>
#include <platform/serial.h>
#include <protocol/frame_codec.h>

#include <algorithm>
#include <string>

#include "port_helpers.h"
#include "sim_process.h"
#include "wire/frame_reader.h"
#include "wire/wire_codec.h"

using kv::test::hex;
using kv::test::SimProcess;
using kv::test::to_hex;

namespace {

// One frame as its four header bytes and its data; `what` labels the failures.
struct Case {
  const char* what;
  uint8_t cmd, sub, sub2, pad;
  std::vector<uint8_t> data;
};

// 512 bytes, 0..255 then 255..0, so the data holds every byte value, flag and escape bytes
// included, with FF FF and 00 00 each back to back.
std::vector<uint8_t> all_byte_values() {
  std::vector<uint8_t> v;
  for (int i = 0; i < 256; ++i) v.push_back(static_cast<uint8_t>(i));
  for (int i = 255; i >= 0; --i) v.push_back(static_cast<uint8_t>(i));
  return v;
}

// Frames a host sends (pad 0).
std::vector<Case> host_cases() {
  return {
      {"Get ID, model", 0xD6, 0x00, 0x01, 0x00, {0x00, 0x01, 0x00, 0x00}},
      {"HTD_ACK", 0x91, 0x00, 0x00, 0x00, {}},
      {"Trigger on", 0x80, 0x02, 0x00, 0x00, {0x01}},
      {"data 7E", 0x80, 0x00, 0x00, 0x00, {0x7E}},
      {"check 11", 0x80, 0x00, 0x00, 0x00, {0x90}},
      {"special header bytes", 0x11, 0x13, 0x06, 0x00, {0x15, 0x5C}},
      {"Bluetooth base query", 0xD6, 0xFF, 0xFF, 0x00, {0xFF, 0x00, 0x00, 0x00}},
      {"every byte value", 0x95, 0x00, 0x62, 0x00, all_byte_values()},
  };
}

// Frames a device sends: also with the acknowledgement and CRC-16 pad bits.
std::vector<Case> device_cases() {
  // The added cases set pad bit 0x04, 0x10 or both (0x14), and the last is a DTH_NAK with an empty
  // body.
  auto v = host_cases();
  v.push_back({"decode data", 0x14, 0x00, 0x00, 0x00, {0x41, 0x42}});
  v.push_back({"asks for ACK", 0x14, 0x00, 0x00, 0x04, {0x31, 0x0D}});
  v.push_back({"CRC-16", 0x14, 0x00, 0x00, 0x10, {0x31, 0x32, 0x33}});
  v.push_back({"CRC-16, asks for ACK, every byte value", 0x0F, 0x1A, 0x02, 0x14, all_byte_values()});
  v.push_back({"DTH_NAK 21", 0x0E, 0x00, 0x21, 0x00, {}});
  return v;
}

// The layout the "frame" control command takes in hex: "decode data" gives 14 00 00 00 41 42.
std::vector<uint8_t> header_and_data(const Case& c) {
  std::vector<uint8_t> v(4 + c.data.size());
  v[0] = c.cmd;
  v[1] = c.sub;
  v[2] = c.sub2;
  v[3] = c.pad;
  std::copy(c.data.begin(), c.data.end(), v.begin() + 4);
  return v;
}

}  // namespace

// Runs without a simulator: both encoders are called in this process on the same header and data.
TEST(CodecAgreement, BothEncodersWriteTheSameBytes) {
  for (const auto& c : device_cases()) {
    if (c.pad & 0x10) continue;  // the library only writes host frames, which carry the XOR byte
    const auto lib = kv::proto::encode_frame({c.cmd, c.sub, c.sub2, c.pad}, c.data);
    const auto sim = kvsim::wire::encode({c.cmd, c.sub, c.sub2, c.pad, c.data});
    EXPECT_EQ(to_hex(lib), to_hex(sim)) << c.what;
  }
}

TEST(CodecAgreement, HostFramesReachTheSimulatorIntact) {
  // The size check below expects the log to hold the host frames and nothing else.
  SimProcess sim({"--fault", "silence"});
  ASSERT_TRUE(sim.running());
  auto port = simcheck::open_port(sim);
  ASSERT_TRUE(port);
  const auto cases = host_cases();
  std::vector<std::vector<uint8_t>> sent;
  for (const auto& c : cases) {
    sent.push_back(kv::proto::encode_frame({c.cmd, c.sub, c.sub2, c.pad}, c.data));
    // Every frame is written before any is checked, so the simulator must split one continuous
    // stream at the frame flags.
    ASSERT_TRUE(simcheck::write_all(*port, sent.back())) << c.what;
  }
  ASSERT_TRUE(sim.wait_host_frames(cases.size(), 3000));
  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(frames[i].from_host && frames[i].framed) << cases[i].what;
    EXPECT_TRUE(frames[i].check_ok) << cases[i].what;  // the simulator's own check agrees
    EXPECT_EQ(to_hex(frames[i].bytes), to_hex(sent[i])) << cases[i].what;
    // The simulator's reader takes the library's bytes apart into the same frame.
    kvsim::wire::FrameReader reader;
    std::vector<kvsim::wire::ReadItem> items;
    reader.feed(frames[i].bytes.data(), frames[i].bytes.size(), items);
    ASSERT_EQ(items.size(), 1u) << cases[i].what;
    EXPECT_EQ(to_hex(items[0].frame.data), to_hex(cases[i].data)) << cases[i].what;
  }
}

TEST(CodecAgreement, SimulatorFramesDecodeInTheLibrary) {
  SimProcess sim;
  ASSERT_TRUE(sim.running());
  auto port = simcheck::open_port(sim);
  ASSERT_TRUE(port);
  for (const auto& c : device_cases()) {
    // The simulator builds the frame from the hex itself, and exactly one frame is read back from
    // the port within 2 s.
    ASSERT_TRUE(sim.command("frame " + to_hex(header_and_data(c)))) << c.what;
    const auto wire = simcheck::read_frames(*port, 1, 2000);
    const auto decoded = kv::proto::decode_frame(wire.data(), wire.size(), true);
    ASSERT_TRUE(decoded) << c.what << ": " << to_hex(wire);
    EXPECT_TRUE(decoded->check_ok) << c.what;
    EXPECT_EQ(decoded->head, (kv::proto::FrameHead{c.cmd, c.sub, c.sub2, c.pad})) << c.what;
    EXPECT_EQ(decoded->length, c.data.size()) << c.what;
    EXPECT_EQ(to_hex(decoded->data), to_hex(c.data)) << c.what;
  }
  // A check the simulator spoils on purpose is caught by the library, XOR and CRC alike.
  for (const char* head : {"0F 00 00 00", "14 00 00 10 31 32"}) {
    ASSERT_TRUE(sim.command(std::string("frame badcheck ") + head));
    const auto wire = simcheck::read_frames(*port, 1, 2000);
    const auto decoded = kv::proto::decode_frame(wire.data(), wire.size(), true);
    ASSERT_TRUE(decoded) << head;
    EXPECT_FALSE(decoded->check_ok) << head;
  }
}
