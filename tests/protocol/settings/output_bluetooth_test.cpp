// The output and Bluetooth groups and the Bluetooth base calls against scanner-sim.
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings_fixture.h"

using namespace kv::proto::test;

namespace {

std::string ff(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " FF";
  return s;
}
std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 00";
  return s;
}

}  // namespace

TEST_F(SettingsTest, SetTransmissionTerminator) {
  TransmissionSettings t{};
  t.terminator[0] = 0x0D;
  EXPECT_EQ(SetTransmission(h, &t, 0x008), 0);
  EXPECT_EQ(sent_hex(0xCC), std::vector<std::string>{"01 00 00 00"});
  EXPECT_EQ(sent_hex(0x8B), std::vector<std::string>{"01 00 00 02 0D FF"});

  // The two terminator bits exclude each other: nothing is sent.
  sim->clear_log();
  EXPECT_EQ(SetTransmission(h, &t, 0x018), 2);
  EXPECT_EQ(GetTransmission(h, &t, 0x018), 2);
  EXPECT_TRUE(wire_hex().empty());

  // One character may be FE; two characters may not start with it.
  t.terminator[0] = 0xFE;
  EXPECT_EQ(SetTransmission(h, &t, 0x008), 0);
  sim->clear_log();
  EXPECT_EQ(SetTransmission(h, &t, 0x010), 2);
  EXPECT_EQ(sent_hex(0xCC).size(), 1u);  // after the read
  EXPECT_TRUE(sent_data(0x8B).empty());
  t.terminator[0] = 0x0D;
  t.terminator[1] = 0x0A;
  EXPECT_EQ(SetTransmission(h, &t, 0x010), 0);
  EXPECT_EQ(sent_hex(0x8B).back(), "01 00 00 02 0D 0A");
}

TEST_F(SettingsTest, GetTransmissionTerminatorOnly) {
  ctl("setting-set output 01 00 0D 0A");
  TransmissionSettings t;
  std::memset(&t, 0xAA, sizeof t);
  EXPECT_EQ(GetTransmission(h, &t, 0x010), 0);
  EXPECT_EQ(sent_hex(0xCC), std::vector<std::string>{"01 00 00 00"});
  EXPECT_EQ(t.terminator[0], 0x0D);
  EXPECT_EQ(t.terminator[1], 0x0A);
  EXPECT_EQ(t.output[2], 0xAA);
  EXPECT_EQ(t.text1_length, 0xAA);

  // Any of the three output bits reads item 00 00 once and fills all three.
  sim->clear_log();
  ctl("setting-set output 00 00 01 02 03");
  EXPECT_EQ(GetTransmission(h, &t, 0x003), 0);
  EXPECT_EQ(sent_hex(0xCC), std::vector<std::string>{"00 00 00 00"});
  EXPECT_EQ(t.output[0], 1);
  EXPECT_EQ(t.output[2], 3);
}

TEST_F(SettingsTest, SetTransmissionTexts) {
  TransmissionSettings t{};
  t.text1_length = 3;
  std::memcpy(t.text1, "AB1", 3);
  t.text1[5] = 0x80;  // beyond the length: not looked at, sent as 00
  EXPECT_EQ(SetTransmission(h, &t, 0x020), 0);
  EXPECT_EQ(sent_hex(0x8B), std::vector<std::string>{"01 01 00 10 03 41 42 31" + zeros(12)});

  t.text1_length = 16;
  EXPECT_EQ(SetTransmission(h, &t, 0x020), 2);
  t.text1_length = 2;
  t.text1[1] = static_cast<char>(0x80);
  EXPECT_EQ(SetTransmission(h, &t, 0x020), 2);

  // The output values take unselected places from the scanner, 0..99 each.
  ctl("setting-set output 00 00 07 08 09");
  sim->clear_log();
  t.output[1] = 99;
  EXPECT_EQ(SetTransmission(h, &t, 0x002), 0);
  EXPECT_EQ(sent_hex(0x8B), std::vector<std::string>{"00 00 00 03 07 63 09"});
  t.output[1] = 100;
  EXPECT_EQ(SetTransmission(h, &t, 0x002), 2);
}

