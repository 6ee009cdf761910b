// Decode notify: whole decodes to callbacks or a window, cut by the gap or
// the terminator; the terminator read from the scanner; stopping.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "decode_fixture.h"

using namespace kv::proto;
using namespace kv::proto::test;
using kv::messages::WM_DECODE_BYTE;
using kv::messages::WM_DECODE_DATA;

TEST_F(DecodeSim, NoTerminatorOptionDeliversOneDecodeAfterTheGap) {
  ASSERT_TRUE(open());
  auto keys = std::make_shared<TimedKeySink>();
  kv::keys::set_key_sink(keys);
  EnableKeyboardEmulation(h, 1);
  // A 500 ms gap against bytes 10 ms apart: a loaded machine may stretch the
  // simulator's pauses many times over and the bytes still make one decode.
  const uint32_t option = (500u << 16) | 0x41;
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    got.clear();
    uint8_t buf[64] = {};
    const int32_t rc = kind == 1 ? EnableDecodeNotify(h, 0, option, buf, sizeof buf, record_cb1)
                                 : EnableDecodeNotify2(h, 0, option, buf, sizeof buf, 77, record_cb2);
    ASSERT_EQ(rc, 0);
    const size_t keys_before = keys->down_times().size();
    sim_do("decode plain 31 32 33 34 each 1 gap 10");
    ASSERT_TRUE(got.wait_count(1, 10000));
    ASSERT_TRUE(all_received());
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
    const auto downs = keys->down_times();
    ASSERT_EQ(downs.size(), keys_before + 4);
    auto calls = got.snapshot();
    ASSERT_EQ(calls.size(), 1u) << "one delivery for the whole decode";
    EXPECT_EQ(text(calls[0].data), "1234");
    if (kind == 2) {
      EXPECT_EQ(calls[0].h, h);
      EXPECT_EQ(calls[0].user, 77u);
    }
    EXPECT_GE(calls[0].ms - downs.back(), 490u) << "the gap ends the decode";
  }
}

TEST_F(DecodeSim, GivenTerminatorCutsEachDecodeRightAfterIt) {
  ASSERT_TRUE(open());
  struct Case {
    uint32_t option;
    const char* data;  // sent in one write
    std::vector<std::string> at_once, after_gap;
  };
  const Case cases[] = {
      {0xFF0D0021, "31 32 0D 33 34 0D 35", {"12\r", "34\r"}, {"5"}},
      {0x0A0D0021, "31 0D 32 0A 33", {"1\r2\n"}, {"3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    got.clear();
    uint8_t buf[64] = {};
    ASSERT_EQ(EnableDecodeNotify2(h, 0, c.option, buf, sizeof buf, 0, record_cb2), 0);
    const uint64_t t0 = now_ms();
    sim_do(std::string("decode plain ") + c.data);
    ASSERT_TRUE(got.wait_count(c.at_once.size() + c.after_gap.size(), 10000));
    auto calls = got.snapshot();
    EXPECT_GE(calls.back().ms - t0, 480u) << "the rest ends with the 500 ms gap";
    // All came in one write: the terminated decodes went out well before the
    // gap ended the rest.
    EXPECT_GE(calls[c.at_once.size()].ms - calls[c.at_once.size() - 1].ms, 250u)
        << "the terminator ends a decode without waiting";
    std::vector<std::string> all = c.at_once;
    all.insert(all.end(), c.after_gap.begin(), c.after_gap.end());
    EXPECT_EQ(got.texts(), all);
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  }
}

// A stream as long as the caller's buffer or longer, without the pause that
// ends a decode: every byte arrives, in order, in deliveries that each fit
// the buffer, even when the callback is slower than the stream.
TEST_F(DecodeSim, AStreamLongerThanTheBufferLosesNothing) {
  ASSERT_TRUE(open());
  static uint32_t hold_ms;
  auto slow_cb2 = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    record_cb2(h, data, n, user);
  };
  struct Case {
    uint32_t len;      // the caller's buffer
    const char* sent;  // the five bytes 30..34 repeated, and how they are written
    uint32_t hold_ms;  // how long each delivery keeps the callback
  };
  const Case cases[] = {
      {64, "repeat 13", 0},                          // the buffer's length plus one, in one write
      {64, "repeat 40 each 100 gap 10", 0},          // two decodes of 100 bytes, 10 ms apart
      {64, "repeat 200", 5},                         // the ring fills while a delivery runs
      {0x4000, "repeat 3277", 0},                    // 0x4001 bytes in one write
      {0x4000, "repeat 4000 each 10000 gap 10", 0},  // two decodes of 10,000 bytes, 10 ms apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.len) + " " + c.sent);
    got.clear();
    hold_ms = c.hold_ms;
    std::vector<uint8_t> buf(c.len);
    ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, buf.data(), c.len, 0, slow_cb2), 0);
    std::vector<std::string> reply;
    ASSERT_TRUE(sim->command(std::string("decode plain 30 31 32 33 34 ") + c.sent, reply));
    const size_t total = std::stoul(reply.back().substr(3));  // "ok N bytes in W writes"
    std::string want;
    for (size_t i = 0; i < total; ++i) want.push_back(static_cast<char>('0' + i % 5));
    auto delivered = [&] {
      size_t n = 0;
      for (const auto& call : got.snapshot()) n += call.data.size();
      return n;
    };
    EXPECT_TRUE(wait_until([&] { return delivered() >= total; }, 30000));
    std::string all;
    for (const auto& call : got.snapshot()) {
      EXPECT_LE(call.data.size(), c.len);
      all += text(call.data);
    }
    EXPECT_EQ(all.size(), total);
    EXPECT_TRUE(all == want) << "the bytes in order";
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  }
}

