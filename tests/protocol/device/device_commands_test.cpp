// Device commands: argument checks, the bytes on the wire and what the
// device made of them.
#include <chrono>
#include <cstring>

#include "device_fixture.h"

namespace devtest {
namespace {

using CommandTest = DeviceTest;

// ---------------------------------------------------------------- date and time
struct DateCase {
  // One date to try and the return code SetSysDateTime should give for it: 0 to accept or 2 to
  // refuse.
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  int32_t want;
};

TEST_F(CommandTest, SysDateTimeSendsCheckedDates) {
  const SysDateTime leap{2024, 2, 29, 12, 34, 56};
  ASSERT_EQ(SetSysDateTime(h, &leap), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2}), "80 30 00");
  // Each field is one byte. The year is split into 20 (0x14) and 24 (0x18), then come 2, 29
  // (0x1D), 12 (0x0C), 34 (0x22) and 56 (0x38).
  EXPECT_EQ(to_hex(f[0].data), "14 18 02 1D 0C 22 38");
  EXPECT_EQ(device("date-time"), "14 18 02 1D 0C 22 38");
}

TEST_F(CommandTest, SysDateTimeRefusesImpossibleDates) {
  // The cases accept years 1900 through 2099 and take the leap rule on centuries. 2000-02-29
  // passes, but 1900-02-29 and 2023-02-29 fail, and so does any month, day, hour, minute or second
  // outside its range.
  const DateCase cases[] = {
      {2000, 2, 29, 0, 0, 0, 0},   {1900, 2, 29, 0, 0, 0, 2},   {2023, 2, 29, 0, 0, 0, 2},
      {1899, 12, 31, 0, 0, 0, 2},  {2100, 1, 1, 0, 0, 0, 2},    {1900, 1, 1, 0, 0, 0, 0},
      {2099, 12, 31, 23, 59, 59, 0}, {2024, 13, 1, 0, 0, 0, 2},  {2024, 0, 1, 0, 0, 0, 2},
      {2024, 4, 31, 0, 0, 0, 2},   {2024, 4, 0, 0, 0, 0, 2},    {2024, 4, 30, 24, 0, 0, 2},
      {2024, 4, 30, 0, 60, 0, 2},  {2024, 4, 30, 0, 0, 60, 2},
  };
  size_t expected_frames = 0;
  for (const auto& c : cases) {
    const SysDateTime t{c.year, c.month, c.day, c.hour, c.minute, c.second};
    EXPECT_EQ(SetSysDateTime(h, &t), c.want) << c.year << "-" << int(c.month) << "-" << int(c.day) << " "
                                             << int(c.hour) << ":" << int(c.minute) << ":" << int(c.second);
    // Only the three accepted dates should reach the wire, one frame each.
    if (c.want == 0) ++expected_frames;
  }
  EXPECT_EQ(sent().size(), expected_frames);  // refused dates send nothing
  EXPECT_EQ(SetSysDateTime(h, nullptr), 2);
}

#if KV_SCAN_BUILD
TEST_F(CommandTest, SetDateTimeSendsUncheckedFields) {
  const SysDateTime odd{2024, 13, 40, 25, 61, 99};
  ASSERT_EQ(SetDateTime(h, &odd), 0);
  ASSERT_EQ(sent().size(), 1u);
  // The out-of-range fields go out unchanged: 13 (0x0D), 40 (0x28), 25 (0x19), 61 (0x3D) and 99
  // (0x63).
  EXPECT_EQ(to_hex(sent()[0].data), "14 18 0D 28 19 3D 63");
  // The same fields that SetDateTime sends are refused by SetSysDateTime, so the frame count stays
  // at one.
  EXPECT_EQ(SetSysDateTime(h, &odd), 2);
  EXPECT_EQ(SetDateTime(h, nullptr), 2);
  EXPECT_EQ(sent().size(), 1u);
}
#endif

