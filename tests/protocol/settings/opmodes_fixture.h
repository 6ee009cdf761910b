// A connection to scanner-sim posing as a chosen model, and helpers to read
// back what the library sent.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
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

class OpModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_slots_as_new();
    kv::clock::set_scale(10);
    sim = std::make_unique<kv::test::SimProcess>();
    connect_as(12);
  }
  void TearDown() override {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    sim.reset();
    kv::clock::set_scale(1);
  }

  // (Re)connects with the simulator posing as model `index` of the model
  // table; the log starts empty.
  void connect_as(int index) {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    h = KV_INVALID_HCONNECT;
    ctl("model " + std::to_string(index));
    const std::string port = sim->port_name() + ":115200";
    h = SearchCOMA(port.c_str());
    ASSERT_NE(h, KV_INVALID_HCONNECT);
    ASSERT_EQ(slot_from_handle(h)->nModel.load(), index);
    sim->clear_log();
  }

  void ctl(const std::string& line) { ASSERT_TRUE(sim->command(line)) << line; }
  std::string stored(const std::string& family, const std::string& item) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim->command("setting-get " + family + " " + item, reply));
    if (reply.empty()) return {};
    const std::string& last = reply.back();
    return last.size() > 3 ? last.substr(3) : std::string();
  }

  std::vector<DecodedFrame> sent() {
    std::vector<DecodedFrame> out;
    for (const auto& wire : sim->host_frames())
      if (auto f = decode_frame(wire.data(), wire.size())) out.push_back(*f);
    return out;
  }
  // Data of every host frame with these command bytes, as hex.
  std::vector<std::string> sent_hex(uint8_t cmd, uint8_t sub = 0, uint8_t sub2 = 0) {
    std::vector<std::string> out;
    for (const auto& f : sent())
      if (f.head.cmd == cmd && f.head.sub == sub && f.head.sub2 == sub2) out.push_back(kv::test::to_hex(f.data));
    return out;
  }
  // Command bytes of every host frame, in order ("C9", "88", ...).
  std::vector<std::string> sent_commands() {
    std::vector<std::string> out;
    for (const auto& f : sent()) out.push_back(kv::test::to_hex(Bytes{f.head.cmd}));
    return out;
  }
  std::vector<std::string> wire_hex() {
    std::vector<std::string> out;
    for (const auto& w : sim->host_frames()) out.push_back(kv::test::to_hex(w));
    return out;
  }

  std::unique_ptr<kv::test::SimProcess> sim;
  HConnect h = KV_INVALID_HCONNECT;
};

inline std::string repeat(const char* byte, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(" ") + byte;
  return s;
}

template <typename F>
uint64_t elapsed_ms(F&& f) {
  const uint64_t t0 = kv::clock::now_ms();
  f();
  return kv::clock::now_ms() - t0;
}

// A settings record with every byte set to b.
template <typename Rec>
Rec filled(uint8_t b) {
  Rec r;
  std::memset(&r, b, sizeof r);
  return r;
}

}  // namespace kv::proto::test