// Decodes that each end in CR LF, while a delivery is held up: every decode
// arrives in deliveries of its own (one longer than the buffer cut at the
// buffer's length), every byte once and in order, and never two deliveries at
// once. Meanwhile: nothing (a terminator ends the full buffer that waits),
// notify enabled again with the same buffer or a longer one while a full
// buffer waits, or notify stopped and started again in each callback while
// the next decode comes.
TEST_F(DecodeSim, EveryDecodeIsDeliveredOnItsOwnWhileADeliveryWaits) {
  ASSERT_TRUE(open());
  enum class Meanwhile { Nothing, SameBuffer, LongerBuffer, RestartInCallback };
  struct Case {
    const char* name;
    uint32_t len;                    // the caller's buffer
    std::vector<size_t> decodes;     // their lengths, CR LF included
    Meanwhile meanwhile;
    std::vector<size_t> deliveries;  // the lengths that arrive
  };
  const Case cases[] = {
      {"terminator ends a full buffer", 0x4000, {32768, 7, 1000, 5, 9, 3}, Meanwhile::Nothing,
       {16384, 16384, 7, 1000, 5, 9, 3}},
      {"the same buffer again", 64, {192, 5}, Meanwhile::SameBuffer, {64, 64, 64, 5}},
      {"a longer buffer", 64, {192, 5}, Meanwhile::LongerBuffer, {64, 100, 28, 5}},
      {"restarted in the callback", 64, {5, 12, 64, 3}, Meanwhile::RestartInCallback, {5, 12, 64, 3}},
  };
  static constexpr uint32_t kOption = 0x0A0D0021;  // the terminator CR LF
  static HConnect handle;
  static std::vector<uint8_t> buf;
  static std::atomic<bool> restart;
  static std::atomic<bool> overlapped;
  static std::atomic<int> inside, started, entered, released;
  static DecodeNotifyCallback2 self;
  // A slow caller: delivery k is held until the test has released more than
  // k of them, and then still takes 100 ms.
  self = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    const int k = started++;
    if (++inside > 1) overlapped = true;
    record_cb2(h, data, n, user);
    if (restart) {
      EnableDecodeNotify(handle, 0, 0, nullptr, 0, nullptr);
      EnableDecodeNotify2(handle, 0, kOption, buf.data(), static_cast<uint32_t>(buf.size()), 0, self);
    }
    ++entered;
    for (int i = 0; i < 20000 && released.load() <= k; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --inside;
  };
  auto parser_waits = [&](bool ring_full) {
    std::lock_guard<std::mutex> rx(s->csRx);
    return s->bNotifyAckWanted && (!ring_full || s->dwNotifyCount == s->dwDecodeSize);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    handle = h;
    buf.assign(c.len, 0);
    restart = c.meanwhile == Meanwhile::RestartInCallback;
    overlapped = false;
    inside = started = entered = released = 0;
    std::string want;
    std::vector<std::string> sends;  // one "send" line a decode
    for (size_t j = 0; j < c.decodes.size(); ++j) {
      std::string line = "send";
      for (size_t i = 0; i < c.decodes[j]; ++i) {
        const char b = i + 2 == c.decodes[j] ? '\r' : i + 1 == c.decodes[j] ? '\n' : 'a' + (i + j) % 26;
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(b));
        line += hex;
        want.push_back(b);
      }
      sends.push_back(line);
    }
    ASSERT_EQ(EnableDecodeNotify2(h, 0, kOption, buf.data(), c.len, 0, self), 0);
    if (restart) {
      // Each decode comes while the delivery before it is held, after its
      // callback started notify again.
      sim_do(sends[0]);
      for (size_t k = 0; k < sends.size(); ++k) {
        ASSERT_TRUE(wait_until([&] { return entered.load() > static_cast<int>(k); }, 10000));
        if (k + 1 < sends.size()) {
          sim_do(sends[k + 1]);
          // The parser stops at its terminator; a second delivery at once
          // would show meanwhile.
          wait_until([&] { return parser_waits(false) || started.load() > static_cast<int>(k) + 1; }, 5000);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        released = static_cast<int>(k) + 1;
      }
    } else {
      for (const std::string& line : sends) sim_do(line);
      // The first delivery is held until the bytes after it fill the ring
      // and stop the parser.
      EXPECT_TRUE(wait_until([&] { return entered.load() == 1 && parser_waits(true); }, 10000));
      static std::vector<uint8_t> longer(100);
      if (c.meanwhile == Meanwhile::SameBuffer) {
        EXPECT_EQ(EnableDecodeNotify2(h, 0, kOption, buf.data(), c.len, 0, self), 0);
      } else if (c.meanwhile == Meanwhile::LongerBuffer) {
        EXPECT_EQ(EnableDecodeNotify2(h, 0, kOption, longer.data(), 100, 0, self), 0);
      }
      released = 1 << 30;
    }
    EXPECT_TRUE(wait_until([&] { return got.bytes() >= want.size(); }, 10000));
    released = 1 << 30;
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
    std::vector<size_t> sizes;
    std::string all;
    for (const auto& call : got.snapshot()) {
      sizes.push_back(call.data.size());
      all += text(call.data);
    }
    EXPECT_EQ(sizes, c.deliveries);
    EXPECT_TRUE(all == want) << "every byte once, in order";
    EXPECT_FALSE(overlapped.load()) << "one delivery at a time";
  }
}

