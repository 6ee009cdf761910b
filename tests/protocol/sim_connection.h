// A library connection to a scanner-sim started for one test, and helpers to
// look at what the library sent. The device, terminal and setting-group
// fixtures build on it; each starts the simulator and opens its port its own way.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fresh_slots.h"
#include "platform/clock.h"
#include "protocol/api_connection.h"
#include "protocol/frame_codec.h"
#include "sim_process.h"

namespace kv::test {

#if KV_SCAN_BUILD
constexpr bool kScanBuild = true;
#else
constexpr bool kScanBuild = false;
#endif

// A decoded host frame: the four command bytes and the data.
struct SentFrame {
  uint8_t cmd = 0, sub = 0, sub2 = 0, pad = 0;
  std::vector<uint8_t> data;
};

class SimConnectionTest : public ::testing::Test {
 public:
  std::unique_ptr<SimProcess> sim;
  HConnect h = KV_INVALID_HCONNECT;

  void TearDown() override {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    sim.reset();
    kv::clock::set_scale(1);
  }

  // Control command that must succeed.
  void ctl(const std::string& line) { ASSERT_TRUE(sim->command(line)) << line; }

  // The data lines of a control command's answer (the final "ok" line dropped).
  std::vector<std::string> ctl_lines(const std::string& line) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim->command(line, reply)) << line;
    if (!reply.empty()) reply.pop_back();
    return reply;
  }

  // What follows "ok " on the last line of a control command's answer.
  std::string ctl_answer(const std::string& line) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim->command(line, reply)) << line;
    if (reply.empty()) return {};
    const std::string& last = reply.back();
    return last.size() > 3 ? last.substr(3) : std::string();
  }

  // The value after `key ` among the data lines of `command`'s answer.
  std::string ctl_value(const std::string& command, const std::string& key) {
    for (const auto& l : ctl_lines(command))
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "?";
  }

  // Host frames logged since the last clear, as wire bytes.
  std::vector<std::vector<uint8_t>> wire() { return sim->host_frames(); }

  // The same as hex.
  std::vector<std::string> wire_hex() {
    std::vector<std::string> out;
    for (const auto& w : sim->host_frames()) out.push_back(to_hex(w));
    return out;
  }

  // Host frames logged since the last clear, decoded, in order.
  std::vector<kv::proto::DecodedFrame> decoded() {
    std::vector<kv::proto::DecodedFrame> out;
    for (const auto& w : sim->host_frames())
      if (auto f = kv::proto::decode_frame(w.data(), w.size())) out.push_back(*f);
    return out;
  }

  // The same with the command bytes taken apart.
  std::vector<SentFrame> sent_frames() {
    std::vector<SentFrame> out;
    for (const auto& f : decoded()) out.push_back({f.head.cmd, f.head.sub, f.head.sub2, f.head.pad, f.data});
    return out;
  }

  // Data of every host frame with these command bytes, as hex.
  std::vector<std::string> sent_hex(uint8_t cmd, uint8_t sub = 0, uint8_t sub2 = 0) {
    std::vector<std::string> out;
    for (const auto& f : decoded())
      if (f.head.cmd == cmd && f.head.sub == sub && f.head.sub2 == sub2) out.push_back(to_hex(f.data));
    return out;
  }

 protected:
  // Starts the simulator with every slot as new; the library's fixed waits
  // (wake-up pause, reply time-outs) run ten times faster.
  void start_sim(std::vector<std::string> args = {}) {
    kv::proto::test::reset_slots_as_new();
    kv::clock::set_scale(10);
    sim = std::make_unique<SimProcess>(std::move(args), 7);
  }

  // Opens the simulator's port, `mode` appended (e.g. ":115200").
  void open(const std::string& mode = "") {
    const std::string port = sim->port_name() + mode;
    h = SearchCOMA(port.c_str());
    ASSERT_NE(h, KV_INVALID_HCONNECT) << "last error " << GetLastErrorCode(-1);
  }
};

}  // namespace kv::test
