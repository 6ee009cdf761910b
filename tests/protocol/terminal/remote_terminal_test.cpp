// Remote terminal and host replies: the bytes on the wire, the argument
// checks, the text record, and the answers of the simulated scanner.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal_fixture.h"
#include "text_packing.h"

namespace termtest {
namespace {

using namespace kv::proto;

// ---------------------------------------------------------------- text record
struct PackCase {
  const char* what;
  uint16_t code_page;
  // For code page 1200 the bytes are taken as they are, so the length counts bytes: 300 bytes give
  // FF 01 2C, which is 300.
  std::string text;   // narrow text (or raw UTF-16 bytes for 1200)
  uint16_t length;
  // A short record has a one-byte count ("14" is 20 bytes for 10 characters); a long one has FF
  // and then the count, high byte first ("FF 01 90" is 400 for 200 characters).
  std::string prefix; // expected prefix, hex; "" = refused
  // For a narrow code page this is twice the character count, because each character becomes one
  // UTF-16 unit.
  size_t body;        // expected bytes after the prefix
};

// The longest narrow text accepted here is 251 characters, which is 3 + 502 bytes. These come back
// as kTextRefused: 252 characters, any length above 504, text that cannot be converted, and an
// unknown code page.
TEST(TextRecord, PacksPrefixAndUtf16Bytes) {
  const PackCase cases[] = {
      {"10 characters", 1252, std::string(10, 'a'), 10, "14", 20},
      {"200 characters", 1252, std::string(200, 'a'), 200, "FF 01 90", 400},
      {"251 characters", 1252, std::string(251, 'a'), 251, "FF 01 F6", 502},
      {"252 characters are refused", 1252, std::string(252, 'a'), 252, "", 0},
      {"empty", 1252, "", 0, "00", 0},
      {"1200 with 300 bytes", 1200, std::string(300, 'x'), 300, "FF 01 2C", 300},
      {"1200 with 505 bytes", 1200, std::string(505, 'x'), 505, "", 0},
      {"length above 504", 1252, "abc", 505, "", 0},
      {"invalid UTF-8", 65001, "\xC3\x28", 2, "", 0},
      {"unknown code page", 1, "abc", 3, "", 0},
  };
  for (const auto& c : cases) {
    // The eight spare bytes past kMaxTextRecord catch any write beyond the returned count, and the
    // 0xEE fill shows such a write at out[n].
    uint8_t out[kMaxTextRecord + 8];
    std::memset(out, 0xEE, sizeof out);
    // PackText answers the number of bytes it wrote, prefix included, or kTextRefused.
    const uint16_t n = PackText(c.code_page, c.text.data(), c.length, out);
    if (c.prefix.empty()) {
      EXPECT_EQ(n, kTextRefused) << c.what;
      continue;
    }
    const Bytes want_prefix = hex(c.prefix);
    // Worked case: 200 characters give 3 prefix bytes plus 400 UTF-16 bytes, so n must be 403.
    ASSERT_EQ(n, want_prefix.size() + c.body) << c.what;
    EXPECT_EQ(to_hex(Bytes(out, out + want_prefix.size())), c.prefix) << c.what;
    EXPECT_EQ(out[n], 0xEE) << c.what << ": wrote past its count";
  }
}

TEST(TextRecord, ConvertsFromTheNamedCodePage) {
  uint8_t out[kMaxTextRecord + 8];
  // 0xC0 is U+0410 in code page 1251.
  ASSERT_EQ(PackText(1251, "\xC0z", 2, out), 5);
  EXPECT_EQ(to_hex(Bytes(out, out + 5)), "04 10 04 7A 00");
  // In code page 1252 the byte 0xE4 becomes U+00E4, so the record is prefix 02 and then E4 00.
  ASSERT_EQ(PackText(1252, "\xE4", 1, out), 3);
  EXPECT_EQ(to_hex(Bytes(out, out + 3)), "02 E4 00");
  // UTF-16 text of code page 1200 is copied as it is.
  const Bytes u = u16bytes("Hi");
  ASSERT_EQ(PackText(1200, u.data(), 4, out), 5);
  EXPECT_EQ(to_hex(Bytes(out, out + 5)), "04 48 00 69 00");
  // A text without its ending zero within reach is refused, not read on.
  std::string unended(8000, 'a');
  EXPECT_EQ(PackText(1252, unended.data(), 10, out), kTextRefused);
}

TEST(TextRecord, OptionBytes) {
  // Indication A packs the flag in the high nibble and the code in the low one, so (1, 3) gives
  // 0x13. With flag 0 a code of 10 passes, flag 1 with code 4 does not, and 0xFF marks a refusal.
  EXPECT_EQ(PackIndicationA(1, 3), 0x13);
  EXPECT_EQ(PackIndicationA(0, 10), 0x0A);
  EXPECT_EQ(PackIndicationA(1, 4), 0xFF);
  EXPECT_EQ(PackIndicationA(2, 0), 0xFF);
  // Indication B packs level and value the same way, and level 0 or value 6 is refused.
  EXPECT_EQ(PackIndicationB(5, 5), 0x55);
  EXPECT_EQ(PackIndicationB(0, 0), 0xFF);
  EXPECT_EQ(PackIndicationB(1, 6), 0xFF);
  // The message option sets 0x80 for the flag and keeps the code in the low bits. Both zero is
  // refused, and so is flag 1 with code 4.
  EXPECT_EQ(PackMessageOption(0, 0), 0xFF);
  EXPECT_EQ(PackMessageOption(1, 0), 0x80);
  EXPECT_EQ(PackMessageOption(0, 10), 0x0A);
  EXPECT_EQ(PackMessageOption(1, 4), 0xFF);
  // 0xFFFF stands for the system ANSI code page, and any other value passes through unchanged.
  EXPECT_EQ(ResolveCodePage(0xFFFF), GetDefaultAnsiCp());
  EXPECT_EQ(ResolveCodePage(936), 936);
}

// ---------------------------------------------------------------- against the simulator
using RemoteTest = SimTest;

// It has 600 characters, so a record told to read 504 bytes from it stays inside the string.
const std::string kBig(600, 'z');

// Every check accepts this record, and each refused case below changes one field of it, so a
// refusal comes from that field alone.
RemoteMessageRecord message_record(const char* text) {
  RemoteMessageRecord r{};
  r.code_page = 1252;
  r.mode = 1;
  r.message = 0;
  r.a_flag = 0;
  r.a_code = 0;
  r.b_level = 1;
  r.b_value = 0;
  r.option_code = 3;
  r.option_flag = 0;
  r.text = text;
  // The length is the character count of the narrow text.
  r.length = static_cast<uint16_t>(std::strlen(text));
  return r;
}

TEST_F(RemoteTest, HostAckGoesOutAtOnceWithoutWaiting) {
  // A scanner that answers nothing: a call that awaited a reply would end
  // in 7 (no reply); these await none.
  ctl("fault silence on");
  // Both calls answer 0 while the scanner is silent, which shows they return without a reply.
  EXPECT_EQ(HostAck(h, 0x01020304), 0);
  EXPECT_EQ(HostNak(h, 0xA0B0C0D0), 0);
  const auto w = wire_after(2);
  ASSERT_EQ(w.size(), 2u);
  // The 32-bit value goes out low byte first, so 0x01020304 appears as 04 03 02 01 after HostAck's
  // command 91 10 00.
  EXPECT_EQ(to_hex(w[0]), "7E 91 10 00 00 00 04 04 03 02 01 81 7E");
  auto f = sent();
  // HostNak uses 90 10 00 and the same byte order for its value.
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2}), "90 10 00");
  EXPECT_EQ(to_hex(f[1].data), "D0 C0 B0 A0");
  // The simulator logs each reply it received, in order.
  const auto got = ctl_lines("terminal-show");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "host-ack 04 03 02 01");
  EXPECT_EQ(got[1], "host-nak D0 C0 B0 A0");
}

