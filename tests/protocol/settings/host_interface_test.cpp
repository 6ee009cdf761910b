// Host interface groups against scanner-sim: five groups that differ on the
// wire only in the sub2 byte of their commands.
#include <cstring>
#include <string>

#include "settings_fixture.h"

using namespace kv::proto::test;

// Mask 0x21 selects value[0] and value[5] only, so one 0x82 frame goes out with no read before it,
// and the call still lasts at least 500 ms.
TEST_F(SettingsTest, SetPS2SendsCodedItemAndPauses) {
  PS2Settings p{};
  p.value[0] = 3;
  p.value[5] = 2;
  int32_t rc = -1;
  const uint64_t ms = elapsed_ms([&] { rc = SetPS2(h, &p, 0x21); });
  EXPECT_EQ(rc, 0);
  EXPECT_GE(ms, 500u);
  const auto frames = sent();
  ASSERT_EQ(frames.size(), 1u);  // nothing read first
  EXPECT_EQ(frames[0].head, (kv::proto::FrameHead{0x82, 0x00, 0x01, 0x00}));
  // Each entry is a two-byte item, a two-byte length and the data: item 00 00 carries code 3 as 00
  // 01, and item 00 06 carries value[5] as the single byte 02.
  EXPECT_EQ(hexs(frames[0].data), "00 00 00 02 00 01 00 06 00 01 02");

  PS2Settings back;
  // Filling with 0xAA shows which fields the Get writes: value[1] is outside mask 0x21 and must
  // keep 0xAA.
  std::memset(&back, 0xAA, sizeof back);
  EXPECT_EQ(GetPS2(h, &back, 0x21), 0);
  EXPECT_EQ(sent_hex(0xC3, 0x00, 0x01), std::vector<std::string>{"00 00 00 00 00 06 00 00"});
  EXPECT_EQ(back.value[0], 3);
  EXPECT_EQ(back.value[5], 2);
  EXPECT_EQ(back.value[1], 0xAA);

  struct Case {
    const char* wire;
    uint8_t code;
  };
  // The two bytes stored for item 00 00 map back to codes 1 to 3, and 05 05, which matches no
  // case, reads as code 2.
  for (const Case& c : {Case{"01 01", 1}, Case{"00 00", 2}, Case{"00 01", 3}, Case{"05 05", 2}}) {
    ctl(std::string("setting-set ps2 00 00 ") + c.wire);
    EXPECT_EQ(GetPS2(h, &back, 0x01), 0);
    EXPECT_EQ(back.value[0], c.code) << c.wire;
  }
  // Item 1 takes 99 but refuses 18 with code 2, so its check is not an upper limit alone.
  p.value[1] = 99;
  EXPECT_EQ(SetPS2(h, &p, 0x02), 0);
  p.value[1] = 18;
  EXPECT_EQ(SetPS2(h, &p, 0x02), 2);
}

TEST_F(SettingsTest, RS232ByteFourFollowsTheBuild) {
  RS232Settings r{};
  struct Case {
    uint8_t value;
    int rc;
  };
  // Mask 0x10 selects value[4] alone; 15 splits on the build, while 0 and 50 are refused in both.
  const Case cases[] = {
#if KV_SCAN_BUILD
      {15, 2},
#else
      {15, 0},
#endif
      {72, 0}, {200, 0}, {73, 0}, {50, 2}, {0, 2}, {1, 0},
  };
  for (const Case& c : cases) {
    r.value[4] = c.value;
    EXPECT_EQ(SetRS232(h, &r, 0x10), c.rc) << int(c.value);
  }
  USBCOMSettings u{};
  u.value[4] = 15;
#if KV_SCAN_BUILD
  EXPECT_EQ(SetUSBCOM(h, &u, 0x10), 2);
#else
  EXPECT_EQ(SetUSBCOM(h, &u, 0x10), 0);
#endif
}

