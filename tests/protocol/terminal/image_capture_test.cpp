// Image capture mode (tool build): notices, pictures in packets, the escape
// block, and ending the mode safely while others are inside it.
#include "protocol/api_image.h"

#if !KV_SCAN_BUILD

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "blocked_thread.h"
#include "connection.h"
#include "link_fixture.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "protocol/api_device.h"
#include "terminal_fixture.h"

namespace termtest {
namespace {

using ImageTest = SimTest;

const ImageModeParams kParams{1, 3, 0, 1, 10};

// Byte i of the simulator's picture with seed 0.
uint8_t picture_byte(size_t i) { return static_cast<uint8_t>(i * 7); }

bool is_picture(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] != picture_byte(i)) return false;
  return true;
}

TEST_F(ImageTest, EnterChecksAndSendsTheParameters) {
  const struct {
    ImageModeParams p;
    const char* data;  // "" = refused
  } cases[] = {
      {{0, 0, 0, 0, 2}, "00 00 00 00 00 02 00 00 00 00"},
      {{1, 3, 1, 1, 22}, "01 03 01 01 00 16 00 00 00 00"},
      {{0, 0, 0, 0, 1}, ""},  {{0, 0, 0, 0, 23}, ""}, {{2, 0, 0, 0, 5}, ""},
      {{0, 4, 0, 0, 5}, ""},  {{0, 0, 2, 0, 5}, ""},  {{0, 0, 0, 2, 5}, ""},
  };
  for (const auto& c : cases) {
    sim->clear_log();
    const int32_t rc = EnterImageMode(h, &c.p, -1, 0, nullptr);
    if (!*c.data) {
      EXPECT_EQ(rc, 2) << to_hex({c.p.p0, c.p.p1, c.p.p2, c.p.p3}) << " " << c.p.value;
      EXPECT_TRUE(wire().empty());
      continue;
    }
    ASSERT_EQ(rc, 0);
    const auto f = sent();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2, f[0].pad}), "80 1A 00 00");
    EXPECT_EQ(to_hex(f[0].data), c.data);
  }
  EXPECT_EQ(EnterImageMode(h, nullptr, -1, 0, nullptr), 2);
  EXPECT_EQ(value("image-show", "mode"), "on");
}

TEST_F(ImageTest, WaitForNoticesWithoutThreadOrWindow) {
  EXPECT_EQ(WaitForImage(h, 100), 2);  // never entered
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  EXPECT_FALSE(kv::proto::slot_at_handle(h)->hImageThread.running());
  EXPECT_EQ(WaitForImage(h, 300), 7);
  ctl("image-notice");
  EXPECT_EQ(WaitForImage(h, 3000), 0);
  // Two notices while nobody waits leave the event set: one wait returns at once.
  ctl("image-notice 2");
  ASSERT_EQ(CheckHostLink(h), 0);  // its reply came after both: they are in
  kv::clock::set_scale(1);
  EXPECT_EQ(WaitForImage(h, 20000), 0);  // the event, not the time-out (7)
  kv::clock::set_scale(10);
  EXPECT_EQ(WaitForImage(h, 200), 7);
  // A notice does not answer a command the library waits for.
  ctl("image-notice");
  EXPECT_EQ(WaitForImage(h, 0), 0);  // 0 waits without limit; the notice is there
  ASSERT_EQ(ExitImageMode(h), 0);
  EXPECT_EQ(WaitForImage(h, 100), 2);
}

TEST_F(ImageTest, ThreePacketImageComesWhole) {
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  for (bool crc : {false, true}) {
    ctl(std::string("image-picture 12000 packets 3") + (crc ? " crc" : ""));
    const uint8_t* image = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(GetCapturedImage(h, &image, &length), 0) << "crc " << crc;
    ASSERT_EQ(length, 12000u);
    EXPECT_TRUE(is_picture(image, length));
  }
  const auto f = sent();
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2, f[1].pad}), "80 1A 02 00");
  EXPECT_TRUE(f[1].data.empty());
  EXPECT_EQ(value("image-show", "requests"), "2");
}