TEST_F(RemoteTest, MessageCarriesItsHeadAndText) {
  RemoteMessageRecord r = message_record("Hello");
  r.mode = 2;
  r.message = 3;
  r.code_page = 0xFFFF;  // the system code page: 1252 here
  r.a_flag = 1;
  r.a_code = 2;
  r.b_level = 3;
  r.b_value = 4;
  r.option_flag = 1;
  r.option_code = 0;
  ASSERT_EQ(RemoteMessage(h, &r), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 1u);
  // A remote message is command 80 90 02.
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2, f[0].pad}), "80 90 02 00");
  // The message field is 512 bytes, zero past the text.
  ASSERT_EQ(f[0].data.size(), 512u);
  // E4 04 is 1252 low byte first, resolved from 0xFFFF. Then come 80, the option (flag 1, code 0);
  // 43, mode 2 as 0x40 with message 3; 12, indication A (1, 2); 34, indication B (3, 4); 0A, the
  // prefix for 10 bytes; and Hello in UTF-16.
  EXPECT_EQ(to_hex(Bytes(f[0].data.begin(), f[0].data.begin() + 17)),
            "E4 04 80 43 12 34 0A 48 00 65 00 6C 00 6C 00 6F 00");
  for (size_t i = 17; i < 512; ++i) ASSERT_EQ(f[0].data[i], 0) << i;
  // Mode 0 sets 0x80, mode 1 nothing.
  r.mode = 0;
  ASSERT_EQ(RemoteMessage(h, &r), 0);
  r.mode = 1;
  ASSERT_EQ(RemoteMessage(h, &r), 0);
  f = sent();
  // f[1] and f[2] are the mode 0 and mode 1 sends, and message 3 stays in the low bits of both.
  EXPECT_EQ(f[1].data[3], 0x83);
  EXPECT_EQ(f[2].data[3], 0x03);
}