// Each call is refused with code 2 before any frame is queued, and GetLastErrorCode keeps that 2.
TEST_F(SettingsTest, EmptyMaskReturnsAtOnce) {
  RS232Settings r{};
  PS2Settings p{};
  USBHIDSettings u{};
  USBCOMSettings c{};
  EmulationSettings e{};
  (void)elapsed_ms([&] {
    EXPECT_EQ(SetRS232(h, &r, 0), 2);
    EXPECT_EQ(SetPS2(h, &p, 0), 2);
    EXPECT_EQ(SetUSBHID(h, &u, 0), 2);
    EXPECT_EQ(SetUSBCOM(h, &c, 0), 2);
    EXPECT_EQ(SetEmulation(h, &e, 0), 2);
    EXPECT_EQ(GetRS232(h, &r, 0), 2);
    EXPECT_EQ(GetEmulation(h, &e, 0x80), 2);  // bits above the record select nothing
  });
  EXPECT_TRUE(wire_hex().empty()) << "refused before anything was sent";
  EXPECT_EQ(GetLastErrorCode(h), 2);
}

// Value[6] and value[7] share item 00 06 as bits 0 and 1, so a Set of value[6] first reads the
// item with 0xC3 and then writes 03: the caller's bit 0 joined to the scanner's bit 1 from 02.
TEST_F(SettingsTest, RS232SharedByteIsReadFirst) {
  ctl("setting-set rs232 00 06 02");  // bit 0 clear, bit 1 set
  RS232Settings r{};
  r.value[6] = 1;
  EXPECT_EQ(SetRS232(h, &r, 0x40), 0);
  EXPECT_EQ(sent_hex(0xC3), std::vector<std::string>{"00 06 00 00"});
  EXPECT_EQ(sent_hex(0x82), std::vector<std::string>{"00 06 00 01 03"});

  RS232Settings back;
  std::memset(&back, 0xAA, sizeof back);
  ctl("setting-set rs232 00 06 02");
  // One read of 02 fills both fields, value[6] from bit 0 and value[7] from bit 1, though mask
  // 0x40 names only value[6].
  EXPECT_EQ(GetRS232(h, &back, 0x40), 0);
  EXPECT_EQ(back.value[6], 0);
  EXPECT_EQ(back.value[7], 1);
  EXPECT_EQ(back.value[5], 0xAA);

  // Other items are sent without a read.
  sim->clear_log();
  r.value[2] = 9;
  EXPECT_EQ(SetRS232(h, &r, 0x04), 0);
  EXPECT_TRUE(sent_data(0xC3).empty());
  r.value[2] = 10;
  EXPECT_EQ(SetRS232(h, &r, 0x04), 2);
}

TEST_F(SettingsTest, SerialCodeItem) {
  struct Case {
    const char* flags;
    uint8_t code;
  };
  // Item 00 01 holds three flag bytes that decode to codes 10 to 13; 02 02 02 reads as 10, the
  // same as 00 00 00.
  const Case cases[] = {{"01 01 00", 11}, {"00 00 00", 10}, {"00 01 01", 13}, {"00 00 01", 12}, {"02 02 02", 10}};
  RS232Settings r{};
  for (const Case& c : cases) {
    ctl(std::string("setting-set rs232 00 01 ") + c.flags);
    EXPECT_EQ(GetRS232(h, &r, 0x02), 0);
    EXPECT_EQ(r.value[1], c.code) << c.flags;
  }
  sim->clear_log();
  r.value[1] = 11;
  EXPECT_EQ(SetRS232(h, &r, 0x02), 0);
  // Code 11 is written as the flags 01 00 00, the first case in reverse; code 14 is refused.
  EXPECT_EQ(sent_hex(0x82), std::vector<std::string>{"00 01 00 03 01 00 00"});
  r.value[1] = 14;
  EXPECT_EQ(SetRS232(h, &r, 0x02), 2);

  USBCOMSettings u{};
  u.value[1] = 11;
  sim->clear_log();
#if KV_SCAN_BUILD
  // No item 00 01 in this build: mask 0x02 selects nothing, 0x03 item 00 00 only.
  EXPECT_EQ(SetUSBCOM(h, &u, 0x02), 2);
  EXPECT_EQ(GetUSBCOM(h, &u, 0x02), 2);
  EXPECT_TRUE(wire_hex().empty());
  EXPECT_EQ(SetUSBCOM(h, &u, 0x03), 0);
  EXPECT_EQ(sent_hex(0x82, 0x00, 0x03), std::vector<std::string>{"00 00 00 01 00"});
  EXPECT_EQ(GetUSBCOM(h, &u, 0x03), 0);
  EXPECT_EQ(sent_hex(0xC3, 0x00, 0x03), std::vector<std::string>{"00 00 00 00"});
#else
  EXPECT_EQ(SetUSBCOM(h, &u, 0x02), 2);  // USB COM refuses code 11 ...
  EXPECT_TRUE(wire_hex().empty());
  ctl("setting-set usbcom 00 01 01 00 00");
  EXPECT_EQ(GetUSBCOM(h, &u, 0x02), 0);  // ... but reads it
  EXPECT_EQ(u.value[1], 11);
  u.value[1] = 12;
  EXPECT_EQ(SetUSBCOM(h, &u, 0x02), 0);
  EXPECT_EQ(sent_hex(0x82, 0x00, 0x03), std::vector<std::string>{"00 01 00 03 00 00 01"});
#endif
}

