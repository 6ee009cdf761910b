// A connection to scanner-sim for the setting-group tests, and helpers to
// read back what the library sent.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "fresh_slots.h"
#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "protocol/kestravon.h"
#include "sim_process.h"

namespace kv::proto::test {

using Bytes = std::vector<uint8_t>;

class SettingsTest : public ::testing::Test {
 protected:
  // Extra scanner-sim arguments, e.g. {"--id", "KESTRAVON L814"}.
  virtual std::vector<std::string> sim_args() const { return {}; }

  void SetUp() override {
    reset_slots_as_new();
    kv::clock::set_scale(10);
    sim = std::make_unique<kv::test::SimProcess>(sim_args());
    const std::string port = sim->port_name() + ":115200";
    h = SearchCOMA(port.c_str());
    ASSERT_NE(h, KV_INVALID_HCONNECT);
    sim->clear_log();
  }
  void TearDown() override {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    sim.reset();
    kv::clock::set_scale(1);
  }

  // Control command that must succeed.
  void ctl(const std::string& line) { ASSERT_TRUE(sim->command(line)) << line; }
  std::string ctl_answer(const std::string& line) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim->command(line, reply)) << line;
    if (reply.empty()) return {};
    const std::string& last = reply.back();
    return last.size() > 3 ? last.substr(3) : std::string();
  }

  // Host frames, decoded, in order.
  std::vector<DecodedFrame> sent() {
    std::vector<DecodedFrame> out;
    for (const auto& wire : sim->host_frames())
      if (auto f = decode_frame(wire.data(), wire.size())) out.push_back(*f);
    return out;
  }
  // Data of every host frame with these command bytes.
  std::vector<Bytes> sent_data(uint8_t cmd, uint8_t sub = 0, uint8_t sub2 = 0) {
    std::vector<Bytes> out;
    for (const auto& f : sent())
      if (f.head.cmd == cmd && f.head.sub == sub && f.head.sub2 == sub2) out.push_back(f.data);
    return out;
  }
  std::vector<std::string> sent_hex(uint8_t cmd, uint8_t sub = 0, uint8_t sub2 = 0) {
    std::vector<std::string> out;
    for (const auto& d : sent_data(cmd, sub, sub2)) out.push_back(kv::test::to_hex(d));
    return out;
  }
  // Raw wire frames as hex.
  std::vector<std::string> wire_hex() {
    std::vector<std::string> out;
    for (const auto& w : sim->host_frames()) out.push_back(kv::test::to_hex(w));
    return out;
  }

  static std::string hexs(const Bytes& b) { return kv::test::to_hex(b); }

  std::unique_ptr<kv::test::SimProcess> sim;
  HConnect h = KV_INVALID_HCONNECT;
};

// Virtual milliseconds a call takes.
template <typename F>
uint64_t elapsed_ms(F&& f) {
  const uint64_t t0 = kv::clock::now_ms();
  f();
  return kv::clock::now_ms() - t0;
}

}  // namespace kv::proto::test