TEST_F(RemoteTest, TwoHundredCharactersPackAsFourHundredBytes) {
  const std::string text(200, 'x');
  RemoteMessageRecord r = message_record(text.c_str());
  ASSERT_EQ(RemoteMessage(h, &r), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 1u);
  // After the 6-byte head, a count of 400 bytes needs the long prefix FF 01 90.
  EXPECT_EQ(to_hex(Bytes(f[0].data.begin() + 6, f[0].data.begin() + 9)), "FF 01 90");
  for (size_t i = 0; i < 400; i += 2) {
    ASSERT_EQ(f[0].data[9 + i], 'x');
    ASSERT_EQ(f[0].data[10 + i], 0);
  }
  // Byte 409 is the first one after 9 + 400, and it is zero padding.
  EXPECT_EQ(f[0].data[409], 0);
}

// Each refused call answers 2 and leaves 2 as the last error code.
TEST_F(RemoteTest, RefusedArgumentsSendNothing) {
  const std::string long_text(252, 'y');
  struct Case {
    const char* what;
    void (*change)(RemoteMessageRecord&);
  };
  // The UTF-16 case needs 3 + 504 = 507 bytes after the 6-byte head, which is one more than the
  // 512-byte field holds. The 251-character text below takes 3 + 502 = 505 bytes and fits.
  const Case cases[] = {
      {"message 5", [](RemoteMessageRecord& r) { r.message = 5; }},
      {"mode 3", [](RemoteMessageRecord& r) { r.mode = 3; }},
      {"A code 4", [](RemoteMessageRecord& r) { r.a_code = 4; }},
      {"A flag 2", [](RemoteMessageRecord& r) { r.a_flag = 2; }},
      {"B level 0", [](RemoteMessageRecord& r) { r.b_level = 0; }},
      {"B value 6", [](RemoteMessageRecord& r) { r.b_value = 6; }},
      {"option 0, 0", [](RemoteMessageRecord& r) { r.option_code = 0; r.option_flag = 0; }},
      {"option code 4", [](RemoteMessageRecord& r) { r.option_code = 4; }},
      {"unconvertible text", [](RemoteMessageRecord& r) { r.code_page = 65001; r.text = "\xFF\xFE"; }},
      {"length 505", [](RemoteMessageRecord& r) { r.length = 505; }},
      {"UTF-16 record of 507 bytes",
       [](RemoteMessageRecord& r) { r.code_page = 1200; r.length = 504; r.text = kBig.data(); }},
  };
  for (const auto& c : cases) {
    RemoteMessageRecord r = message_record("ok");
    c.change(r);
    EXPECT_EQ(RemoteMessage(h, &r), 2) << c.what;
    EXPECT_EQ(GetLastErrorCode(h), 2) << c.what;
  }
  RemoteMessageRecord r = message_record(long_text.c_str());
  EXPECT_EQ(RemoteMessage(h, &r), 2) << "252 characters";
  // A null record is refused just like a bad field.
  EXPECT_EQ(RemoteMessage(h, nullptr), 2);
  RemoteTextRecord lock{1252, 4, 0, 0, 1, 0, 0, nullptr};
  EXPECT_EQ(RemoteLock(h, &lock), 2) << "mode 4";
  RemoteExitRecord leave{1252, 0, 0, 0, 1, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(ExitRemoteProgrammingEx(h, &leave), 2) << "option 0, 0";
  // None of the refused calls put a frame on the wire.
  EXPECT_TRUE(wire().empty());
  // 251 characters still fit the message.
  const std::string most(251, 'y');
  r = message_record(most.c_str());
  EXPECT_EQ(RemoteMessage(h, &r), 0);
}

// HostAckEx and HostNakEx put a 10-byte head before the text record: the value low byte first, the
// code page, option, mode with message, then indications A and B. 512 - 10 leaves 502 bytes for
// the record.
TEST_F(RemoteTest, HostReplyTextMustFitAfterItsValue) {
  // 502 bytes of record fit after the 10-byte head; 505 do not.
  const std::string too_long(250, 'q');  // 500 bytes of UTF-16 + FF 01 F4 = 503
  const std::string exact(499, 'u');     // code page 1200: FF 01 F3 + 499 = 502
  HostReplyRecord r{};
  r.value = 0x00FF0000;  // a third byte of 0xFF is sent like any other
  r.code_page = 1200;
  r.mode = 1;
  r.message = 2;
  r.b_level = 1;
  r.option_flag = 1;
  r.text = exact.data();
  r.length = 499;
  // 499 UTF-16 bytes plus FF 01 F3 make exactly 502 bytes, so the last text byte lands at
  // data[511].
  ASSERT_EQ(HostAckEx(h, &r), 0);
  r.length = 500;  // 503 bytes of record
  // One more byte makes 503, which both calls refuse.
  EXPECT_EQ(HostAckEx(h, &r), 2);
  EXPECT_EQ(HostNakEx(h, &r), 2);
  r.code_page = 1252;
  r.text = too_long.c_str();
  r.length = 250;
  EXPECT_EQ(HostNakEx(h, &r), 2) << "250 characters need 503 bytes";
  r.length = 0;
  r.text = "abc";
  r.mode = 7;
  EXPECT_EQ(HostNakEx(h, &r), 2) << "mode 7";
  r.mode = 0;
  // With length 0 the whole terminated text abc still goes out, as prefix 06 and its six bytes in
  // the frame below show.
  ASSERT_EQ(HostNakEx(h, &r), 0);
  // Waiting for two host frames makes sure both sends reached the simulator before sent() is read.
  const auto w = wire_after(2);
  auto f = sent();
  ASSERT_EQ(f.size(), 2u);
  // HostAckEx is 91 10 01 and HostNakEx is 90 10 01.
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2}), "91 10 01");
  ASSERT_EQ(f[0].data.size(), 512u);
  // 00 00 FF 00 is the value and B0 04 is code page 1200. Then come 80, the option; 02, mode 1
  // with message 2; 00, indication A; 10, indication B at level 1; and FF 01 F3 for 499 bytes.
  EXPECT_EQ(to_hex(Bytes(f[0].data.begin(), f[0].data.begin() + 13)), "00 00 FF 00 B0 04 80 02 00 10 FF 01 F3");
  EXPECT_EQ(f[0].data[511], 'u');
  // The second frame carries code page 1252 (E4 04) and mode 0, which sets 0x80 on message 2 to
  // give 82.
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2}), "90 10 01");
  EXPECT_EQ(to_hex(Bytes(f[1].data.begin(), f[1].data.begin() + 17)),
            "00 00 FF 00 E4 04 80 82 00 10 06 61 00 62 00 63 00");
  EXPECT_EQ(value("terminal-show", "host-nak-ex").substr(0, 11), "00 00 FF 00");
}