// ---------------------------------------------------------------- argument checks
TEST_F(CommandTest, BadArgumentsSendNothing) {
  struct Case {
    const char* what;
    int32_t rc;
  };
  const Case cases[] = {
      {"indicator 0", IndicatorControl(h, 0, 1)},
      {"indicator 4", IndicatorControl(h, 4, 1)},
      {"indicator state 3", IndicatorControl(h, 1, 3)},
      {"test mode 2", EnterFS_TestMode(h, 2)},
      {"interface 3", SwitchHostInterface(h, 3)},
      {"interface 5", SwitchHostInterface(h, 5)},
      {"interface 7", SwitchHostInterface(h, 7)},
      {"light 2", LightSourceControl(h, 2)},
      {"download flag 257 bytes", SetDownloadFlag(h, 1, 257)},
      {"status mask 0", GetDeviceStatus(h, nullptr, 0)},
  };
  // Every case is refused with 2, and none of them puts a byte on the wire.
  for (const auto& c : cases) EXPECT_EQ(c.rc, 2) << c.what;
  EXPECT_TRUE(wire().empty());
  // The handle keeps the code of the last refused call.
  EXPECT_EQ(GetLastErrorCode(h), 2);
}

TEST_F(CommandTest, ArgumentsAreTestedOnTheirLowByte) {
  // Only the low byte is checked and sent. 0x102 and 0x201 become indicator 2 and state 1, which
  // the list at 409 accepts even though the full values are out of range.
  ASSERT_EQ(IndicatorControl(h, 0x102, 0x201), 0);
  ASSERT_EQ(LightSourceControl(h, 0x101), 0);
  ASSERT_EQ(EnterFS_TestMode(h, 0x100), 0);
  // 0x206 is taken as interface 6, which is not among the refused 3, 5 and 7.
  ASSERT_EQ(SwitchHostInterface(h, 0x206), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(to_hex(f[0].data), "02 01");
  EXPECT_EQ(to_hex(f[1].data), "04 01");
  EXPECT_EQ(to_hex(f[2].data), "00");
  EXPECT_EQ(to_hex(f[3].data), "06");
  // The device turned on the second of its three indicators, the one that IndicatorControl(h,
  // 0x102, ...) named.
  EXPECT_EQ(device("indicators"), "0 1 0");
  EXPECT_EQ(device("light"), "on");
  EXPECT_EQ(device("test-mode"), "0");
  EXPECT_EQ(device("interface"), "6");
}

TEST_F(CommandTest, InvalidHandleTouchesNothing) {
  // 200 is not an open handle, so the call returns 10 and sends nothing.
  EXPECT_EQ(StoreConfiguration(200), 10);
  EXPECT_EQ(GetLastErrorCode(-1), 10);
  uint32_t nak = 7;
  EXPECT_EQ(GetLastNAKError(-1, &nak), 10);
  // With a bad handle, the output is left as it was.
  EXPECT_EQ(nak, 7u);
  EXPECT_TRUE(wire().empty());
}

// ---------------------------------------------------------------- beeper
TEST_F(CommandTest, BeepPatterns) {
  uint8_t p[64];
  std::memset(p, 0xFF, sizeof p);
  // A pattern with no tone in its first 63 bytes is refused.
  EXPECT_EQ(Beeping(h, p), 2);  // 63 end marks: no tone
  EXPECT_EQ(Beeping(h, nullptr), 2);
  p[0] = 3;
  p[1] = 17;
  // Tones run 0 through 16. A 17 before the end mark makes the whole pattern fail.
  EXPECT_EQ(Beeping(h, p), 2);  // 17 is no tone
  EXPECT_TRUE(wire().empty());

  // Starts with the end mark but holds tones later: sent as the mark and zeros.
  std::memset(p, 0xFF, sizeof p);
  p[5] = 4;
  // The tone at byte 5 makes the pattern acceptable, but the leading end mark cuts it. Sixty-four
  // bytes are sent: the mark, then zeros (checked at 477).
  ASSERT_EQ(Beeping(h, p), 0);
  // 63 tones without a mark: the mark is added as byte 64.
  for (int i = 0; i < 63; ++i) p[i] = static_cast<uint8_t>(i % 17);
  p[63] = 0x55;  // not read
  ASSERT_EQ(Beeping(h, p), 0);
  // Three tones and the mark.
  const uint8_t short_pattern[64] = {1, 16, 0, 0xFF};
  ASSERT_EQ(Beeping(h, short_pattern), 0);

  auto f = sent();
  ASSERT_EQ(f.size(), 3u);
  Bytes first(64, 0);
  first[0] = 0xFF;
  EXPECT_EQ(f[0].data, first);
  Bytes full;
  for (int i = 0; i < 63; ++i) full.push_back(static_cast<uint8_t>(i % 17));
  full.push_back(0xFF);
  EXPECT_EQ(f[1].data, full);
  Bytes three(64, 0);
  three[0] = 1;
  three[1] = 16;
  three[2] = 0;
  three[3] = 0xFF;
  EXPECT_EQ(f[2].data, three);
  // The device keeps the last pattern, all 64 bytes of it.
  EXPECT_EQ(device("beep"), to_hex(three));
}

// ---------------------------------------------------------------- configuration and host link
TEST_F(CommandTest, StoreAndDefaults) {
  ASSERT_EQ(StoreConfiguration(h), 0);
  ASSERT_EQ(FactoryDefault(h), 0);
  ASSERT_EQ(MasterDefault(h), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2}), "80 03 00");
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2}), "80 04 00");
  EXPECT_EQ(to_hex({f[2].cmd, f[2].sub, f[2].sub2}), "80 04 01");
  // These three commands carry their meaning in the header alone, with no data.
  for (const auto& x : f) EXPECT_TRUE(x.data.empty());
  EXPECT_EQ(device("stored"), "1");
  EXPECT_EQ(device("factory-defaults"), "1");
  EXPECT_EQ(device("master-defaults"), "1");
}

