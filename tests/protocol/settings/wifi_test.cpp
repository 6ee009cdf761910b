// The Wi-Fi groups against scanner-sim.
#include <cstring>
#include <string>
#include <vector>

#include "opmodes_fixture.h"

using namespace kv::proto::test;

// ---------------------------------------------------------------- system

TEST_F(OpModesTest, WifiSystemPlainItemGoesOutWithoutRead) {
  // Bit 0x80 sends field7 alone as item 00 05 with length 00 01, so 30 goes out as 1E; no read
  // command comes first.
  WifiSystemSettings w{};
  w.field7 = 30;
  EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x80), 0);
  EXPECT_EQ(sent_commands(), std::vector<std::string>{"A1"});
  EXPECT_EQ(sent_hex(0xA1), std::vector<std::string>{"00 05 00 01 1E"});

  // Each of these values is refused with 2 before anything is written, so the A1 log still holds
  // only the first frame.
  for (uint8_t bad : {0, 7, 31, 61}) {
    w.field7 = bad;
    EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x80), 2) << int(bad);
  }
  EXPECT_EQ(sent_hex(0xA1).size(), 1u);
}

TEST_F(OpModesTest, WifiSystemName) {
  struct Case {
    const char* text;
    std::string wire;
  };
  // Item 00 00 always carries 17 bytes: the name, a zero end byte, then FF filling. For example,
  // AB gives 41 42 00 and fourteen FF.
  const std::vector<Case> cases = {
      {"AB", "00 00 00 11 41 42 00" + repeat("FF", 14)},
      {"", "00 00 00 11 00" + repeat("FF", 16)},
      {"0123456789ABCDEF", "00 00 00 11 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 00"},
  };
  for (const Case& c : cases) {
    sim->clear_log();
    WifiSystemSettings w{};
    // No end byte is copied. The zeroed struct supplies it, and a 16-character name fills the
    // field with none left.
    std::memcpy(w.name, c.text, std::strlen(c.text));
    EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x1), 0) << c.text;
    EXPECT_EQ(sent_hex(0xA1), std::vector<std::string>{c.wire}) << c.text;
  }
  // A full name reads back as its 16 bytes; the 17th is not stored.
  WifiSystemSettings back = filled<WifiSystemSettings>(0xEE);
  // Bits 0x1 and 0x40 select the name and field6. field6 is overwritten from the reply, while the
  // unselected value1 keeps its 0xEE fill.
  EXPECT_EQ(GetWifiSystemSetting(h, &back, 0x1 | 0x40), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.name), 16), "0123456789ABCDEF");
  EXPECT_EQ(back.value1[0], 0xEE);
  EXPECT_EQ(back.field6, 0);
}

TEST_F(OpModesTest, WifiSystemFourByteValuesAndSharedFlags) {
  WifiSystemSettings w{};
  const uint8_t v1[4] = {0xC0, 0xA8, 0x01, 0xFE};
  std::memcpy(w.value1, v1, 4);
  EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x2), 0);
  EXPECT_EQ(sent_hex(0xA1).back(), "00 01 00 04 C0 A8 01 FE");

  // Read back only when the entry carries four bytes.
  WifiSystemSettings back = filled<WifiSystemSettings>(0xEE);
  EXPECT_EQ(GetWifiSystemSetting(h, &back, 0x2), 0);
  EXPECT_EQ(std::memcmp(back.value1, v1, 4), 0);
  ctl("setting-set wifi-system 00 01 11 22 33");
  back = filled<WifiSystemSettings>(0xEE);
  EXPECT_EQ(GetWifiSystemSetting(h, &back, 0x2), 0);
  // Neither the first nor the last byte changes, so a short entry copies nothing rather than part
  // of the value.
  EXPECT_EQ(back.value1[0], 0xEE);
  EXPECT_EQ(back.value1[3], 0xEE);

  // Item 00 03: the unselected flags come from the scanner and are checked.
  ctl("setting-set wifi-system 00 03 01 00 01");
  sim->clear_log();
  w.flag[1] = 1;
  // The E2 read fetches the stored 01 00 01 first, and only the selected middle byte is replaced,
  // giving 01 01 01.
  EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x10), 0);
  EXPECT_EQ(sent_hex(0xE2), std::vector<std::string>{"00 03 00 00"});
  EXPECT_EQ(sent_hex(0xA1), std::vector<std::string>{"00 03 00 03 01 01 01"});
  // A stored first flag of 2 fails the check on the unselected flags, so the call returns 2 and no
  // A1 write goes out.
  ctl("setting-set wifi-system 00 03 02 00 00");
  sim->clear_log();
  EXPECT_EQ(SetWifiSystemSetting(h, &w, 0x10), 2);
  EXPECT_TRUE(sent_hex(0xA1).empty());
}