// Fifteen calls are made here and two are refused. Refused calls send nothing, so f[0] to f[12]
// follow the thirteen successful calls in order.
TEST_F(RemoteTest, FixedFormsAndIndications) {
  EXPECT_EQ(Paging(h), 0);
  EXPECT_EQ(RemoteClear(h), 0);
  EXPECT_EQ(RemoteUnlock(h), 0);
  EXPECT_EQ(EnterRemoteProgramming(h), 0);
  EXPECT_EQ(ExitRemoteProgramming(h), 0);
  IndicationRecord ind{1, 4, 2, 5};
  // Without flags the indication frame carries 00 for A and 10 for B, as f[5] shows.
  EXPECT_EQ(RemoteIndication(h, &ind, 0), 0);
  EXPECT_EQ(RemoteIndication(h, &ind, KV_INDICATION_A), 0);  // code 4 is fine here
  // The extra 0x80 bit leaves the A and B bytes as they are with A and B alone: f[7] is 14 25.
  EXPECT_EQ(RemoteIndication(h, &ind, KV_INDICATION_A | KV_INDICATION_B | 0x80), 0);
  IndicationRecord bad{1, 6, 2, 5};
  EXPECT_EQ(RemoteIndication(h, &bad, KV_INDICATION_A), 2);
  EXPECT_EQ(RemoteIndication(h, &bad, KV_INDICATION_B), 0);  // A is not looked at
  // A null record is accepted only while no flag asks for it to be read.
  EXPECT_EQ(RemoteIndication(h, nullptr, 0), 0);
  EXPECT_EQ(RemoteIndication(h, nullptr, KV_INDICATION_B), 2);
  RemoteTextRecord lock{1252, 0, 0, 1, 2, 3, 2, "Hi"};
  EXPECT_EQ(RemoteLock(h, &lock), 0);
  RemoteTextRecord enter{1200, 2, 1, 0, 1, 0, 0, nullptr};
  EXPECT_EQ(EnterRemoteProgrammingEx(h, &enter), 0);
  RemoteExitRecord leave{1252, 1, 0, 0, 1, 0, 5, 1, 0, nullptr};
  EXPECT_EQ(ExitRemoteProgrammingEx(h, &leave), 0);

  const auto f = sent();
  ASSERT_EQ(f.size(), 13u);
  auto head = [](const SentFrame& s) { return to_hex({s.cmd, s.sub, s.sub2}); };
  EXPECT_EQ(head(f[0]), "80 90 01");
  EXPECT_TRUE(f[0].data.empty());
  EXPECT_EQ(head(f[1]), "80 90 02");
  // Clear and unlock both send a zero 512-byte field that differs only in byte 3: 8 for clear and
  // 6 for unlock.
  EXPECT_EQ(f[1].data, [] { Bytes b(512, 0); b[3] = 8; return b; }());
  EXPECT_EQ(f[2].data, [] { Bytes b(512, 0); b[3] = 6; return b; }());
  EXPECT_EQ(head(f[3]), "80 90 06");
  // Entering and leaving remote programming without text send the single bytes 01 and 00.
  EXPECT_EQ(to_hex(f[3].data), "01");
  EXPECT_EQ(to_hex(f[4].data), "00");
  // Indication frames carry 64 bytes, and bytes 4 and 5 are the A and B bytes.
  ASSERT_EQ(f[5].data.size(), 64u);
  EXPECT_EQ(to_hex(Bytes(f[5].data.begin(), f[5].data.begin() + 6)), "00 00 00 07 00 10");
  EXPECT_EQ(to_hex(Bytes(f[6].data.begin(), f[6].data.begin() + 6)), "00 00 00 07 14 10");
  EXPECT_EQ(to_hex(Bytes(f[7].data.begin(), f[7].data.begin() + 6)), "00 00 00 07 14 25");
  EXPECT_EQ(to_hex(Bytes(f[8].data.begin(), f[8].data.begin() + 6)), "00 00 00 07 00 25");
  EXPECT_EQ(to_hex(Bytes(f[9].data.begin(), f[9].data.begin() + 6)), "00 00 00 07 00 10");
  // Lock: no option byte, function 5 with mode 0.
  EXPECT_EQ(to_hex(Bytes(f[10].data.begin(), f[10].data.begin() + 11)), "E4 04 00 85 01 23 04 48 00 69 00");
  // Remote programming with text: function 1 with mode 2; 0 with mode 1 and option 0x85.
  EXPECT_EQ(head(f[11]), "80 90 06");
  // B0 04 is code page 1200, then 00 for the option, 41 for mode 2 with function 1, 10 for A with
  // flag 1, 10 for B at level 1, and 00 as the prefix of the empty text.
  EXPECT_EQ(to_hex(Bytes(f[11].data.begin(), f[11].data.begin() + 7)), "B0 04 00 41 10 10 00");
  EXPECT_EQ(f[11].data.size(), 512u);
  EXPECT_EQ(head(f[12]), "80 90 06");
  EXPECT_EQ(to_hex(Bytes(f[12].data.begin(), f[12].data.begin() + 7)), "E4 04 85 00 00 10 00");
  const auto lines = ctl_lines("terminal-show");
  EXPECT_EQ(lines.size(), 13u);  // the simulator took every one
}