// Mask 0x7F selects all seven values; each interface writes one frame under its own sub2 and reads
// back byte for byte.
TEST_F(SettingsTest, InterfacesKeepTheirOwnValues) {
  // The same item of different interfaces is a different setting.
  USBHIDSettings u{{1, 17, 1, 6, 1, 1, 3}};
  EmulationSettings e{{1, 1, 0, 6, 3, 2, 4}};
  EXPECT_EQ(SetUSBHID(h, &u, 0x7F), 0);
  EXPECT_EQ(SetEmulation(h, &e, 0x7F), 0);
  EXPECT_EQ(sent_hex(0x82, 0x00, 0x02).size(), 1u);
  EXPECT_EQ(sent_hex(0x82, 0x00, 0x04).size(), 1u);
  USBHIDSettings u2{};
  EmulationSettings e2{};
  EXPECT_EQ(GetUSBHID(h, &u2, 0x7F), 0);
  EXPECT_EQ(GetEmulation(h, &e2, 0x7F), 0);
  EXPECT_EQ(std::memcmp(&u, &u2, sizeof u), 0);
  EXPECT_EQ(std::memcmp(&e, &e2, sizeof e), 0);
  EXPECT_EQ(ctl_answer("setting-get ps2 00 01"), "00");
  // The unwritten PS2 item stays 00, while this lookup returns 11, the hex form of USB HID's
  // value[1] of 17.
  EXPECT_EQ(ctl_answer("setting-get C30002 00 01"), "11");

  e.value[3] = 7;
  // Value[3] was 6 in both records; each interface refuses a different new value against its own
  // range.
  EXPECT_EQ(SetEmulation(h, &e, 0x08), 2);
  u.value[3] = 2;
  EXPECT_EQ(SetUSBHID(h, &u, 0x08), 2);
}

// A time-out gives 7 after at least 4500 ms and a NAK gives 6 after at least 500 ms, so the pause
// after a Set comes on failure too.
TEST_F(SettingsTest, InterfaceSetFailuresStillPause) {
  EmulationSettings e{};
  ctl("fault silence on times 1");
  int32_t rc = -1;
  uint64_t ms = elapsed_ms([&] { rc = SetEmulation(h, &e, 0x01); });
  EXPECT_EQ(rc, 7);
  EXPECT_GE(ms, 4500u);

  ctl("fault nak 0x25 times 1");
  ms = elapsed_ms([&] { rc = SetEmulation(h, &e, 0x01); });
  EXPECT_EQ(rc, 6);
  EXPECT_GE(ms, 500u);
  uint32_t code = 0;
  GetLastNAKError(h, &code);
  EXPECT_EQ(code, 0x25u);

  // A failed read of RS232's shared byte ends the Set with the read's code.
  sim->clear_log();
  // Mask 0x80 selects value[7], whose shared item is read first; the NAK on that read means no
  // 0x82 frame follows.
  RS232Settings r{};
  ctl("fault nak 0x26 times 1");
  EXPECT_EQ(SetRS232(h, &r, 0x80), 6);
  EXPECT_TRUE(sent_data(0x82).empty());
}
