// The decode buffer read by GetDecodeData: time-out, idle gap, lengths, and
// the buffer calls around it.
#include <atomic>
#include <memory>

#include "decode_fixture.h"
#include "watchdog.h"

using namespace kv::proto;
using namespace kv::proto::test;

namespace {

// Plain decode data: printable bytes, none of them a flag or an escape prefix.
std::string plain_hex(size_t n, size_t from = 0) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(kChars[(from + i) % (sizeof kChars - 1)]));
    out += buf;
  }
  return out;
}

// A time-out no test waits out: a call that took it would be named by a
// hang guard long before.
constexpr uint32_t kADay = 86'400'000;
constexpr uint32_t kHangGuardMs = 120'000;

}  // namespace

TEST_F(DecodeSim, GetDecodeDataTakesFromTheBufferAndLeavesTheRest) {
  ASSERT_TRUE(open());
  sim_do("decode plain " + plain_hex(12));
  ASSERT_TRUE(wait_until([&] { return buffered() == 12; }));
  uint8_t buf[10] = {};
  {
    // A time-out of a day: a full request returns without it.
    const kv::test::Watchdog guard(kHangGuardMs, "a full request waited for its time-out");
    EXPECT_EQ(GetDecodeData(h, buf, 10, kADay, 0), 10);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "0123456789");
  EXPECT_EQ(QueryDecodeDataLength(h), 2);
  EXPECT_EQ(GetLastErrorCode(h), 0);

  // The two left and nothing more: the time-out ends the call (no gap).
  uint8_t rest[10] = {};
  const uint64_t t1 = now_ms();
  EXPECT_EQ(GetDecodeData(h, rest, 10, 300, 0), 2);
  EXPECT_GE(now_ms() - t1, 280u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 2), "AB");
  EXPECT_EQ(QueryDecodeDataLength(h), 0);
}

TEST_F(DecodeSim, GetDecodeDataReturnsAGapAfterTheLastByte) {
  ASSERT_TRUE(open());
  auto keys = std::make_shared<TimedKeySink>();
  kv::keys::set_key_sink(keys);  // the key times tell when each byte arrived
  EnableKeyboardEmulation(h, 1);
  struct Case {
    int32_t gap;
    uint32_t timeout;
  };
  // The simulator sends its bytes 20 ms apart; the gaps and the time-out are
  // many times that, so a loaded machine that stretches those pauses still
  // delivers the five bytes as one run. With a gap the time-out is a day:
  // only the gap can end the call. With no gap only the time-out ends it.
  const Case cases[] = {{300, kADay}, {1000, kADay}, {0, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    std::vector<uint8_t> buf(100, 0);
    std::atomic<int32_t> n{-2};
    std::atomic<uint64_t> returned{0};
    const uint64_t t0 = now_ms();
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
      tid = kv::test::thread_id();
      n = GetDecodeData(h, buf.data(), 100, c.timeout, c.gap);
      returned = now_ms();
    });
    EXPECT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));  // waiting before the bytes come
    const size_t keys_before = keys->down_times().size();
    sim_do("decode plain 31 32 33 34 35 each 1 gap 20");  // five bytes over about 80 ms
    {
      const kv::test::Watchdog guard(kHangGuardMs, "the gap did not end the call");
      reader.join();
    }
    const auto downs = keys->down_times();
    ASSERT_GE(downs.size(), keys_before + 5);
    EXPECT_EQ(n.load(), 5) << "fewer than the length arrived";
    EXPECT_EQ(text(std::vector<uint8_t>(buf.begin(), buf.begin() + 5)), "12345");
    if (c.gap > 0) {
      EXPECT_GE(returned.load() - downs.back(), static_cast<uint64_t>(c.gap) - 10) << "the gap after the last byte";
    } else {
      EXPECT_GE(returned.load() - t0, c.timeout - 10) << "no gap: only the time-out ends it";
    }
  }
}

TEST_F(DecodeSim, NothingIsWrittenPastTheCallersLengthWhileBytesKeepArriving) {
  ASSERT_TRUE(open());
  // 3000 bytes in writes of 7, about a millisecond apart, while the reader
  // asks for 10 at a time. Every byte arrives once, in order, and none
  // lands past the 10 bytes asked for.
  const size_t total = 3000;
  sim_do("decode plain " + plain_hex(60) + " repeat 50 each 7 gap 1");
  std::string seen;
  const uint64_t until = now_ms() + 15000;
  while (seen.size() < total && now_ms() < until) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[10]);  // the sanitizer build sees a write past it
    std::vector<uint8_t> guarded(10 + 64, 0xCC);        // every build sees the guard change
    int32_t a = GetDecodeData(h, exact.get(), 10, 500, 0);
    ASSERT_GE(a, 0);
    seen.append(reinterpret_cast<char*>(exact.get()), static_cast<size_t>(a));
    int32_t b = GetDecodeData(h, guarded.data(), 10, 500, 0);
    ASSERT_GE(b, 0);
    ASSERT_LE(b, 10);
    for (size_t i = 10; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xCC) << "byte " << i << " written";
    seen.append(reinterpret_cast<char*>(guarded.data()), static_cast<size_t>(b));
  }
  ASSERT_EQ(seen.size(), total);
  std::string want;
  for (int r = 0; r < 50; ++r) {
    std::vector<uint8_t> one;
    kv::test::hex(plain_hex(60)).swap(one);
    want += text(one);
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(QueryDecodeDataLength(h), 0);
}

TEST_F(DecodeSim, BufferCallsAndBadArguments) {
  ASSERT_TRUE(open());
  uint8_t buf[8];
  EXPECT_EQ(GetDecodeData(h, nullptr, 8, 10, 0), -1);
  EXPECT_EQ(GetLastErrorCode(h), 2);
  EXPECT_EQ(GetDecodeData(h, buf, 8, 10, -1), -1);
  EXPECT_EQ(GetLastErrorCode(h), 2);
  EXPECT_EQ(GetDecodeData(KV_INVALID_HCONNECT, buf, 8, 10, 0), -1);
  EXPECT_EQ(GetLastErrorCode(KV_INVALID_HCONNECT), 10);
  EXPECT_EQ(QueryDecodeDataLength(KV_INVALID_HCONNECT), -1);

  for (uint32_t size : {0u, 1u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(SetDecodeDataBufferSize(h, size), 2);
  }
  // Resizing and purging empty the buffer.
  sim_do("decode plain 31 32 33");
  ASSERT_TRUE(wait_until([&] { return buffered() == 3; }));
  EXPECT_EQ(SetDecodeDataBufferSize(h, 4), 0);
  EXPECT_EQ(QueryDecodeDataLength(h), 0);
  EXPECT_EQ(s->dwDecodeSize, 4u);
  // The count never exceeds the ring's size.
  sim_do("decode plain 31 32 33 34 35 36");
  ASSERT_TRUE(wait_until([&] { return buffered() == 4; }));
  ASSERT_TRUE(all_received());
  EXPECT_EQ(QueryDecodeDataLength(h), 4);
  PurgeDecodeData(h);
  EXPECT_EQ(GetLastErrorCode(h), 0);
  EXPECT_EQ(QueryDecodeDataLength(h), 0);
  // A zero length completes at once.
  EXPECT_EQ(GetDecodeData(h, buf, 0, 5000, 0), 0);
}