// Notify enabled again from each callback with a buffer of another length
// (63 and 64 bytes in turn): a short decode is delivered, its callback
// enables notify again while nothing waits (a new, empty ring), and a long
// decode fills that ring before the callback returns. No byte is
// overwritten before it is taken.
TEST_F(DecodeSim, ReEnabledWithAnotherLengthInTheCallbackLosesNothing) {
  ASSERT_TRUE(open());
  static HConnect handle;
  static std::vector<uint8_t> bufs[2] = {std::vector<uint8_t>(64), std::vector<uint8_t>(63)};
  static std::atomic<int> calls;
  static DecodeNotifyCallback2 self;
  static constexpr uint32_t kOption = 0xFF0A0021;  // the terminator LF
  handle = h;
  calls = 0;
  self = [](HConnect h, uint8_t* data, uint32_t n, uint32_t user) {
    record_cb2(h, data, n, user);
    std::vector<uint8_t>& next = bufs[++calls % 2];
    EnableDecodeNotify2(handle, 0, kOption, next.data(), static_cast<uint32_t>(next.size()), 0, self);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  ASSERT_EQ(EnableDecodeNotify2(h, 0, kOption, bufs[0].data(), 64, 0, self), 0);
  // 30 times a decode of 11 bytes and, 10 ms later, one of 300, each ending
  // in LF. Whether the parser reads on before the notify thread takes the
  // full ring is a race, so it takes a few cycles to show.
  std::string want;
  for (uint32_t cycle = 0; cycle < 30; ++cycle) {
    for (size_t len : {size_t{11}, size_t{300}}) {
      std::string line = "decode plain";
      for (size_t i = 0; i < len; ++i) {
        const char b = i + 1 == len ? '\n' : static_cast<char>('a' + (i + len + cycle) % 26);
        want.push_back(b);
        line += " " + kv::test::to_hex({static_cast<uint8_t>(b)});
      }
      sim_do(line + " after " + std::to_string(1 + cycle * 300 + (len == 11 ? 0 : 10)));
    }
  }
  EXPECT_TRUE(wait_until([&] { return got.bytes() >= want.size(); }, 20000));
  ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  std::string all;
  for (const auto& call : got.snapshot()) all += text(call.data);
  EXPECT_EQ(all.size(), want.size());
  EXPECT_TRUE(all == want) << "every byte once, in order";
}

TEST_F(DecodeSim, RefusedOptionsAndSizesChangeNothing) {
  ASSERT_TRUE(open());
  uint8_t buf[16];
  EXPECT_EQ(SetDecodeDataBufferSize(h, 1), 2);
  struct Case {
    uint32_t option;
    uint8_t* buf;
    uint32_t len;
  };
  const Case cases[] = {{3, buf, 16}, {0xF, buf, 16}, {0x320041, buf, 1}, {0x320041, nullptr, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(EnableDecodeNotify2(h, 0, c.option, c.buf, c.len, 0, record_cb2), 2);
    EXPECT_EQ(GetLastErrorCode(h), 2);
    EXPECT_FALSE(s->dwFlags.load() & kFlagNotify);
    EXPECT_EQ(s->dwDecodeSize, kDefaultDecodeSize);
  }
  EXPECT_TRUE(host_hex().empty()) << "nothing was asked of the scanner";
  EXPECT_EQ(EnableDecodeNotify(KV_INVALID_HCONNECT, 0, 1, buf, 16, nullptr), 10);
}

TEST_F(DecodeSim, WindowTakesPrecedenceOverTheCallback) {
  ASSERT_TRUE(open());
  uint8_t buf[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, wnd, 0x320041, buf, sizeof buf, 0, record_cb2), 0);
  sim_do("decode plain 31 32 33 34");
  ASSERT_TRUE(wait_until([&] { return recorder->count(WM_DECODE_DATA) == 1; }, 2000));
  // A byte message would have come as its byte did, before the data message.
  auto entries = recorder->entries();
  ASSERT_EQ(entries.size(), 1u) << "no WM_DECODE_BYTE, one WM_DECODE_DATA";
  EXPECT_EQ(entries[0].msg.id, 0x411u);
  EXPECT_TRUE(entries[0].sent);
  EXPECT_EQ(entries[0].msg.wparam, reinterpret_cast<intptr_t>(buf));
  EXPECT_EQ(entries[0].msg.lparam, 4);
  EXPECT_EQ(text(entries[0].data), "1234");
  EXPECT_TRUE(got.snapshot().empty()) << "the callback is not called";
}

TEST_F(DecodeSim, TerminatorReadFromTheScanner) {
  ASSERT_TRUE(open());
  struct Case {
    uint32_t option;
    const char* terminator;  // the scanner's item 01 00
    const char* data;
    std::vector<std::string> want;
    uint64_t min_ms;  // when the last decode may come at the earliest
  };
  const Case cases[] = {
      {0x1, "0D FF", "41 0D 42 0D", {"A\r", "B\r"}, 0},     // the default option
      {0x00C80011, "0D 0A", "31 32", {"12"}, 190},          // read, and a 200 ms gap
      {0x11, "0D 0A", "31 0D 0A 32", {"1\r\n", "2"}, 480},  // read, the default gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    got.clear();
    sim_do(std::string("setting-set output 01 00 ") + c.terminator);
    sim->clear_log();
    uint8_t buf[64] = {};
    // The read's own reply gets through (a read that timed out fails the call
    // and leaves the terminator as it was).
    ASSERT_EQ(EnableDecodeNotify2(h, 0, c.option, buf, sizeof buf, 0, record_cb2), 0);
    ASSERT_FALSE(host_hex().empty());
    EXPECT_EQ(host_hex().front(), "7E CC 00 00 00 00 04 01 00 00 00 C9 7E");
    EXPECT_EQ(s->bTerm[0], kv::test::hex(c.terminator)[0]);
    const uint64_t t0 = now_ms();
    sim_do(std::string("decode plain ") + c.data);
    ASSERT_TRUE(got.wait_count(c.want.size(), 2000));
    EXPECT_EQ(got.texts(), c.want);
    EXPECT_GE(got.snapshot().back().ms - t0, c.min_ms);
    ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  }
}

TEST_F(DecodeSim, AFailedTerminatorReadLeavesNotifyAsItWas) {
  ASSERT_TRUE(open());
  uint8_t before[64] = {}, refused[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, before, sizeof before, 5, record_cb2), 0);
  sim_do("fault nak 5 times 1");
  EXPECT_EQ(EnableDecodeNotify(h, wnd, 0x1, refused, sizeof refused, record_cb1), 6);
  EXPECT_EQ(GetLastErrorCode(h), 6);
  sim_do("decode plain 31 32");
  ASSERT_TRUE(got.wait_count(1, 2000));
  auto calls = got.snapshot();
  EXPECT_EQ(text(calls[0].data), "12");
  EXPECT_EQ(calls[0].user, 5u) << "still the earlier callback";
  EXPECT_EQ(recorder->entries().size(), 0u);
}