// ---------------------------------------------------------------- scanning

TEST_F(OpModesTest, WifiScanningPairs) {
  struct Case {
    uint8_t first, second;
    int32_t rc;
  };
  // The first two pairs are taken and the last two refused. A refused pair sends no frame at all,
  // not even a read.
  for (const Case& c : std::vector<Case>{{0x0D, 0x0A, 0}, {0x41, 0xFF, 0}, {0x0A, 0x0D, 2}, {0x0D, 0x0D, 2}}) {
    for (uint32_t bit : {0x4u, 0x200u}) {
      sim->clear_log();
      WifiScanningSettings s{};
      // Bit 0x4 places the pair in field[2..3] and item 00 02, and bit 0x200 places it in
      // field[10..11] and item 00 0A.
      const int at = bit == 0x4 ? 2 : 10;
      s.field[at] = c.first;
      s.field[at + 1] = c.second;
      EXPECT_EQ(SetWifiScanningSetting(h, &s, bit), c.rc) << int(c.first) << " " << int(c.second);
      if (c.rc == 0) {
        const std::string id = bit == 0x4 ? "00 02" : "00 0A";
        EXPECT_EQ(sent_hex(0x9E), std::vector<std::string>{id + " 00 02 " + kv::test::to_hex({c.first, c.second})});
      } else {
        EXPECT_TRUE(wire_hex().empty());
      }
    }
  }
}

TEST_F(OpModesTest, WifiScanningBitsKeepTheScannersOtherField) {
  ctl("setting-set wifi-scanning 00 07 01");  // field 8 = 1, field 7 = 0
  WifiScanningSettings s{};
  s.field[7] = 1;
  // Item 00 07 holds field 8 in bit 0 and field 7 in bit 1. The DF read keeps the stored bit 0, so
  // 01 with field 7 set becomes 03.
  EXPECT_EQ(SetWifiScanningSetting(h, &s, 0x40), 0);
  EXPECT_EQ(sent_hex(0xDF), std::vector<std::string>{"00 07 00 00"});
  EXPECT_EQ(sent_hex(0x9E), std::vector<std::string>{"00 07 00 01 03"});

  ctl("setting-set wifi-scanning 00 07 02");  // field 7 = 1
  sim->clear_log();
  s.field[8] = 0;
  // Bit 0x80 writes field 8 into bit 0. With 02 stored, field 8 = 0 leaves 02.
  EXPECT_EQ(SetWifiScanningSetting(h, &s, 0x80), 0);
  EXPECT_EQ(sent_hex(0x9E), std::vector<std::string>{"00 07 00 01 02"});

  WifiScanningSettings back = filled<WifiScanningSettings>(0xEE);
  // Only bit 0x80 is asked for, yet both fields of item 00 07 are filled from the reply; field[6]
  // keeps its fill.
  EXPECT_EQ(GetWifiScanningSetting(h, &back, 0x80), 0);
  EXPECT_EQ(back.field[7], 1);
  EXPECT_EQ(back.field[8], 0);
  EXPECT_EQ(back.field[6], 0xEE);

  sim->clear_log();
  s.field[6] = 97;
  s.field[9] = 127;
  // Bits 0x20 and 0x100 go out together in one frame as items 00 05 and 00 09, with 97 as 61 and
  // 127 as 7F.
  EXPECT_EQ(SetWifiScanningSetting(h, &s, 0x120), 0);
  EXPECT_EQ(sent_hex(0x9E), std::vector<std::string>{"00 05 00 01 61 00 09 00 01 7F"});
  s.field[6] = 2;
  EXPECT_EQ(SetWifiScanningSetting(h, &s, 0x20), 2);
  s.field[9] = 128;
  EXPECT_EQ(SetWifiScanningSetting(h, &s, 0x100), 2);
}