TEST_F(ImageTest, DiscardedImagesGive14) {
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  const struct {
    const char* what;
    const char* picture;
  } cases[] = {
      {"short last packet", "image-picture 3000 packets 3 announce 3001"},
      {"middle packet with a wrong CRC", "image-picture 3000 packets 3 crc bad-crc 2"},
      // The next packet is then taken for a first one, and its bytes do not add up.
      {"first packet with a wrong XOR", "image-picture 3000 packets 2 bad-crc 1"},
      // One packet, so that none is left on its way to the next request.
      {"announced length beyond any buffer", "image-picture 3000 packets 1 announce 0xFFFFFFF0"},
      {"nothing announced", "image-picture 0 packets 1"},
  };
  for (const auto& c : cases) {
    ctl(c.picture);
    EXPECT_EQ(GetCapturedImage(h, &image, &length), 14) << c.what;
  }
  // The mode still works after discarded images.
  ctl("image-picture 20000 packets 5");
  ASSERT_EQ(GetCapturedImage(h, &image, &length), 0);
  EXPECT_EQ(length, 20000u);
  EXPECT_TRUE(is_picture(image, length));
  // More bytes than announced: given up at once. The next packet would come
  // only after the 5000 ms the call waits, so waiting for it would give 7.
  ctl("image-picture 3000 packets 3 announce 500 gap 8000");
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 14);
}

TEST_F(ImageTest, GetCapturedImageOutsideTheMode) {
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 13);
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  EXPECT_EQ(GetCapturedImage(h, nullptr, &length), 2);
  EXPECT_EQ(GetCapturedImage(h, &image, nullptr), 2);
  // No picture comes: 5000 ms, then 7.
  const uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 7);
  EXPECT_GE(kv::clock::now_ms() - t0, 5000u);
  ASSERT_EQ(ExitImageMode(h), 0);
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 13);
}

TEST_F(ImageTest, ExitSendsTheLeaveCommandEvenWhenOff) {
  ASSERT_EQ(ExitImageMode(h), 0);
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  ASSERT_EQ(ExitImageMode(h), 0);
  const auto f = sent();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2, f[0].pad}), "80 1A 01 00");
  EXPECT_TRUE(f[0].data.empty());
  EXPECT_EQ(to_hex({f[2].cmd, f[2].sub, f[2].sub2, f[2].pad}), "80 1A 01 00");
  EXPECT_EQ(value("image-show", "leaves"), "2");
  EXPECT_EQ(value("image-show", "mode"), "off");
}

// ---------------------------------------------------------------- notify thread and window
std::atomic<int> g_calls{0};
std::atomic<HConnect> g_handle{-1};
std::atomic<uint32_t> g_user{0};

void count_call(HConnect c, uint32_t user) {
  g_handle = c;
  g_user = user;
  ++g_calls;
}

TEST_F(ImageTest, NoticesReachCallbackAndWindow) {
  auto recorder = std::make_shared<kv::messages::RecorderTarget>();
  const kv::messages::Target wnd = kv::messages::register_target(recorder);
  g_calls = 0;
  ASSERT_EQ(EnterImageMode(h, &kParams, wnd, 0x5150, count_call), 0);
  EXPECT_TRUE(kv::proto::slot_at_handle(h)->hImageThread.running());
  ctl("image-notice");
  EXPECT_EQ(WaitForImage(h, 3000), 0);  // waiters and the thread both hear it
  for (int i = 0; i < 300 && recorder->count(kv::messages::WM_IMAGE_READY) < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(g_handle.load(), h);
  EXPECT_EQ(g_user.load(), 0x5150u);
  const auto e = recorder->entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].msg.id, 0x412u);
  EXPECT_TRUE(e[0].sent);
  EXPECT_EQ(e[0].msg.wparam, h);
  EXPECT_EQ(e[0].msg.lparam, 0x5150);
  ASSERT_EQ(ExitImageMode(h), 0);
  EXPECT_FALSE(kv::proto::slot_at_handle(h)->hImageThread.running());
  ctl("image-notice");
  ASSERT_EQ(CheckHostLink(h), 0);  // its reply came after the notice: it is in
  EXPECT_EQ(g_calls.load(), 1);  // gone with the mode
  kv::messages::unregister_target(wnd);
}

// ---------------------------------------------------------------- ending the mode safely
TEST_F(ImageTest, ExitReleasesEveryWaiter) {
  ASSERT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 0);
  std::atomic<int32_t> r1{-1}, r2{-1}, r3{-1};
  std::atomic<pid_t> tids[3] = {};
  ctl("image-picture 3000 packets 3 gap 20000");
  std::thread a([&] {
    tids[0] = kv::test::thread_id();
    r1 = WaitForImage(h, 0);
  });
  std::thread b([&] {
    tids[1] = kv::test::thread_id();
    r2 = WaitForImage(h, 0);
  });
  std::thread c([&] {
    tids[2] = kv::test::thread_id();
    const uint8_t* image = nullptr;
    uint32_t length = 0;
    r3 = GetCapturedImage(h, &image, &length);
  });
  for (auto& tid : tids) EXPECT_TRUE(kv::test::wait_blocked(tid, kv::test::kLockCalls));
  ASSERT_EQ(ExitImageMode(h), 0);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(r1.load(), 13);
  EXPECT_EQ(r2.load(), 13);
  EXPECT_EQ(r3.load(), 13);
}