TEST_F(DecodeSim, StoppingWaitsForTheCallbackWithoutHoldingTheReceiveLock) {
  ASSERT_TRUE(open());
  static std::atomic<bool> in_callback{false}, release{false}, callback_done{false};
  in_callback = false;
  release = false;
  callback_done = false;
  auto held = [](HConnect, uint8_t*, uint32_t, uint32_t) {
    in_callback = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // held until the test lets go
    callback_done = true;
  };
  uint8_t buf[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, buf, sizeof buf, 0, held), 0);
  sim_do("decode plain 31 32");
  ASSERT_TRUE(wait_until([&] { return in_callback.load(); }));
  // While the stop waits for the callback, the reader still takes bytes
  // and the buffer calls still get the receive lock.
  std::atomic<bool> stopped{false};
  std::atomic<pid_t> stopper_tid{0};
  std::thread stopper([&] {
    stopper_tid = kv::test::thread_id();
    EXPECT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
    stopped = true;
  });
  EXPECT_TRUE(kv::test::wait_blocked(stopper_tid, kv::test::kLockCalls));
  sim_do("decode plain 33 34 35");
  EXPECT_TRUE(wait_until([&] { return QueryDecodeDataLength(h) == 5; }));
  EXPECT_FALSE(stopped.load());
  release = true;
  stopper.join();
  EXPECT_TRUE(callback_done.load()) << "the thread was waited for, not cut off";
  EXPECT_FALSE(s->dwFlags.load() & kFlagNotify);
}