// ---------------------------------------------------------------- interface

TEST_F(OpModesTest, WifiInterface) {
  ctl("setting-set wifi 00 0C 01 02 03 04 05 06");
  ctl("setting-set wifi 00 15 06 04");
  ctl("setting-set wifi 00 16 5A");
  WifiSettings w = filled<WifiSettings>(0xEE);
  EXPECT_EQ(GetWifi(h, &w, 0x1 | 0x8 | 0x10), 0);
  // The six address bytes come back in the reverse order of the stored item.
  EXPECT_EQ(kv::test::to_hex(Bytes(w.address, w.address + 6)), "06 05 04 03 02 01");
  EXPECT_EQ(w.field3, 6);
  EXPECT_EQ(w.field4, 0x5A);  // read after stepping over 00 15's second byte
  EXPECT_EQ(w.field5, 0xEE);

  // The address is read only; an empty Set still goes out.
  sim->clear_log();
  // Selecting the address fails even alongside a writable bit, and it fails before anything is
  // sent.
  EXPECT_EQ(SetWifi(h, &w, 0x1), 2);
  EXPECT_EQ(SetWifi(h, &w, 0x1 | 0x10), 2);
  EXPECT_TRUE(wire_hex().empty());
  EXPECT_EQ(SetWifi(h, &w, 0), 0);
  // With nothing selected, the frame holds only the 9B command head and a zero length. Its check
  // byte equals 9B because every other byte is zero.
  EXPECT_EQ(wire_hex(), std::vector<std::string>{"7E 9B 00 00 00 00 00 9B 7E"});

  // Item 00 15 goes out followed by 0x04.
  sim->clear_log();
  w.field3 = 3;
  EXPECT_EQ(SetWifi(h, &w, 0x8), 0);
  EXPECT_EQ(sent_hex(0x9B), std::vector<std::string>{"00 15 00 02 03 04"});
  w.field3 = 2;
  // field3 = 2 is refused, while 3 was taken.
  EXPECT_EQ(SetWifi(h, &w, 0x8), 2);

  // Item 00 14: the unselected byte is the scanner's, unchecked.
  ctl("setting-set wifi 00 14 AA BB");
  sim->clear_log();
  w.field1 = 0x11;
  // Bit 0x2 writes field1 as the first byte of item 00 14. The DC read supplies the second byte,
  // so AA BB becomes 11 BB.
  EXPECT_EQ(SetWifi(h, &w, 0x2), 0);
  EXPECT_EQ(sent_hex(0xDC), std::vector<std::string>{"00 14 00 00"});
  EXPECT_EQ(sent_hex(0x9B), std::vector<std::string>{"00 14 00 02 11 BB"});
}

// ---------------------------------------------------------------- WF operation

