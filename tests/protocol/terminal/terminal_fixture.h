// A library connection to a fresh scanner-sim, with helpers to read the
// frames the library sent, terminal frames included.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/api_connection.h"
#include "protocol/api_terminal.h"
#include "protocol/frame_codec.h"
#include "sim_connection.h"

namespace termtest {

using Bytes = std::vector<uint8_t>;
using kv::test::hex;
using kv::test::to_hex;

using kv::test::kScanBuild;
using kv::test::SentFrame;

// A terminal frame taken apart: 7E 80 80 00 00, 32-bit length, message, XOR, 7E.
struct TermFrame {
  uint32_t length = 0;
  Bytes message;
  bool check_ok = false;
};

inline std::optional<TermFrame> decode_term_frame(const Bytes& wire) {
  if (wire.size() < 11 || wire.front() != 0x7E || wire.back() != 0x7E) return std::nullopt;
  Bytes body;
  for (size_t i = 1; i + 1 < wire.size(); ++i) {
    if (wire[i] == 0x5C && i + 2 < wire.size()) {
      body.push_back(kv::proto::unescape_code(wire[++i]));
    } else {
      body.push_back(wire[i]);
    }
  }
  if (body.size() < 9 || body[0] != 0x80 || body[1] != 0x80 || body[2] != 0 || body[3] != 0) return std::nullopt;
  TermFrame t;
  t.length = uint32_t(body[4]) << 24 | uint32_t(body[5]) << 16 | uint32_t(body[6]) << 8 | body[7];
  t.message.assign(body.begin() + 8, body.end() - 1);
  t.check_ok = kv::proto::xor_check(body.data(), body.size() - 1) == body.back() && t.length == t.message.size();
  return t;
}

// UTF-16LE bytes of an ASCII text.
inline Bytes u16bytes(const std::string& s) {
  Bytes b;
  for (char c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  return b;
}

class SimTest : public kv::test::SimConnectionTest {
 public:
  void SetUp() override {
    start_sim();
    ASSERT_TRUE(sim->running());
    ASSERT_NO_FATAL_FAILURE(open());
    sim->clear_log();
  }

  // The value after `key ` among the data lines of `command`.
  std::string value(const std::string& command, const std::string& key) { return ctl_value(command, key); }

  // Waits (real time) for `n` host frames since the last clear.
  std::vector<Bytes> wire_after(size_t n) {
    sim->wait_host_frames(n, 3000);
    return sim->host_frames();
  }

  std::vector<SentFrame> sent() { return sent_frames(); }
};

}  // namespace termtest
