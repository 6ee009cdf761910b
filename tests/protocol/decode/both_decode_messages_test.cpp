// Decode bytes as window messages and as keystrokes.
#include "decode_fixture.h"

using namespace kv::proto;
using namespace kv::proto::test;
using namespace kv::keys;
using kv::messages::WM_DECODE_BYTE;

namespace {

// Turns each recorded entry into the byte carried in its wparam, checking along the way that every
// entry has the one expected message id, was posted rather than sent, and has a zero lparam.
std::vector<uint8_t> posted_bytes(const kv::messages::RecorderTarget& r) {
  std::vector<uint8_t> out;
  for (const auto& e : r.entries()) {
    EXPECT_EQ(e.msg.id, 0x410u);
    EXPECT_FALSE(e.sent) << "posted, not sent";
    EXPECT_EQ(e.msg.lparam, 0);
    out.push_back(static_cast<uint8_t>(e.msg.wparam));
  }
  return out;
}

using KeyEvents = std::vector<RecorderKeySink::Event>;
// A tap is one press followed by its release.
KeyEvents tap(uint8_t vk) { return {{vk, true}, {vk, false}}; }
// The modifier is pressed first and released last, around a tap of vk.
KeyEvents with(uint8_t mod, uint8_t vk) { return {{mod, true}, {vk, true}, {vk, false}, {mod, false}}; }
// Takes a by value so nested calls can build a sequence without changing either argument.
KeyEvents cat(KeyEvents a, const KeyEvents& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Each case waits only until as many messages as expected bytes have arrived; any extra message
// then shows up as a mismatch in the hex comparison.
TEST_F(DecodeSim, EveryReceivedDecodeBytePostsOneMessage) {
  ASSERT_TRUE(open());
  ASSERT_EQ(EnableDecodeMessage(h, wnd, 1), 0);
  struct Case {
    const char* command;
    const char* bytes;  // what the messages carry, in order
  };
  const Case cases[] = {
      {"decode plain 31 32 33", "31 32 33"},
      {"decode stuffed 41 7E 5C 42", "41 7E 5C 42"},               // escapes undone
      {"decode frame 31 32", "7E 14 00 00 00 00 02 31 32 15 7E"},  // the whole decode-data frame
      {"decode plain 61 62 each 1 gap 30", "61 62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Cleared for each case so posted_bytes sees only that case's messages.
    recorder->clear();
    const auto want = kv::test::hex(c.bytes);
    sim_do(c.command);
    ASSERT_TRUE(wait_until([&] { return recorder->entries().size() >= want.size(); }, 2000));
    ASSERT_TRUE(all_received());
    EXPECT_EQ(kv::test::to_hex(posted_bytes(*recorder)), kv::test::to_hex(want));
  }
  // Off: nothing more.
  ASSERT_EQ(EnableDecodeMessage(h, wnd, 0), 0);
  recorder->clear();
  sim_do("decode plain 31");
  // Waiting for the buffered length shows the byte was already processed, so an empty recorder
  // means no message was posted, not that it is still on its way.
  ASSERT_TRUE(wait_until([&] { return QueryDecodeDataLength(h) > 0; }));
  EXPECT_TRUE(recorder->entries().empty());
}

TEST_F(DecodeSim, NotifyModeTwoStopsNotifyAndPostsEveryByte) {
  ASSERT_TRUE(open());
  uint8_t buf[64] = {};
  // Notify is started first through the callback variant, so the next call has a running notify to
  // stop.
  ASSERT_EQ(EnableDecodeNotify2(h, 0, 0x320041, buf, sizeof buf, 0, record_cb2), 0);
  ASSERT_EQ(EnableDecodeNotify(h, wnd, 2, nullptr, 0, nullptr), 0);
  EXPECT_FALSE(s->dwFlags.load() & kFlagNotify);
  sim_do("decode plain 41 42");
  ASSERT_TRUE(wait_until([&] { return recorder->entries().size() == 2; }));
  ASSERT_TRUE(all_received());
  EXPECT_EQ(kv::test::to_hex(posted_bytes(*recorder)), "41 42");
  // The callback recorder stays empty: mode 2 replaced the callback delivery with per-byte
  // messages.
  EXPECT_TRUE(got.snapshot().empty());
  // Stopping notify also switches the messages off.
  ASSERT_EQ(EnableDecodeNotify(h, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_FALSE(s->dwFlags.load() & kFlagDecodeMessage);
}

TEST_F(DecodeSim, KeyboardEmulationTypesTheDecode) {
  ASSERT_TRUE(open());
  auto keys = std::make_shared<RecorderKeySink>(false);
  set_key_sink(keys);
  EXPECT_EQ(EnableKeyboardEmulation(h, 1), h);
  EXPECT_EQ(GetLastErrorCode(h), 0);
  sim_do("decode plain 61 42");
  ASSERT_TRUE(wait_until([&] { return keys->events().size() >= 6; }));
  ASSERT_TRUE(all_received());
  // With Caps Lock off, 'a' is a plain tap of 'A', while 'B' is typed with Caps Lock held around
  // it, which leaves the sink's Caps Lock state on.
  const KeyEvents want = {{'A', true}, {'A', false}, {VK_CAPITAL, true},
                          {'B', true}, {'B', false}, {VK_CAPITAL, false}};
  EXPECT_EQ(keys->events(), want);
  EXPECT_TRUE(keys->caps_lock_on()) << "left on";
  // Both enabling and disabling return the handle itself on success.
  EXPECT_EQ(EnableKeyboardEmulation(h, 0), h);
  keys->clear();
  sim_do("decode plain 31");
  ASSERT_TRUE(wait_until([&] { return QueryDecodeDataLength(h) > 0; }));
  EXPECT_TRUE(keys->events().empty());
  // An unknown handle returns 0 instead of a handle and sets error code 10.
  EXPECT_EQ(EnableKeyboardEmulation(KV_INVALID_HCONNECT, 1), 0);
  EXPECT_EQ(GetLastErrorCode(KV_INVALID_HCONNECT), 10);
}

// Each case gets a fresh sink with its own Caps Lock state, because TypeKey's output for letters
// depends on that state. For bytes above 0x7F the decimal value is typed as four digits on the
// numeric pad while Alt is held: 0xE9 is 233, so 0 2 3 3, and 0x80 is 128, so 0 1 2 8.
TEST(TypeKey, KeysOfAUsLayout) {
  struct Case {
    uint8_t byte;
    bool caps_on;
    KeyEvents want;
  };
  const Case cases[] = {
      {0x00, false, tap(0x00)},
      {0x01, false, tap(VK_LCONTROL)},
      {0x08, false, tap(VK_ADD)},
      {0x0D, false, tap(VK_RETURN)},
      {0x1F, false, tap(VK_RIGHT)},
      {'a', false, tap('A')},
      {'a', true, cat(tap(VK_CAPITAL), tap('A'))},  // Caps Lock goes off first
      {'B', false, with(VK_CAPITAL, 'B')},
      {'B', true, tap('B')},
      {'7', false, tap('7')},
      {'!', false, with(VK_SHIFT, '1')},
      {'@', false, with(VK_SHIFT, '2')},
      {'~', false, with(VK_SHIFT, VK_OEM_3)},
      {'\'', false, tap(VK_OEM_7)},
      {';', false, tap(VK_OEM_1)},
      {'\\', false, tap(VK_OEM_5)},
      // The rows a US keyboard types differently from the original table, and the gaps it left.
      {'/', false, tap(VK_OEM_2)},
      {'?', false, with(VK_SHIFT, VK_OEM_2)},
      {'+', false, with(VK_SHIFT, VK_OEM_PLUS)},
      {' ', false, tap(VK_SPACE)},
      {'"', false, with(VK_SHIFT, VK_OEM_7)},
      {'=', false, tap(VK_OEM_PLUS)},
      {'_', false, with(VK_SHIFT, VK_OEM_MINUS)},
      {0x7F, false, tap(VK_DELETE)},
      // Beyond ASCII: Alt and the code on the numeric pad.
      {0xE9, false,
       cat(cat({{VK_MENU, true}},
               cat(cat(tap(VK_NUMPAD0), tap(VK_NUMPAD0 + 2)), cat(tap(VK_NUMPAD0 + 3), tap(VK_NUMPAD0 + 3)))),
           {{VK_MENU, false}})},
      {0x80, false,
       cat(cat({{VK_MENU, true}},
               cat(cat(tap(VK_NUMPAD0), tap(VK_NUMPAD0 + 1)), cat(tap(VK_NUMPAD0 + 2), tap(VK_NUMPAD0 + 8)))),
           {{VK_MENU, false}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    auto keys = std::make_shared<RecorderKeySink>(c.caps_on);
    set_key_sink(keys);
    TypeKey(c.byte);
    EXPECT_EQ(keys->events(), c.want);
  }
  // Clearing the sink keeps later tests from sending keys to this recorder.
  set_key_sink(nullptr);
}

TEST(TypeKey, EveryPrintableByteTypesSomething) {
  auto keys = std::make_shared<RecorderKeySink>(false);
  set_key_sink(keys);
  // The loop covers the upper half as well, not only printable ASCII.
  for (int b = 0x20; b <= 0xFF; ++b) {
    keys->clear();
    TypeKey(static_cast<uint8_t>(b));
    const auto ev = keys->events();
    ASSERT_FALSE(ev.empty()) << b;
    // Every key pressed is released again, modifiers last.
    int held = 0;
    // Adds one for each press and subtracts one for each release, so a net zero shows that presses
    // and releases balance in number, though not which key each belongs to.
    for (const auto& e : ev) held += e.down ? 1 : -1;
    EXPECT_EQ(held, 0) << b;
    EXPECT_FALSE(ev.back().down) << b;
  }
  set_key_sink(nullptr);
}
