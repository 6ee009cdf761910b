// A library connection to a fresh scanner-sim, and helpers to look at the
// frames the library sent.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/kestravon.h"
#include "sim_connection.h"

namespace devtest {

using Bytes = std::vector<uint8_t>;
using kv::test::hex;
using kv::test::to_hex;

using kv::test::kScanBuild;
using kv::test::SentFrame;

class DeviceTest : public kv::test::SimConnectionTest {
 public:
  // Extra scanner-sim arguments for the whole test.
  virtual std::vector<std::string> sim_args() { return {}; }

  void SetUp() override {
    start_sim(sim_args());
    ASSERT_TRUE(sim->running());
    ASSERT_NO_FATAL_FAILURE(open());
    sim->clear_log();
  }

  // The value after `key` in the answer of "device-show".
  std::string device(const std::string& key) { return ctl_value("device-show", key); }

  // Host frames logged since the last clear, decoded.
  std::vector<SentFrame> sent() { return sent_frames(); }
};

}  // namespace devtest