// The time-outs the waits on one thread were given (sleeps left out).
std::thread::id g_waits_of;
// The lock guards g_waits, which hear_wait fills and longest_wait reads.
std::mutex g_waits_lock;
std::vector<uint32_t> g_waits;
// This is a wait hook: it records the time-out of each wait made on the marked thread and drops
// sleeps and waits on any other thread.
void hear_wait(uint32_t ms, bool sleep) {
  if (sleep || std::this_thread::get_id() != g_waits_of) return;
  std::lock_guard lock(g_waits_lock);
  g_waits.push_back(ms);
}
// Answers 0 when no wait was recorded.
uint32_t longest_wait() {
  std::lock_guard lock(g_waits_lock);
  return g_waits.empty() ? 0 : *std::max_element(g_waits.begin(), g_waits.end());
}

TEST_F(RemoteTest, ScannerAnswersMapToResults) {
  // One NAK with code 0x31 from the scanner makes the next call, Paging, answer 6.
  ctl("fault nak 0x31 times 1");
  EXPECT_EQ(Paging(h), 6);
  // The two waits below are told apart by their length, and the simulator
  // stays silent through them: no answer to give extra real time for.
  kv::clock::set_peer_floor(0);
  ctl("fault silence times 1");
  const uint64_t t0 = kv::clock::now_ms();
  RemoteMessageRecord r = message_record("late");
  // With the scanner silent, the message ends in 7 after its 9000 ms wait.
  EXPECT_EQ(RemoteMessage(h, &r), 7);
  EXPECT_GE(kv::clock::now_ms() - t0, 9000u);  // the message waits 9000 ms
  ctl("fault silence times 1");
  const uint64_t t1 = kv::clock::now_ms();
  g_waits_of = std::this_thread::get_id();
  // The hook is on only around RemoteClear, so the waits of the message above are not recorded.
  kv::clock::set_wait_hook(hear_wait);
  EXPECT_EQ(RemoteClear(h), 7);
  kv::clock::set_wait_hook(nullptr);
  EXPECT_GE(kv::clock::now_ms() - t1, 3000u);
  // Which time-out it took shows in the waits it gave itself, not in their length.
  EXPECT_LE(longest_wait(), 3000u) << "the clear's own 3000 ms, not the message's 9000";
  // The last error code follows the most recent call's result.
  EXPECT_EQ(GetLastErrorCode(h), 7);
}

TEST_F(RemoteTest, InvalidAndClosedHandles) {
  // A negative handle and one never opened both answer 10, and GetLastErrorCode answers 10 for a
  // bad handle as well.
  EXPECT_EQ(HostAck(-1, 1), 10);
  EXPECT_EQ(Paging(999), 10);
  EXPECT_EQ(GetLastErrorCode(-1), 10);
  // Disconnect answers the handle it closed.
  ASSERT_EQ(Disconnect(h), h);
  // A closed slot: the scan build refuses the handle, the tool build fails the send.
  const int32_t closed = kScanBuild ? 10 : 5;
  EXPECT_EQ(HostAck(h, 1), closed);
  EXPECT_EQ(Paging(h), closed);
  const char16_t text[] = u"A";
  // SendSTermData gets the same result on a closed handle as the other calls.
  EXPECT_EQ(SendSTermData(h, text, 2), closed);
  // h no longer names an open connection, so it holds KV_INVALID_HCONNECT for any later use in the
  // fixture.
  h = KV_INVALID_HCONNECT;
}

}  // namespace
}  // namespace termtest