TEST_F(DecodeSim, ACallbackMayStopNotifyItself) {
  ASSERT_TRUE(open());
  static HConnect handle;
  static std::atomic<int> calls{0};
  handle = h;
  calls = 0;
  auto stop_self = [](HConnect, uint8_t*, uint32_t, uint32_t) {
    ++calls;
    EnableDecodeNotify(handle, 0, 0, nullptr, 0, nullptr);
  };
  uint8_t buf[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, buf, sizeof buf, 0, stop_self), 0);
  sim_do("decode plain 31");
  ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
  ASSERT_TRUE(wait_until([&] { return !(s->dwFlags.load() & kFlagNotify); }));
  sim_do("decode plain 32");
  // Well past the 50 ms gap that would end a decode were notify still on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls.load(), 1);
  // And notify starts again afterwards.
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, buf, sizeof buf, 0, record_cb2), 0);
  sim_do("decode plain 33");
  ASSERT_TRUE(got.wait_count(1, 2000));
  EXPECT_EQ(got.texts(), std::vector<std::string>{"3"});
}

// The acknowledgement the notify thread gives the parser: the scan build
// makes it manual-reset at the open and sets it after every wake-up; the
// tool build makes it auto-reset when notify starts.
TEST_F(DecodeSim, NotifyAcknowledgementEventOfTheBuild) {
  ASSERT_TRUE(open());
#if KV_SCAN_BUILD
  ASSERT_NE(s->hNotifyAck, nullptr) << "made at the open";
#endif
  uint8_t buf[64] = {};
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0xFF0D0021, buf, sizeof buf, 0, record_cb2), 0);
  ASSERT_NE(s->hNotifyAck, nullptr);
  sim_do("decode plain 31 0D");
  ASSERT_TRUE(got.wait_count(1, 2000));
