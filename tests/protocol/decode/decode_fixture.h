// Decode delivery against scanner-sim: a connection opened through the API,
// a message target and a key sink that record what arrives, and small
// helpers to wait for things in real time.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "decode_state.h"
#include "blocked_thread.h"
#include "fresh_slots.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "protocol/kestravon.h"
#include "sim_process.h"

namespace kv::proto::test {

inline uint64_t now_ms() { return kv::clock::now_ms(); }

// Polls `cond` every millisecond for up to `ms` (real time).
inline bool wait_until(const std::function<bool()>& cond, uint32_t ms = 3000) {
  for (uint32_t i = 0; i < ms; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

inline std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// What the notify callbacks received, with the time of each call.
struct Deliveries {
  struct Call {
    HConnect h;
    std::vector<uint8_t> data;
    bool null_data;
    uint32_t user;
    uint64_t ms;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Call> calls;

  void add(HConnect h, const uint8_t* data, uint32_t n, uint32_t user) {
    std::lock_guard<std::mutex> lock(m);
    calls.push_back(
        {h, data ? std::vector<uint8_t>(data, data + n) : std::vector<uint8_t>{}, data == nullptr, user, now_ms()});
    cv.notify_all();
  }
  bool wait_count(size_t n, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() >= n; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m);
    calls.clear();
  }
  // The data bytes of every call so far.
  size_t bytes() {
    std::lock_guard<std::mutex> lock(m);
    size_t n = 0;
    for (const Call& c : calls) n += c.data.size();
    return n;
  }
  std::vector<Call> snapshot() {
    std::lock_guard<std::mutex> lock(m);
    return calls;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& c : snapshot()) out.push_back(text(c.data));
    return out;
  }
};

// The callbacks are plain functions: they report to the test's current record.
inline Deliveries*& current_deliveries() {
  static Deliveries* d = nullptr;
  return d;
}
inline void record_cb1(uint8_t* data, uint32_t n) { current_deliveries()->add(-1, data, n, 0); }
inline void record_cb2(HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
  current_deliveries()->add(h, data, n, user);
}

// A key sink that also notes when each key went down: keystrokes are typed
// on the reader thread, so the times tell when decode bytes arrived.
class TimedKeySink : public kv::keys::RecorderKeySink {
 public:
  void key(uint8_t vk, bool down) override {
    RecorderKeySink::key(vk, down);
    std::lock_guard<std::mutex> lock(tm_);
    if (down) times_.push_back(now_ms());
  }
  std::vector<uint64_t> down_times() {
    std::lock_guard<std::mutex> lock(tm_);
    return times_;
  }

 private:
  std::mutex tm_;
  std::vector<uint64_t> times_;
};

class DecodeSim : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_slots_as_new();
    kv::clock::set_scale(1);
    current_deliveries() = &got;
    recorder = std::make_shared<kv::messages::RecorderTarget>();
    wnd = kv::messages::register_target(recorder);
  }
  void TearDown() override {
    if (h != KV_INVALID_HCONNECT) Disconnect(h);
    kv::messages::unregister_target(wnd);
    kv::keys::set_key_sink(nullptr);
    current_deliveries() = nullptr;
  }

  // Starts the simulator and opens it; false (with a failure) when that fails.
  bool open(std::vector<std::string> args = {}) {
    sim = std::make_unique<kv::test::SimProcess>(std::move(args));
    std::string port = sim->port_name() + ":115200";
    h = SearchCOMA(port.c_str());
    EXPECT_NE(h, KV_INVALID_HCONNECT);
    if (h == KV_INVALID_HCONNECT) return false;
    s = slot_at_handle(h);
    sim->clear_log();
    return true;
  }
  bool sim_do(const std::string& line) {
    bool ok = sim->command(line);
    EXPECT_TRUE(ok) << line;
    return ok;
  }
  int32_t buffered() { return QueryDecodeDataLength(h); }
  // Once the reply to a command is in, so is all the simulator sent before
  // it: both travel the one line in order.
  bool all_received() { return CheckHostLink(h) == 0; }
  std::vector<std::string> host_hex() {
    std::vector<std::string> out;
    for (const auto& f : sim->host_frames()) out.push_back(kv::test::to_hex(f));
    return out;
  }

  std::unique_ptr<kv::test::SimProcess> sim;
  HConnect h = KV_INVALID_HCONNECT;
  ConnectionSlot* s = nullptr;
  Deliveries got;
  std::shared_ptr<kv::messages::RecorderTarget> recorder;
  HWindow wnd = 0;
};

}  // namespace kv::proto::test