std::atomic<bool> g_in_callback{false};
std::atomic<bool> g_release{false};

// A callback that pays no heed to stop requests.
void blocking_call(HConnect, uint32_t) {
  g_in_callback = true;
  while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_in_callback = false;
}

TEST_F(ImageTest, ExitDoesNotWaitForAHeldCallback) {
  g_release = false;
  ASSERT_EQ(EnterImageMode(h, &kParams, 0, 0, blocking_call), 0);
  ctl("image-notice");
  for (int i = 0; i < 300 && !g_in_callback; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(g_in_callback.load());
  // Waits its 200 ms, then leaves the thread to end by itself: the callback
  // stays held until below, so a wait for it would never return.
  ASSERT_EQ(ExitImageMode(h), 0);
  EXPECT_TRUE(g_in_callback.load());
  // The mode can start again while the old thread is still held.
  g_calls = 0;
  ASSERT_EQ(EnterImageMode(h, &kParams, 0, 0, count_call), 0);
  ctl("image-notice");
  for (int i = 0; i < 300 && g_calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_calls.load(), 1);
  g_release = true;
  for (int i = 0; i < 300 && g_in_callback; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(g_in_callback.load());
  ASSERT_EQ(ExitImageMode(h), 0);
}

std::atomic<int32_t> g_exit_rc{-1};
void exit_from_callback(HConnect c, uint32_t) { g_exit_rc = ExitImageMode(c); }

TEST_F(ImageTest, CallbackMayEndTheMode) {
  g_exit_rc = -1;
  ASSERT_EQ(EnterImageMode(h, &kParams, 0, 0, exit_from_callback), 0);
  ctl("image-notice");
  for (int i = 0; i < 300 && g_exit_rc == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_exit_rc.load(), 0);
  EXPECT_EQ(value("image-show", "mode"), "off");
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 13);
}

TEST_F(ImageTest, StopWhilePacketsArrive) {
  // Ending the mode or the connection while the parser fills the buffer.
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(EnterImageMode(h, &kParams, 0, 0, count_call), 0);
    ctl("image-picture 60000 packets 15");
    std::thread get([&] {
      const uint8_t* image = nullptr;
      uint32_t length = 0;
      const int32_t rc = GetCapturedImage(h, &image, &length);
      EXPECT_TRUE(rc == 0 || rc == 13) << rc;
    });
    ctl("image-notice 3");
    // A pause of its own each round, for the exit to meet the parser elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    ExitImageMode(h);
    get.join();
  }
  ASSERT_EQ(EnterImageMode(h, &kParams, 0, 0, count_call), 0);
  ctl("image-picture 60000 packets 15");
  std::thread get([&] {
    const uint8_t* image = nullptr;
    uint32_t length = 0;
    GetCapturedImage(h, &image, &length);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the packets on their way, as above
  EXPECT_EQ(Disconnect(h), h);
  get.join();
  h = KV_INVALID_HCONNECT;
}

TEST_F(ImageTest, ClosedSlotKeepsNoImageState) {
  ASSERT_EQ(Disconnect(h), h);
  EXPECT_EQ(EnterImageMode(h, &kParams, -1, 0, nullptr), 5);
  EXPECT_EQ(WaitForImage(h, 10), 2);
  // The next connection on the slot starts with image mode off.
  h = SearchCOMA(sim->port_name().c_str());
  ASSERT_NE(h, KV_INVALID_HCONNECT);
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(GetCapturedImage(h, &image, &length), 13);
  uint8_t data[16] = {}, reply[16];
  uint32_t count = 16;
  ASSERT_EQ(Disconnect(h), h);
  EXPECT_EQ(PakEsc(h, data, 16, reply, &count), 5);
  h = KV_INVALID_HCONNECT;
}

// ---------------------------------------------------------------- escape block
TEST_F(ImageTest, PakEscExchangesOneBlock) {
  uint8_t data[16];
  for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i);
  uint8_t reply[40];
  std::memset(reply, 0xEE, sizeof reply);
  uint32_t count = 16;
  ASSERT_EQ(PakEsc(h, data, 16, reply, &count), 0);
  EXPECT_EQ(count, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(reply[i], static_cast<uint8_t>(i ^ 0xFF));
  auto f = sent();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2, f[0].pad}), "80 2F 00 00");
  EXPECT_EQ(f[0].data, Bytes(data, data + 16));

  count = 16;
  EXPECT_EQ(PakEsc(h, data, 15, reply, &count), 2);
  count = 15;
  EXPECT_EQ(PakEsc(h, data, 16, reply, &count), 2);
  EXPECT_EQ(PakEsc(h, data, 16, reply, nullptr), 2);
  EXPECT_EQ(PakEsc(h, nullptr, 16, reply, &count), 2);

  // A reply longer than the room given is cut there.
  ctl("esc-reply " + to_hex(Bytes(32, 0x77)));
  std::memset(reply, 0xEE, sizeof reply);
  count = 20;
  EXPECT_EQ(PakEsc(h, data, 16, reply, &count), 3);
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(reply[19], 0x77);
  EXPECT_EQ(reply[20], 0xEE);
  ctl("fault nak 0x22 times 1");
  count = 16;
  EXPECT_EQ(PakEsc(h, data, 16, reply, &count), 6);
  EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------- packet assembly on a detached slot
