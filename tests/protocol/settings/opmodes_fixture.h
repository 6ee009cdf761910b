// A connection to scanner-sim posing as a chosen model, and helpers to read
// back what the library sent.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection.h"
#include "platform/clock.h"
#include "protocol/frame_codec.h"
#include "protocol/kestravon.h"
#include "sim_connection.h"

namespace kv::proto::test {

using Bytes = std::vector<uint8_t>;

class OpModesTest : public kv::test::SimConnectionTest {
 protected:
  void SetUp() override {
    start_sim();
    connect_as(12);
  }

  // (Re)connects with the simulator posing as model `index` of the model
  // table; the log starts empty.
  void connect_as(int index) {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    h = KV_INVALID_HCONNECT;
    ctl("model " + std::to_string(index));
    ASSERT_NO_FATAL_FAILURE(open(":115200"));
    ASSERT_EQ(slot_from_handle(h)->nModel.load(), index);
    sim->clear_log();
  }

  std::string stored(const std::string& family, const std::string& item) {
    return ctl_answer("setting-get " + family + " " + item);
  }

  std::vector<DecodedFrame> sent() { return decoded(); }
  // Command bytes of every host frame, in order ("C9", "88", ...).
  std::vector<std::string> sent_commands() {
    std::vector<std::string> out;
    for (const auto& f : sent()) out.push_back(kv::test::to_hex(Bytes{f.head.cmd}));
    return out;
  }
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
