// A connection to scanner-sim for the setting-group tests, and helpers to
// read back what the library sent.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection.h"
#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "protocol/kestravon.h"
#include "sim_connection.h"

namespace kv::proto::test {

using Bytes = std::vector<uint8_t>;

class SettingsTest : public kv::test::SimConnectionTest {
 protected:
  // Extra scanner-sim arguments, e.g. {"--id", "KESTRAVON L814"}.
  virtual std::vector<std::string> sim_args() const { return {}; }

  void SetUp() override {
    start_sim(sim_args());
    ASSERT_NO_FATAL_FAILURE(open(":115200"));
    sim->clear_log();
  }

  // Host frames, decoded, in order.
  std::vector<DecodedFrame> sent() { return decoded(); }
  // Data of every host frame with these command bytes.
  std::vector<Bytes> sent_data(uint8_t cmd, uint8_t sub = 0, uint8_t sub2 = 0) {
    std::vector<Bytes> out;
    for (const auto& f : sent())
      if (f.head.cmd == cmd && f.head.sub == sub && f.head.sub2 == sub2) out.push_back(f.data);
    return out;
  }

  static std::string hexs(const Bytes& b) { return kv::test::to_hex(b); }
};

// Virtual milliseconds a call takes.
template <typename F>
uint64_t elapsed_ms(F&& f) {
  const uint64_t t0 = kv::clock::now_ms();
  f();
  return kv::clock::now_ms() - t0;
}

}  // namespace kv::proto::test