TEST_F(CommandTest, HostLinkRoundTrip) {
  ASSERT_EQ(CheckHostLink(h), 0);
  ASSERT_EQ(ExitHostLink(h), 0);
  EXPECT_EQ(device("host-link"), "off");
  // Once the device has left host link it answers the check with a NAK. The call returns 6, and
  // the NAK code 0x21 is stored for GetLastNAKError.
  EXPECT_EQ(CheckHostLink(h), 6);
  uint32_t nak = 0;
  EXPECT_EQ(GetLastNAKError(h, &nak), 0);
  EXPECT_EQ(nak, 0x21u);
  // A null output pointer is accepted, and the call still returns 0.
  EXPECT_EQ(GetLastNAKError(h, nullptr), 0);
  EXPECT_EQ(GetLastErrorCode(h), 6);
  ASSERT_EQ(HostLink(h), 0);
  EXPECT_EQ(CheckHostLink(h), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 5u);
  // Check, exit, check, enter, check. Every frame shares 80 05 and differs only in its last byte.
  const char* want[] = {"80 05 02", "80 05 01", "80 05 02", "80 05 00", "80 05 02"};
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(to_hex({f[i].cmd, f[i].sub, f[i].sub2}), want[i]) << i;
    EXPECT_TRUE(f[i].data.empty()) << i;
  }
}