#if KV_SCAN_BUILD
  EXPECT_TRUE(wait_until([&] { return s->hNotifyAck->is_set(); })) << "manual-reset: the parser's wait leaves it set";
#else
  EXPECT_TRUE(wait_until([&] { return !s->hNotifyAck->is_set(); })) << "auto-reset: the parser's wait took it";
#endif
  // Either way the next decode is cut at its terminator again.
  sim_do("decode plain 32 0D 33");
  ASSERT_TRUE(got.wait_count(2, 2000));
  EXPECT_EQ(got.texts()[1], "2\r");
}

// WM_DECODE_DATA to a window whose owner pumps its own queue: the notify
// thread waits until the owner has handled the message; an owner that stops
// notify instead of pumping is not blocked by that wait.
TEST_F(DecodeSim, DecodeDataIsSentToTheWindowsOwner) {
  ASSERT_TRUE(open());
  std::string handled;
  // Tells which thread sends to the window.
  struct WatchedQueue : kv::messages::QueuedTarget {
    using QueuedTarget::QueuedTarget;
    intptr_t send(const kv::messages::Message& m) override {
      sender = kv::test::thread_id();
      return QueuedTarget::send(m);
    }
    std::atomic<pid_t> sender{0};
  };
  auto queue = std::make_shared<WatchedQueue>([&](const kv::messages::Message& m) -> intptr_t {
    if (m.id == WM_DECODE_DATA) handled.assign(reinterpret_cast<const char*>(m.wparam), static_cast<size_t>(m.lparam));
    return 0;
  });
  const HWindow owner = kv::messages::register_target(queue);
  uint8_t buf[64] = {};
  ASSERT_EQ(EnableDecodeNotify(h, owner, 0x320041, buf, sizeof buf, nullptr), 0);
  sim_do("decode plain 31 32 33");
  for (int i = 0; i < 40 && handled.empty(); ++i) queue->pump(50);
  EXPECT_EQ(handled, "123");

  // Not pumped: the send waits; stopping notify ends that wait.
  queue->sender = 0;
  sim_do("decode plain 34");
  ASSERT_TRUE(kv::test::wait_blocked(queue->sender, kv::test::kLockCalls));
  // The send has no time-out: that the call returns at all shows the wait ended.
  EXPECT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  handled.clear();
  queue->pump(0);
  EXPECT_TRUE(handled.empty()) << "the abandoned message is not handled later";
  kv::messages::unregister_target(owner);
}