TEST_F(OpModesTest, WfOperation) {
  WF_OperationSettings w{};
  w.field[1] = 3;
  // Bit 0x2 sends field[1] as the two-byte item 01 00, a leading 01 followed by the value 03.
  EXPECT_EQ(SetWF_Operation(h, &w, 0x2), 0);
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"01 00 00 02 01 03"});

  // Item 01 06: bit 0 is field 11, bit 1 field 12; the other comes from the scanner.
  ctl("setting-set operation 01 06 02");  // 11 = 0, 12 = 1
  sim->clear_log();
  w.field[11] = 1;
  // Setting field 11 first reads item 01 06 with C9 and keeps bit 1 from the stored 02, giving 03.
  EXPECT_EQ(SetWF_Operation(h, &w, 0x800), 0);
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"01 06 00 00"});
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"01 06 00 01 03"});
  ctl("setting-set operation 01 06 01");  // 11 = 1
  sim->clear_log();
  w.field[12] = 0;
  // With 01 stored, clearing field 12 leaves bit 0 alone and sends 01.
  EXPECT_EQ(SetWF_Operation(h, &w, 0x1000), 0);
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"01 06 00 01 01"});

  // Both out-of-range values are refused with 2.
  w.field[6] = 0x81;
  EXPECT_EQ(SetWF_Operation(h, &w, 0x40), 2);
  w.field[16] = 5;
  EXPECT_EQ(SetWF_Operation(h, &w, 0x10000), 2);
}

TEST_F(OpModesTest, GetWfOperationStepsOverBothBytesOfItem0100) {
  ctl("setting-set operation 01 00 05 07");  // matches no decoding
  ctl("setting-set operation 01 01 01");
  ctl("setting-set operation 01 06 02");
  WF_OperationSettings w = filled<WF_OperationSettings>(0xEE);
  // The three selected items go out as one C9 request, each with a zero length.
  EXPECT_EQ(GetWF_Operation(h, &w, 0x2 | 0x4 | 0x1000), 0);
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"01 00 00 00 01 01 00 00 01 06 00 00"});
  // Item 01 00's 05 07 decodes to nothing, so field[1] keeps its fill. Both of its bytes are still
  // skipped, so items 01 01 and 01 06 after it decode in place.
  EXPECT_EQ(w.field[1], 0xEE);
  EXPECT_EQ(w.field[2], 1);
  EXPECT_EQ(w.field[11], 0);
  EXPECT_EQ(w.field[12], 1);

  ctl("setting-set operation 01 00 01 03");
  EXPECT_EQ(GetWF_Operation(h, &w, 0x2), 0);
  EXPECT_EQ(w.field[1], 3);
}

// ---------------------------------------------------------------- all four

TEST_F(OpModesTest, WifiEmptySelectionsAndShortReplies) {
  WifiSystemSettings sys{};
  WifiScanningSettings scan{};
  WifiSettings wifi{};
  WF_OperationSettings wf{};
  // A zero selection, or a bit beyond a group's range, returns 2, and none of these calls sends a
  // frame.
  EXPECT_EQ(SetWifiSystemSetting(h, &sys, 0), 2);
  EXPECT_EQ(GetWifiSystemSetting(h, &sys, 0x400), 2);
  EXPECT_EQ(SetWifiScanningSetting(h, &scan, 0x8000), 2);
  EXPECT_EQ(GetWifiScanningSetting(h, &scan, 0), 2);
  EXPECT_EQ(GetWifi(h, &wifi, 0), 2);
  EXPECT_EQ(SetWF_Operation(h, &wf, 0), 2);
  EXPECT_EQ(GetWF_Operation(h, &wf, 0x20000), 2);
  EXPECT_TRUE(wire_hex().empty());
  // An invalid handle gives 10 rather than 2.
  EXPECT_EQ(GetWifi(KV_INVALID_HCONNECT, &wifi, 1), 10);

  // These Gets do not compare the reply's length.
  ctl("settings-fault short 1");
  // The simulator is set to answer one of these requests short, yet each Get still returns 0.
  EXPECT_EQ(GetWifiSystemSetting(h, &sys, 0x80), 0);
  EXPECT_EQ(GetWifiScanningSetting(h, &scan, 0x1), 0);
  EXPECT_EQ(GetWifi(h, &wifi, 0x20), 0);
  EXPECT_EQ(GetWF_Operation(h, &wf, 0x1), 0);
}