// ---------------------------------------------------------------- status
TEST_F(CommandTest, StatusAndIndicators) {
  // The simulator is set to status 0x5A and indicators 1, 0, 1.
  ctl("status 0x5A 1 0 1");
  DeviceStatus st{0xEE, {0xEE, 0xEE, 0xEE}};
  ASSERT_EQ(GetDeviceStatus(h, &st, 0x3), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(to_hex(sent()[0].data), "00 00 00 00 00 01 00 00");
  EXPECT_EQ(st.status, 0x5A);
  EXPECT_EQ(st.indicator[0], 1);
  EXPECT_EQ(st.indicator[1], 0);
  EXPECT_EQ(st.indicator[2], 1);

  DeviceStatus only{0xEE, {0xEE, 0xEE, 0xEE}};
  // Mask 0x101 fills only the status. The indicators keep 0xEE, so bit 0x100 asks for nothing
  // here.
  ASSERT_EQ(GetDeviceStatus(h, &only, 0x1 | 0x100), 0);
  EXPECT_EQ(only.status, 0x5A);
  EXPECT_EQ(only.indicator[0], 0xEE);
}

TEST_F(CommandTest, StatusRepliesThatDoNotFit) {
  struct Case {
    const char* raw;
    uint32_t mask;
    const char* why;
  };
  const Case cases[] = {
      {"00 00 00 01", 0x1, "status item without its byte"},
      {"00 00 00 01 5A 00 01 00 06 01 01 02 00", 0x3, "pairs cut after the second"},
      {"00 01 00 06 01 01", 0x2, "one pair of three"},
      {"00 01", 0x2, "item head cut"},
      {"00 01 00 06 01 01 03 01 03 01", 0x2, "pair for the wrong indicator, state 1"},
      {"00 01 00 06 01 02 02 00 03 00", 0x2, "state 2"},
  };
  for (const auto& c : cases) {
    ctl(std::string("status raw ") + c.raw);
    DeviceStatus st{0xEE, {0xEE, 0xEE, 0xEE}};
    // A reply that does not fit the mask is rejected with 8, and the output is not touched.
    EXPECT_EQ(GetDeviceStatus(h, &st, c.mask), 8) << c.why;
    EXPECT_EQ(st.status, 0xEE) << c.why;
    EXPECT_EQ(st.indicator[0], 0xEE) << c.why;
  }
  // A pair in state 0 counts whatever its number.
  ctl("status raw 00 01 00 06 09 00 02 01 07 00");
  DeviceStatus st{};
  ASSERT_EQ(GetDeviceStatus(h, &st, 0x2), 0);
  EXPECT_EQ(st.indicator[0], 0);
  EXPECT_EQ(st.indicator[1], 1);
  EXPECT_EQ(st.indicator[2], 0);
}

// SE and FM engines report indicator 3 alone; bytes 1 and 2 stay.
class SeEngineTest : public DeviceTest {
 public:
  // The simulator starts with this identity, so the library sees an SE engine.
  std::vector<std::string> sim_args() override { return {"--id", "KESTRAVON SE914"}; }
};

TEST_F(SeEngineTest, StatusHoldsOnePair) {
  ctl("status single on");
  ctl("status 7 0 0 1");
  DeviceStatus st{0xEE, {0xEE, 0xEE, 0xEE}};
  ASSERT_EQ(GetDeviceStatus(h, &st, 0x3), 0);
  EXPECT_EQ(st.status, 7);
  EXPECT_EQ(st.indicator[0], 0xEE);
  EXPECT_EQ(st.indicator[1], 0xEE);
  // Only the third indicator is written from the single pair.
  EXPECT_EQ(st.indicator[2], 1);
}

// ---------------------------------------------------------------- light, upgrade
TEST_F(CommandTest, LightAndUpgradeModeFrames) {
  ASSERT_EQ(LightSourceControl(h, 0), 0);
  ASSERT_EQ(EnterUpgradeMode(h), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2}), "80 00 01");
  // The light state is the second byte: 0 here, and 1 for the 0x101 call at 428.
  EXPECT_EQ(to_hex(f[0].data), "04 00");
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2}), "80 19 00");
  EXPECT_EQ(to_hex(f[1].data), "00 00");
}