TEST_F(SettingsTest, TransmissionScriptFields) {
  TransmissionSettings t{};
#if KV_SCAN_BUILD
  EXPECT_EQ(sizeof t, 38u);
  EXPECT_EQ(GetTransmission(h, &t, 0x700), 2);
  EXPECT_EQ(SetTransmission(h, &t, 0x700), 2);
  EXPECT_TRUE(wire_hex().empty());
#else
  EXPECT_EQ(sizeof t, 43u);
  t.data_script = 1;
  t.data_script_off = 1;
  EXPECT_EQ(SetTransmission(h, &t, 0x1200), 2);
  t.data_script = 0;
  sim->clear_log();
  EXPECT_EQ(SetTransmission(h, &t, 0x200), 0);
  EXPECT_EQ(sent_hex(0x8B), std::vector<std::string>{"02 01 00 01 01"});
  t.data_script = 1;
  t.data_script_off = 0;
  EXPECT_EQ(SetTransmission(h, &t, 0x1200), 0);
  EXPECT_EQ(sent_hex(0x8B).back(), "02 01 00 01 02");

  // The downloader's call: script number, data and security scripts.
  t = {};
  t.script_number = 1;
  t.data_script = 1;
  t.security_script = 1;
  t.script_option = 1;
  sim->clear_log();
  EXPECT_EQ(SetTransmission(h, &t, 0xF00), 0);
  EXPECT_EQ(sent_hex(0x8B), std::vector<std::string>{"02 00 00 01 01 02 01 00 01 02 02 02 00 01 01 02 03 00 01 01"});
  TransmissionSettings back;
  std::memset(&back, 0xAA, sizeof back);
  EXPECT_EQ(GetTransmission(h, &back, 0x1F00), 0);
  EXPECT_EQ(back.script_number, 1);
  EXPECT_EQ(back.data_script, 1);
  EXPECT_EQ(back.data_script_off, 0);
  EXPECT_EQ(back.security_script, 1);
  t.script_number = 17;
  EXPECT_EQ(SetTransmission(h, &t, 0x100), 2);
#endif
}

TEST_F(SettingsTest, SetBluetoothNameThenPause) {
  BluetoothSettings b{};
  std::memcpy(b.name, "ABCDE", 5);
  int32_t rc = -1;
  const uint64_t ms = elapsed_ms([&] { rc = SetBluetooth(h, &b, 0x001); });
  EXPECT_EQ(rc, 0);
  EXPECT_GE(ms, 500u);
  EXPECT_EQ(sent_hex(0xD9), std::vector<std::string>{"00 00 00 00"});
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{"00 00 00 11 41 42 43 44 45 00" + ff(11)});

  // Sixteen characters fill the value but for the closing zero; none sends zero and FF.
  sim->clear_log();
  std::memcpy(b.name, "0123456789ABCDEF", 16);
  EXPECT_EQ(SetBluetooth(h, &b, 0x001), 0);
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{"00 00 00 11 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 00"});
  sim->clear_log();
  std::memset(b.name, 0, sizeof b.name);
  EXPECT_EQ(SetBluetooth(h, &b, 0x001), 0);
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{"00 00 00 11 00" + ff(16)});
}

TEST_F(SettingsTest, EmptyPinTravelsAsTheDefaultPin) {
  BluetoothSettings b{};
  struct Case {
    const char* env;  // nullptr: unset
    const char* wire;
  };
  const Case cases[] = {
      {nullptr, "34 37 31 39 30 38 35 33"},     // the documented default 47190853
      {"24681357", "32 34 36 38 31 33 35 37"},  // the environment's eight digits
      {"12ab5678", "34 37 31 39 30 38 35 33"},  // not eight digits: the default
      {"123", "34 37 31 39 30 38 35 33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    if (c.env)
      setenv("KESTRAVON_BT_DEFAULT_PIN", c.env, 1);
    else
      unsetenv("KESTRAVON_BT_DEFAULT_PIN");
    sim->clear_log();
    EXPECT_EQ(SetBluetooth(h, &b, 0x002), 0);
    EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{std::string("00 01 00 09 ") + c.wire + " 00"});
  }
  unsetenv("KESTRAVON_BT_DEFAULT_PIN");

  sim->clear_log();
  std::memcpy(b.pin, "9876", 4);
  EXPECT_EQ(SetBluetooth(h, &b, 0x002), 0);
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{"00 01 00 09 39 38 37 36 00 FF FF FF FF"});
}