using kv::proto::test::B;

class PacketTest : public kv::proto::test::DetachedSlot {
 protected:
  void SetUp() override {
    DetachedSlot::SetUp();
    s.hImageReady = std::make_unique<kv::Event>(false, false);
    s.hImageDone = std::make_unique<kv::Event>(false, false);
    s.pImageBuf.reset();
    s.dwImageCap = s.dwImageRecv = s.dwImageLen = 0;
    s.dwFlags = kv::proto::kFlagImageMode | kv::proto::kFlagImagePending;
  }
  void TearDown() override {
    s.pImageBuf.reset();
    s.dwImageCap = s.dwImageRecv = s.dwImageLen = 0;
    s.dwFlags = 0;
    DetachedSlot::TearDown();
  }
  // An image data packet with flags `pad` and data `d`, as the scanner sends it.
  void packet(uint8_t pad, const std::vector<uint8_t>& d, int length_field = -1) {
    std::vector<uint8_t> body = {0x0F, 0x1A, 0x02, pad};
    const int n = length_field < 0 ? static_cast<int>(d.size()) : length_field;
    body.push_back(static_cast<uint8_t>(n >> 8));
    body.push_back(static_cast<uint8_t>(n));
    body.insert(body.end(), d.begin(), d.end());
    if (pad & 0x10) {
      const uint16_t crc = kv::proto::crc16(body.data(), body.size());
      body.push_back(static_cast<uint8_t>(crc >> 8));
      body.push_back(static_cast<uint8_t>(crc));
    } else {
      body.push_back(kv::proto::xor_check(body.data(), body.size()));
    }
    std::vector<uint8_t> w = {0x7E};
    for (uint8_t b : body) {
      uint8_t tmp[2];
      const size_t k = kv::proto::stuff_byte(b, tmp);
      w.insert(w.end(), tmp, tmp + k);
    }
    w.push_back(0x7E);
    feed(w);
  }
  static std::vector<uint8_t> first(uint32_t announced, size_t image_bytes) {
    std::vector<uint8_t> d(8, 0x11);
    for (int k = 3; k >= 0; --k) d.push_back(static_cast<uint8_t>(announced >> (8 * k)));
    for (size_t i = 0; i < image_bytes; ++i) d.push_back(static_cast<uint8_t>(i));
    return d;
  }
};

TEST_F(PacketTest, BufferIsTheNextMultipleOf32K) {
  packet(0x20, first(32768, 100));
  EXPECT_EQ(s.dwImageCap, 65536u);
  EXPECT_EQ(s.dwImageLen, 32768u);
  EXPECT_EQ(s.dwImageRecv, 100u);
  EXPECT_TRUE(s.dwFlags & kv::proto::kFlagImagePending);
}

TEST_F(PacketTest, MalformedPacketsAreDiscardedWithinBounds) {
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    int length_field;
  } cases[] = {
      {"first packet shorter than its head", std::vector<uint8_t>(5, 0x01), -1},
      {"length field above the bytes carried", first(50, 10), 40},
      {"length field below the bytes carried", first(50, 10), 12},
      {"announced length near 4 GiB", first(0xFFFFFFFFu, 10), -1},
      {"announced length over the cap", first(KV_MAX_CAPTURED_IMAGE + 1, 10), -1},
      {"more bytes than announced", first(4, 10), -1},
  };
  for (const auto& c : cases) {
    SetUp();
    packet(0x20, c.data, c.length_field);
    EXPECT_EQ(s.dwImageRecv, 0u) << c.what;
    EXPECT_FALSE(s.dwFlags & kv::proto::kFlagImagePending) << c.what;
    EXPECT_EQ(s.hImageDone->wait(0), 0) << c.what;
    EXPECT_LE(s.dwImageCap, 65536u) << c.what;
    TearDown();
  }
}

}  // namespace
}  // namespace termtest

#endif  // !KV_SCAN_BUILD
