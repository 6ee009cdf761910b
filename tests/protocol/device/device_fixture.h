// A library connection to a fresh scanner-sim, and helpers to look at the
// frames the library sent.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "protocol/kestravon.h"
#include "sim_process.h"

namespace devtest {

using Bytes = std::vector<uint8_t>;
using kv::test::hex;
using kv::test::to_hex;

#if KV_SCAN_BUILD
constexpr bool kScanBuild = true;
#else
constexpr bool kScanBuild = false;
#endif

// A decoded host frame: the four command bytes and the data.
struct SentFrame {
  uint8_t cmd = 0, sub = 0, sub2 = 0, pad = 0;
  Bytes data;
};

class DeviceTest : public ::testing::Test {
 public:
  std::unique_ptr<kv::test::SimProcess> sim;
  HConnect h = KV_INVALID_HCONNECT;

  // Extra scanner-sim arguments for the whole test.
  virtual std::vector<std::string> sim_args() { return {}; }

  void SetUp() override {
    // The library's fixed waits (wake-up pause, 4 s time-outs) run ten times faster.
    kv::clock::set_scale(10);
    sim = std::make_unique<kv::test::SimProcess>(sim_args(), 7);
    ASSERT_TRUE(sim->running());
    h = SearchCOMA(sim->port_name().c_str());
    ASSERT_NE(h, KV_INVALID_HCONNECT) << "last error " << GetLastErrorCode(-1);
    sim->clear_log();
  }

  void TearDown() override {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    sim.reset();
    kv::clock::set_scale(1);
  }

  void ctl(const std::string& line) { ASSERT_TRUE(sim->command(line)) << line; }

  // The data lines of a control command's answer (the final "ok" line dropped).
  std::vector<std::string> ctl_lines(const std::string& line) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim->command(line, reply)) << line;
    if (!reply.empty()) reply.pop_back();
    return reply;
  }

  // The value after `key` in the answer of "device-show".
  std::string device(const std::string& key) {
    for (const auto& l : ctl_lines("device-show"))
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "?";
  }

  // Host frames logged since the last clear, as wire bytes.
  std::vector<Bytes> wire() { return sim->host_frames(); }

  // Host frames logged since the last clear, decoded.
  std::vector<SentFrame> sent() {
    std::vector<SentFrame> out;
    for (const auto& w : sim->host_frames()) {
      auto f = kv::proto::decode_frame(w.data(), w.size());
      if (!f) continue;
      out.push_back({f->head.cmd, f->head.sub, f->head.sub2, f->head.pad, f->data});
    }
    return out;
  }
};

}  // namespace devtest