TEST_F(SettingsTest, BluetoothValuesAndEmptyMask) {
  ctl("setting-set bluetooth 00 03 07 08");
  BluetoothSettings b{};
  b.value2 = 0;
  EXPECT_EQ(SetBluetooth(h, &b, 0x008), 2);
  EXPECT_TRUE(sent_data(0x98).empty());
  b.value2 = 5;
  EXPECT_EQ(SetBluetooth(h, &b, 0x008), 0);
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{"00 03 00 02 05 08"});

  // Nothing selected: an empty read and an empty write still go out.
  sim->clear_log();
  int32_t rc = -1;
  const uint64_t ms = elapsed_ms([&] { rc = SetBluetooth(h, &b, 0); });
  EXPECT_EQ(rc, 0);
  EXPECT_GE(ms, 500u);
  EXPECT_EQ(sent_hex(0xD9), std::vector<std::string>{""});
  EXPECT_EQ(sent_hex(0x98), std::vector<std::string>{""});

  // The Get copies the name's whole 17-byte value from byte 0.
  BluetoothSettings g;
  std::memset(&g, 0xAA, sizeof g);
  EXPECT_EQ(GetBluetooth(h, &g, 0x001), 0);
  EXPECT_EQ(std::string(g.name, 6), "KVSCAN");
  EXPECT_EQ(static_cast<uint8_t>(g.pin[0]), 0xFF);  // the value's last byte
  EXPECT_EQ(g.value1, 0xAA);
  EXPECT_EQ(GetBluetooth(h, &g, 0x1FF), 0);
  EXPECT_EQ(std::string(g.pin, 4), "1234");
  EXPECT_EQ(g.value2, 5);
  EXPECT_EQ(g.value3, 8);

  // A NAK to the write is returned after the pause all the same.
  b.value1 = 1;
  ctl("fault nak 0x21 times 1");
  EXPECT_EQ(SetBluetooth(h, &b, 0x004), 6);
}

TEST_F(SettingsTest, BluetoothBaseCalls) {
  ctl("bt-base on");
  ctl("bt-mac paired 00:11:22:33:44:55 66:77:88:99:AA:BB");
  ScannerMacList list;
  std::memset(&list, 0xAA, sizeof list);
  EXPECT_EQ(GetPairedScannerMAC(h, &list), 0);
  EXPECT_EQ(sent_hex(0xD6, 0xFF, 0xFF), std::vector<std::string>{"FF 02 00 00"});
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.mac[0], 0x00);
  EXPECT_EQ(list.mac[11], 0xBB);
  EXPECT_EQ(list.mac[12], 0x00);
  EXPECT_EQ(list.mac[41], 0x00);

  sim->clear_log();
  const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(SelectScannerByMAC(h, mac), 0);
  EXPECT_EQ(SelectScannerByID(h, 0x103), 0);
  EXPECT_EQ(DeselectScannerByMAC(h), 0);
  EXPECT_EQ(DeselectScannerByID(h), 0);
  EXPECT_EQ(BT_Synchronization(h), 0);
  EXPECT_EQ(sent_hex(0x95, 0xFF, 0xFF),
            (std::vector<std::string>{"FF 00 00 06 01 02 03 04 05 06", "FF 01 00 01 03", "FF 00 00 06 00 00 00 00 00 00",
                                      "FF 01 00 01 00"}));
  EXPECT_EQ(sent_hex(0x80, 0x09, 0x00), std::vector<std::string>{""});
  EXPECT_EQ(SelectScannerByMAC(h, nullptr), 2);

  // Undoing a choice waits 1500 ms for its acknowledgement, not the 4000 ms
  // of a choice: one that comes 3000 ms late (real time, as the scanner's)
  // is not taken.
  kv::clock::set_scale(1);
  ctl("fault delay 3000 times 1");
  int32_t rc = -1;
  const uint64_t ms = elapsed_ms([&] { rc = DeselectScannerByID(h); });
  EXPECT_EQ(rc, 7) << "the late acknowledgement was taken";
  EXPECT_GE(ms, 1500u);
}