// ---------------------------------------------------------------- notifications
TEST_F(CommandTest, GuiNotifySizeClasses) {
  const uint8_t two[] = {0x06, 0x00};
  ASSERT_EQ(GUI_Notify(h, two, 2), 0);
  ASSERT_EQ(wire().size(), 1u);
  // The whole frame is checked, flags and escaping included. The two-byte payload goes out padded
  // to four bytes.
  EXPECT_EQ(to_hex(wire()[0]), "7E 80 31 32 00 00 04 5C 02 00 00 00 81 7E");

  struct Case {
    uint32_t length;
    uint8_t sub2;
    size_t size;
  };
  // Each case is a length, the size class the library picks for it in sub2, and the zero-padded
  // size sent. 63 still fits in 64, but 64 moves to 128. 1024 fills the largest class exactly.
  const Case cases[] = {{3, 0x32, 4},     {4, 0x33, 64},     {63, 0x33, 64},     {64, 0x34, 128},
                        {255, 0x35, 256}, {256, 0x36, 512},  {511, 0x36, 512},   {512, 0x37, 1024},
                        {1023, 0x37, 1024}, {1024, 0x37, 1024}};
  std::vector<uint8_t> payload(1024);
  // i * 7 + 1 gives each byte a value unlike its neighbours, so a shifted or cut copy would not
  // match.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
  for (const auto& c : cases) {
    sim->clear_log();
    ASSERT_EQ(GUI_Notify(h, payload.data(), c.length), 0) << c.length;
    auto f = sent();
    ASSERT_EQ(f.size(), 1u) << c.length;
    EXPECT_EQ(f[0].sub2, c.sub2) << c.length;
    ASSERT_EQ(f[0].data.size(), c.size) << c.length;
    Bytes want(payload.begin(), payload.begin() + c.length);
    want.resize(c.size, 0);
    EXPECT_EQ(f[0].data, want) << c.length;
  }
  sim->clear_log();
  EXPECT_EQ(GUI_Notify(h, payload.data(), 0), 2);
  // A length of 0, a length over 1024 and a null buffer are all refused before anything is sent.
  EXPECT_EQ(GUI_Notify(h, payload.data(), 1025), 2);
  EXPECT_EQ(GUI_Notify(h, nullptr, 4), 2);
  EXPECT_TRUE(wire().empty());
}

// ---------------------------------------------------------------- download flag and flash
TEST_F(CommandTest, DownloadFlagCopiesTheValueByte) {
  // Only the low byte of 0x1A5 is used, and it is repeated count times: three bytes of A5.
  ASSERT_EQ(SetDownloadFlag(h, 0x1A5, 3), 0);
  EXPECT_EQ(device("download-flag"), "A5 A5 A5");
  EXPECT_EQ(device("host-link"), "on");  // with data it is not the exit command
  // 256 bytes is the largest count accepted; 257 is refused in BadArgumentsSendNothing.
  ASSERT_EQ(SetDownloadFlag(h, 7, 256), 0);
  ASSERT_EQ(SetDownloadFlag(h, 7, 0), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(to_hex({f[0].cmd, f[0].sub, f[0].sub2}), "80 05 01");
  EXPECT_EQ(f[1].data, Bytes(256, 7));
  EXPECT_TRUE(f[2].data.empty());
}

TEST_F(CommandTest, FlashOperationWaitsOnlyWhenNegative) {
  // A device that gives no answer: the positive operation still succeeds, as
  // it awaits none (awaiting one would end in 7 at the time-out).
  ctl("fault silence on times 1");
  ASSERT_EQ(OperateFlashData(h, 2), 0);
  // The call returns without a reply, so wait here until the frame has actually reached the
  // simulator before reading the log.
  ASSERT_TRUE(sim->wait_host_frames(1, 2000));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(to_hex(sent()[0].data), "02");

  // The device answers after 400 ms (real time): the negative operation
  // returns only then.
  using Clock = std::chrono::steady_clock;
  ctl("fault delay 400 times 1");
  const auto t0 = Clock::now();
  // With the top bit set, the operation is negative and waits for the reply. The data byte sent is
  // its low byte, 01.
  ASSERT_EQ(OperateFlashData(h, static_cast<int32_t>(0x80000001u)), 0);
  // The limit of 380 rather than 400 leaves a little room for timing jitter.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 380);
  auto f = sent();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(to_hex({f[1].cmd, f[1].sub, f[1].sub2}), "80 37 07");
  EXPECT_EQ(to_hex(f[1].data), "01");
  EXPECT_EQ(device("flash"), "01");  // the silent device took nothing of the first
}

TEST_F(CommandTest, NegativeFlashOperationReportsNoAnswer) {
  ctl("fault silence on times 1");
  // 50 s of virtual time; the fixture runs the library clock ten times faster.
  kv::clock::set_scale(100);
  // The silent device never replies, so the wait ends at the time-out with 7.
  EXPECT_EQ(OperateFlashData(h, -1), 7);
}

}  // namespace
}  // namespace devtest
