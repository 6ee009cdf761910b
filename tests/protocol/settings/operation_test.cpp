// The operation groups TS, LS, BT, FS, SE, G70 and the mode commands against scanner-sim.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "opmodes_fixture.h"

using namespace kv::proto::test;

namespace {

#if KV_SCAN_BUILD
// One bit per TS field: 25 bits in the scan build and 28 in the tool build, matching the three
// extra TS fields only the tool build has.
constexpr uint32_t kTsAll = 0x1FFFFFF;
#else
constexpr uint32_t kTsAll = 0xFFFFFFF;
#endif

// Builds a record from a byte array whose length must equal the record size exactly, so the tool
// build's longer TS array must line up with its longer record.
template <typename Rec, size_t N>
Rec record_of(const uint8_t (&values)[N]) {
  static_assert(N == sizeof(Rec));
  Rec r;
  std::memcpy(&r, values, N);
  return r;
}
// The record's raw bytes, so whole records, the FS block included, can be compared at once.
template <typename Rec>
std::vector<uint8_t> bytes_of(const Rec& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof r};
}

}  // namespace

// ---------------------------------------------------------------- mode commands

TEST_F(OpModesTest, ModeCommandsAcceptTheirModesOnly) {
  using Mode = int32_t (*)(HConnect, uint32_t);
  // One mode command: the sub2 its 0x80 0x08 frame carries, the modes it sends, and the modes it
  // refuses with code 2.
  struct Case {
    const char* name;
    Mode fn;
    uint8_t sub2;
    std::vector<uint32_t> accepted, refused;
  };
  const std::vector<Case> cases = {
      {"TS", TS_OperationMode, 0x00, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 0xFF}},
      {"LS", LS_OperationMode, 0x01, {0, 2, 4, 9}, {1, 3, 11}},
      {"BT", BT_OperationMode, 0x02, {0, 2}, {1, 3}},
      {"FS", FS_OperationMode, 0x04, {0, 1, 2, 4, 6}, {3, 5, 9}},
      {"SE", SE_OperationMode, 0x04, {0, 1, 2, 4, 6, 9}, {3, 13}},
#if !KV_SCAN_BUILD
      {"G70", G70_OperationMode, 0x04, {0, 1, 2, 4, 5, 6, 7, 9, 13}, {3, 8, 10}},
#endif
  };
  // Refused modes run first, so the empty wire proves that a refusal queues nothing; each accepted
  // mode then sends one frame whose only data byte is the mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim->clear_log();
    for (uint32_t m : c.refused) EXPECT_EQ(c.fn(h, m), 2) << m;
    EXPECT_TRUE(wire_hex().empty());
    std::vector<std::string> want;
    for (uint32_t m : c.accepted) {
      EXPECT_EQ(c.fn(h, m), 0) << m;
      want.push_back(kv::test::to_hex(Bytes{static_cast<uint8_t>(m)}));
    }
    EXPECT_EQ(sent_hex(0x80, 0x08, c.sub2), want);
  }
  // Only the low byte is tested and sent.
  sim->clear_log();
  // 0x1208 has the low byte 0x08, an accepted mode, so the call succeeds and sends 08.
  EXPECT_EQ(TS_OperationMode(h, 0x1208), 0);
  EXPECT_EQ(sent_hex(0x80, 0x08, 0x00), std::vector<std::string>{"08"});
}

TEST_F(OpModesTest, ModeCommandModelRefusals) {
  // Model 12 (F311) may use mode 8.
  EXPECT_EQ(TS_OperationMode(h, 8), 0);
  // Flag, head 80 08 00 00, length 00 01, data 08, then the check 81: 0x80 ^ 0x08 ^ 0x01 ^ 0x08 =
  // 0x81, then the closing flag.
  EXPECT_EQ(wire_hex(), std::vector<std::string>{"7E 80 08 00 00 00 01 08 81 7E"});
  EXPECT_EQ(LS_OperationMode(h, 11), 2);

  for (int model : {13, 14, 15, 16}) {
    SCOPED_TRACE(model);
    connect_as(model);
    // On models 13 to 16, TS modes 1, 5, 7 and 8 give 9, mode 10 still gives 2, and neither
    // refusal queues a frame.
    for (uint32_t m : {1u, 5u, 7u, 8u}) EXPECT_EQ(TS_OperationMode(h, m), 9) << m;
    EXPECT_EQ(GetLastErrorCode(h), 9);
    EXPECT_EQ(TS_OperationMode(h, 10), 2);
    EXPECT_TRUE(wire_hex().empty());
    EXPECT_EQ(TS_OperationMode(h, 2), 0);
    EXPECT_EQ(SE_OperationMode(h, 1), 0);
  }
  for (int model : {27, 28}) {
    SCOPED_TRACE(model);
    connect_as(model);
    // Models 27 and 28 refuse SE mode 1 with 9, although FS mode 1 puts the same sub2 and data
    // byte on the wire.
    EXPECT_EQ(SE_OperationMode(h, 1), 9);
    EXPECT_TRUE(wire_hex().empty());
    // FS puts the same bytes on the wire and has no refusal.
    EXPECT_EQ(FS_OperationMode(h, 1), 0);
    EXPECT_EQ(TS_OperationMode(h, 8), 0);
    // TS mode 8 went out under sub2 0x00, so the only 0x04 frame is the one from FS.
    EXPECT_EQ(sent_hex(0x80, 0x08, 0x04), std::vector<std::string>{"01"});
  }
  // An invalid handle gives 10 before the mode is looked at.
  EXPECT_EQ(TS_OperationMode(KV_INVALID_HCONNECT, 0), 10);
}

// ---------------------------------------------------------------- round trips and wire order

TEST_F(OpModesTest, EveryFieldRoundTripsThroughTheScanner) {
  // One byte per record byte in field order; the three tool-build bytes fill TS fields 25 to 27.
  const uint8_t ts[] = {9, 3, 3, 8, 1, 5, 2, 2, 1, 1, 6, 5, 6, 18, 4, 1, 4, 1, 0xA5, 5, 1, 2, 1, 30, 1,
#if !KV_SCAN_BUILD
                        1, 1, 4
#endif
  };
  const uint8_t ls[] = {11, 10, 3, 8, 1, 5, 2, 1, 1, 6, 5, 6, 14, 2, 1, 3, 1, 0x80, 4, 1, 2, 1, 6, 1, 1, 1, 3};
  const uint8_t bt[] = {2, 1, 2, 1, 0x7E, 2, 7, 3, 1, 5, 2, 1, 6, 5, 6, 10,
                        3, 1, 4, 1, 0xA2, 5, 1, 2, 1, 8, 1, 3, 1, 1, 4};
  const uint8_t fs[] = {6, 3, 2, 0x81, 3, 0xE3, 2, 1, 6, 5, 6, 6, 1, 1, 4, 1, 0xA3, 5, 1, 2, 28, 1, 15,
                        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t se[] = {9, 0xE3, 5, 1, 1, 6, 5, 6, 18, 2, 1, 4, 1, 0xA5, 5, 1, 2, 30, 1};

  // Set with the mask, Get into a record filled with 0xEE, compare every byte: a field that is not
  // written back or is decoded wrongly shows as a mismatch.
  auto check = [&](const char* name, auto set, auto get, auto rec, uint32_t mask) {
    SCOPED_TRACE(name);
    using Rec = decltype(rec);
    EXPECT_EQ(set(h, &rec, mask), 0);
    Rec back = filled<Rec>(0xEE);
    EXPECT_EQ(get(h, &back, mask), 0);
    EXPECT_EQ(bytes_of(back), bytes_of(rec));
  };
  check("TS", SetTS_Operation, GetTS_Operation, record_of<TS_OperationSettings>(ts), kTsAll);
  // Each mask has one bit per field: 27 for LS, 31 for BT, 23 for FS (its 15 block bytes ride on
  // field 22), and 19 for SE.
  check("LS", SetLS_Operation, GetLS_Operation, record_of<LS_OperationSettings>(ls), 0x7FFFFFF);
  check("BT", SetBT_Operation, GetBT_Operation, record_of<BT_OperationSettings>(bt), 0x7FFFFFFF);
  check("FS", SetFS_Operation, GetFS_Operation, record_of<FS_OperationSettings>(fs), 0x7FFFFF);
  check("SE", SetSE_Operation, GetSE_Operation, record_of<SE_OperationSettings>(se), 0x7FFFF);
#if !KV_SCAN_BUILD
  const uint8_t g70[] = {13, 1, 0, 3, 12, 40, 0xFF, 1, 0, 1, 1};
  check("G70", SetG70_Operation, GetG70_Operation, record_of<G70_OperationSettings>(g70), 0x7FF);
#endif
  // Spot checks of the wire: entries in field order, the two-byte items encoded.
  EXPECT_EQ(stored("operation", "10 00"), "09");
  // Item 01 00 is shared by TS field 14 and SE field 9, so only the value of the last Set, 2, is
  // stored.
  EXPECT_EQ(stored("operation", "01 00"), "01 02");  // SE field 9 was last
  EXPECT_EQ(stored("operation", "20 02"), "01 00");  // FS field 4 = 3
}

TEST_F(OpModesTest, SetSendsEntriesInFieldOrder) {
  TS_OperationSettings ts{};
  ts.field[0] = 4;
  ts.field[3] = 2;
  ts.field[14] = 0;  // 01 00: 0 travels as 00 00
  ts.field[24] = 1;
  EXPECT_EQ(SetTS_Operation(h, &ts, 0x1 | 0x8 | 0x4000 | 0x1000000), 0);
  // Entries in mask order: 10 00 with 4 for field 0, 00 01 with 2 for field 3, 01 00 with the two
  // bytes 00 00 for field 14, and 00 0B with 1 for field 24.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"10 00 00 01 04 00 01 00 01 02 01 00 00 02 00 00 00 0B 00 01 01"});

  sim->clear_log();
  SE_OperationSettings se{};
  se.field[9] = 3;
  EXPECT_EQ(SetSE_Operation(h, &se, 0x200), 0);
  // SE field 9 uses the same two-byte item 01 00: 3 travels as 01 03.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"01 00 00 02 01 03"});

  // The G70 two-byte items.
#if !KV_SCAN_BUILD
  struct G70Case {
    uint32_t mask;
    uint8_t field, value;
    const char* wire;
  };
  // G70 field 0 travels as three bytes under 70 00, field 4 as a two-byte pair under 70 03, and
  // field 6 as 00 followed by the value under 70 05.
  for (const G70Case& c : std::vector<G70Case>{{0x1, 0, 4, "70 00 00 03 04 01 00"},
                                               {0x1, 0, 5, "70 00 00 03 05 01 01"},
                                               {0x1, 0, 7, "70 00 00 03 07 01 00"},
                                               {0x10, 4, 10, "70 03 00 02 00 00"},
                                               {0x10, 4, 11, "70 03 00 02 01 00"},
                                               {0x10, 4, 12, "70 03 00 02 00 03"},
                                               {0x40, 6, 0xFF, "70 05 00 02 00 FF"}}) {
    sim->clear_log();
    G70_OperationSettings g{};
    g.field[c.field] = c.value;
    EXPECT_EQ(SetG70_Operation(h, &g, c.mask), 0) << c.wire;
    EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{c.wire});
  }
  for (const uint8_t v : {0, 1, 2, 3}) {
    sim->clear_log();
    FS_OperationSettings fs{};
    fs.field[4] = v;
    EXPECT_EQ(SetFS_Operation(h, &fs, 0x10), 0);
    // FS field 4 maps 0 to 3 onto the pairs listed here, in this order.
    const char* pairs[] = {"00 00", "01 01", "00 01", "01 00"};
    EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{std::string("20 02 00 02 ") + pairs[v]});
  }
#endif
}

// ---------------------------------------------------------------- shared items and the read first

TEST_F(OpModesTest, FsSetTakesTheOtherFieldsOfItem2001FromTheScanner) {
  // Item 20 01 holds FS fields 1 to 3 as three bytes; the scanner has 02 01 07.
  ctl("setting-set operation 20 01 02 01 07");
  FS_OperationSettings fs{};
  fs.field[1] = 3;
  fs.field[2] = 3;
  fs.field[3] = 9;
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x4), 0);
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"20 01 00 00"});
  // Mask 0x4 sends only field 2, so the caller's 3 replaces the middle byte while fields 1 and 3
  // keep the scanner's 02 and 07; the caller's 3 and 9 for those fields are ignored.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"20 01 00 03 02 03 07"});
  EXPECT_EQ(stored("operation", "20 01"), "02 03 07");

  // The scanner's own field 3 is checked too: 0x50 is out of range.
  ctl("setting-set operation 20 01 02 01 50");
  sim->clear_log();
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x4), 2);
  // The read still happens, but the scanner's out-of-range value stops the write.
  EXPECT_EQ(sent_hex(0xC9).size(), 1u);
  EXPECT_TRUE(sent_hex(0x88).empty());

  // A failed read ends the Set with the read's result.
  ctl("fault nak 0x31 times 1");
  sim->clear_log();
  // Mask 0x2, field 1, shares item 20 01 and so starts the same read.
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x2), 6);
  EXPECT_TRUE(sent_hex(0x88).empty());
}

TEST_F(OpModesTest, FsField22CarriesItsBlock) {
  FS_OperationSettings fs{};
  fs.field[22] = 3;
  for (int i = 0; i < 15; ++i) fs.block[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x400000), 0);
  // Item 20 04 has a length of 16: the count 3, the first three block bytes, then zeros to fill
  // the rest.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"20 04 00 10 03 A0 A1 A2" + repeat("00", 12)});

  FS_OperationSettings back = filled<FS_OperationSettings>(0xEE);
  EXPECT_EQ(GetFS_Operation(h, &back, 0x400000), 0);
  EXPECT_EQ(back.field[22], 3);
  EXPECT_EQ(back.block[0], 0xA0);
  EXPECT_EQ(back.block[2], 0xA2);
  EXPECT_EQ(back.block[3], 0x00);
  EXPECT_EQ(back.block[14], 0x00);
  EXPECT_EQ(back.field[21], 0xEE);  // not selected

  sim->clear_log();
  fs.field[22] = 0;
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x400000), 0);
  // A count of 0 sends no block bytes, only 16 zeros.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"20 04 00 10" + repeat("00", 16)});

  sim->clear_log();
  fs.field[22] = 16;
  // 16 exceeds the 15-byte block and is refused before anything is written.
  EXPECT_EQ(SetFS_Operation(h, &fs, 0x400000), 2);
  EXPECT_TRUE(sent_hex(0x88).empty());
}

#if !KV_SCAN_BUILD
TEST_F(OpModesTest, G70SharedItemsKeepTheScannersOtherField) {
  // Item 70 01 holds field 1 in bit 1 and field 2 in bit 0, so setting field 1 to 1 over the
  // stored 01 sends 03.
  ctl("setting-set operation 70 01 01");  // field 2 = 1, field 1 = 0
  G70_OperationSettings g{};
  g.field[1] = 1;
  EXPECT_EQ(SetG70_Operation(h, &g, 0x2), 0);
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"70 01 00 00"});
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"70 01 00 01 03"});

  // Item 70 06 holds field 7 in its first byte and field 8 in its second, so setting field 8 to 0
  // keeps the scanner's 01 in front.
  ctl("setting-set operation 70 06 01 01");
  sim->clear_log();
  g.field[8] = 0;
  EXPECT_EQ(SetG70_Operation(h, &g, 0x100), 0);
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"70 06 00 00"});
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"70 06 00 02 01 00"});

  // The scanner's field 7 is range-tested like the caller's.
  ctl("setting-set operation 70 06 02 01");
  sim->clear_log();
  EXPECT_EQ(SetG70_Operation(h, &g, 0x100), 2);
  EXPECT_TRUE(sent_hex(0x88).empty());

  sim->clear_log();
  g.field[6] = 0x01;
  EXPECT_EQ(SetG70_Operation(h, &g, 0x40), 2);
  EXPECT_TRUE(wire_hex().empty());  // nothing to read first for field 6
}
#endif

// ---------------------------------------------------------------- model refusals in the Sets

TEST_F(OpModesTest, SetModelRefusals) {
  SE_OperationSettings se{};
  se.field[0] = 1;
  LS_OperationSettings ls{};
  TS_OperationSettings ts{};

  // Model 12 sends all of them.
  EXPECT_EQ(SetSE_Operation(h, &se, 0x1), 0);
  // The default model sends SE field 0 as 1, and LS field 3 as 1, 2 or 8 under item 00 01; 3 gets
  // 2.
  EXPECT_EQ(sent_hex(0x88).back(), "30 00 00 01 01");
  for (uint8_t v : {1, 2, 8}) {
    ls.field[3] = v;
    EXPECT_EQ(SetLS_Operation(h, &ls, 0x8), 0);
    EXPECT_EQ(sent_hex(0x88).back(), "00 01 00 01 0" + std::to_string(v));
  }
  ls.field[3] = 3;
  EXPECT_EQ(SetLS_Operation(h, &ls, 0x8), 2);

  // Model 27 refuses SE field 0 = 1 with 9, refuses 3 with 2 by range, and sends 2.
  connect_as(27);
  EXPECT_EQ(SetSE_Operation(h, &se, 0x1), 9);
  se.field[0] = 3;
  EXPECT_EQ(SetSE_Operation(h, &se, 0x1), 2);
  se.field[0] = 2;
  EXPECT_EQ(SetSE_Operation(h, &se, 0x1), 0);
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"30 00 00 01 02"});

  connect_as(14);
  // On model 14, LS field 3 gives 9 even for 3 and 0x50, which model 12 refuses by range with 2.
  for (uint8_t v : {1, 3, 0x50}) {
    ls.field[3] = v;
    EXPECT_EQ(SetLS_Operation(h, &ls, 0x8), 9) << int(v);
  }
  // The refusal comes at field 3's turn: an earlier bad value gives 2.
  ls.field[0] = 1;
  EXPECT_EQ(SetLS_Operation(h, &ls, 0x9), 2);
  EXPECT_TRUE(wire_hex().empty());

  // TS field 0 on models 13 to 16.
  for (int model : {13, 16}) {
    SCOPED_TRACE(model);
    connect_as(model);
    // The same values of TS field 0 that the mode command refuses on these models: the scan build
    // refuses them with 9 and sends nothing, while the tool build sends them.
    for (uint8_t v : {1, 5, 7, 8}) {
      sim->clear_log();
      ts.field[0] = v;
#if KV_SCAN_BUILD
      EXPECT_EQ(SetTS_Operation(h, &ts, 0x1), 9) << int(v);
      EXPECT_TRUE(wire_hex().empty());
#else
      EXPECT_EQ(SetTS_Operation(h, &ts, 0x1), 0) << int(v);
      EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"10 00 00 01 0" + std::to_string(v)});
#endif
    }
    // Value 2 passes in both builds.
    ts.field[0] = 2;
    EXPECT_EQ(SetTS_Operation(h, &ts, 0x1), 0);
  }
}

TEST_F(OpModesTest, ToolBuildTsSetReadsFirst) {
  TS_OperationSettings ts{};
  ts.field[1] = 2;
  ts.field[8] = 1;
  EXPECT_EQ(SetTS_Operation(h, &ts, 0x2 | 0x100), 0);
#if KV_SCAN_BUILD
  EXPECT_EQ(sent_commands(), (std::vector<std::string>{"88"}));
#else
  // In the tool build, two 0xC9 reads go first, each naming two items with zero length, and then
  // the write.
  EXPECT_EQ(sent_commands(), (std::vector<std::string>{"C9", "C9", "88"}));
  EXPECT_EQ(sent_hex(0xC9), (std::vector<std::string>{"00 05 00 00 00 07 00 00", "01 02 00 00 01 03 00 00"}));
#endif
  // In both builds the write holds only the selected fields: 2 under 00 05 for field 1 and 1 under
  // 01 03 for field 8.
  EXPECT_EQ(sent_hex(0x88), std::vector<std::string>{"00 05 00 01 02 01 03 00 01 01"});

  // Only bits 0x2, 0x4, 0x80 and 0x100 start a read.
  sim->clear_log();
  EXPECT_EQ(SetTS_Operation(h, &ts, 0x1), 0);
  EXPECT_EQ(sent_commands(), (std::vector<std::string>{"88"}));
}

// ---------------------------------------------------------------- Gets

TEST_F(OpModesTest, EmptySelectionsSendNothing) {
  TS_OperationSettings ts{};
  LS_OperationSettings ls{};
  BT_OperationSettings bt{};
  FS_OperationSettings fs{};
  SE_OperationSettings se{};
  EXPECT_EQ(SetTS_Operation(h, &ts, 0), 2);
  EXPECT_EQ(GetTS_Operation(h, &ts, 0), 2);
  // Bits above the record's last field select nothing and count as an empty mask.
  EXPECT_EQ(SetLS_Operation(h, &ls, 0x8000000), 2);  // beyond the record
  EXPECT_EQ(GetLS_Operation(h, &ls, 0), 2);
  EXPECT_EQ(SetBT_Operation(h, &bt, 0x80000000), 2);
  EXPECT_EQ(GetBT_Operation(h, &bt, 0), 2);
  EXPECT_EQ(SetFS_Operation(h, &fs, 0), 2);
  EXPECT_EQ(GetFS_Operation(h, &fs, 0x800000), 2);
  EXPECT_EQ(SetSE_Operation(h, &se, 0), 2);
  EXPECT_EQ(GetSE_Operation(h, &se, 0x80000), 2);
#if !KV_SCAN_BUILD
  G70_OperationSettings g{};
  EXPECT_EQ(SetG70_Operation(h, &g, 0), 2);
  EXPECT_EQ(GetG70_Operation(h, &g, 0x800), 2);
#endif
  EXPECT_TRUE(wire_hex().empty());
  EXPECT_EQ(GetLastErrorCode(h), 2);
  // An invalid handle gives 10 even with a valid mask.
  EXPECT_EQ(GetTS_Operation(KV_INVALID_HCONNECT, &ts, 1), 10);

  // TS fields 25 to 27 exist in the tool build only.
  for (uint32_t bit : {0x2000000u, 0x4000000u, 0x8000000u}) {
#if KV_SCAN_BUILD
    EXPECT_EQ(GetTS_Operation(h, &ts, bit), 2);
    EXPECT_EQ(SetTS_Operation(h, &ts, bit), 2);
#else
    EXPECT_EQ(GetTS_Operation(h, &ts, bit), 0);
#endif
  }
#if KV_SCAN_BUILD
  EXPECT_TRUE(wire_hex().empty());
#else
  EXPECT_EQ(sent_hex(0xC9), (std::vector<std::string>{"02 09 00 00", "02 0B 00 00", "02 0C 00 00"}));
#endif
}

TEST_F(OpModesTest, GetWritesOnlyTheSelectedFields) {
  // Item 00 09 is TS field 5; item 20 01 holds FS fields 1 to 3.
  ctl("setting-set operation 00 09 04");
  ctl("setting-set operation 20 01 01 02 03");
  FS_OperationSettings fs = filled<FS_OperationSettings>(0xEE);
  EXPECT_EQ(GetFS_Operation(h, &fs, 0x4), 0);  // one field of 20 01 fills all three
  EXPECT_EQ(sent_hex(0xC9), std::vector<std::string>{"20 01 00 00"});
  EXPECT_EQ(fs.field[0], 0xEE);
  EXPECT_EQ(fs.field[1], 1);
  EXPECT_EQ(fs.field[2], 2);
  EXPECT_EQ(fs.field[3], 3);
  // Fields 0 and 4 were not selected and keep their 0xEE.
  EXPECT_EQ(fs.field[4], 0xEE);

  TS_OperationSettings ts = filled<TS_OperationSettings>(0xEE);
  EXPECT_EQ(GetTS_Operation(h, &ts, 0x20), 0);
  EXPECT_EQ(ts.field[5], 4);
  // Every other TS byte must still hold 0xEE.
  for (int i = 0; i < static_cast<int>(sizeof ts); ++i) {
    if (i != 5) {
      EXPECT_EQ(ts.field[i], 0xEE) << i;
    }
  }
}

TEST_F(OpModesTest, ShortReplyGives8ButNotForLs) {
  // From here on the simulator cuts its replies short.
  ctl("settings-fault short 1");
  TS_OperationSettings ts = filled<TS_OperationSettings>(0xEE);
  LS_OperationSettings ls = filled<LS_OperationSettings>(0xEE);
  BT_OperationSettings bt{};
  FS_OperationSettings fs{};
  SE_OperationSettings se{};
  EXPECT_EQ(GetTS_Operation(h, &ts, 0x1), 8);
  EXPECT_EQ(ts.field[0], 0x00);  // written all the same
  // LS treats a short reply as success, and the field that did not arrive reads as zero.
  EXPECT_EQ(GetLS_Operation(h, &ls, 0x3), 0);
  EXPECT_EQ(ls.field[0], 0x00);
  EXPECT_EQ(ls.field[1], 0x00);  // cut off: read as zero
  EXPECT_EQ(GetBT_Operation(h, &bt, 0x1), 8);
  EXPECT_EQ(GetFS_Operation(h, &fs, 0x400000), 8);
  EXPECT_EQ(GetSE_Operation(h, &se, 0x201), 8);
  EXPECT_EQ(GetLastErrorCode(h), 8);
#if !KV_SCAN_BUILD
  G70_OperationSettings g{};
  EXPECT_EQ(GetG70_Operation(h, &g, 0x1), 8);
#endif
  // With the fault off, the same SE Get succeeds again.
  ctl("settings-fault off");
  EXPECT_EQ(GetSE_Operation(h, &se, 0x201), 0);
}

TEST_F(OpModesTest, ValuesThatMatchNoDecodingLeaveTheFieldAndAreSteppedOver) {
  // 01 00 with a first byte set and a second byte beyond 4; 20 02 with a
  // pair of no value; each is followed by an item that must still be read
  // at its place.
  ctl("setting-set operation 01 00 05 07");
  ctl("setting-set operation 01 01 00");
  ctl("setting-set operation 20 02 02 02");
  ctl("setting-set operation 20 03 E3");
  TS_OperationSettings ts = filled<TS_OperationSettings>(0xEE);
  // Field 14's 05 07 decodes to nothing and is skipped, and field 15 is still read at its own
  // place as 0.
  EXPECT_EQ(GetTS_Operation(h, &ts, 0x4000 | 0x8000), 0);
  EXPECT_EQ(ts.field[14], 0xEE);
  EXPECT_EQ(ts.field[15], 0);  // one byte early it would read 01

  FS_OperationSettings fs = filled<FS_OperationSettings>(0xEE);
  // Field 4's pair 02 02 is none of the four pairs and is skipped, and field 5 still reads 0xE3
  // from item 20 03.
  EXPECT_EQ(GetFS_Operation(h, &fs, 0x10 | 0x20 | 0x1000 | 0x2000), 0);
  EXPECT_EQ(fs.field[4], 0xEE);
  EXPECT_EQ(fs.field[5], 0xE3);
  EXPECT_EQ(fs.field[12], 0xEE);
  EXPECT_EQ(fs.field[13], 0);

  // Both bytes 0 or a first byte 0 read as 0; 01 n as n.
  ctl("setting-set operation 01 00 00 09");
  EXPECT_EQ(GetTS_Operation(h, &ts, 0x4000), 0);
  EXPECT_EQ(ts.field[14], 0);
  // A nonzero first byte with a second byte of at most 4 reads as that second byte: 02 04 gives 4.
  ctl("setting-set operation 01 00 02 04");
  EXPECT_EQ(GetTS_Operation(h, &ts, 0x4000), 0);
  EXPECT_EQ(ts.field[14], 4);

#if !KV_SCAN_BUILD
  ctl("setting-set operation 70 00 03 01 01");  // mode 3 is none of G70's
  ctl("setting-set operation 70 01 02");
  ctl("setting-set operation 70 05 00 05");
  ctl("setting-set operation 70 03 05 05");
  // Field 5 reads the single byte 0x1E as 30, and item 70 01 with 02 gives field 1 = 1 and field 2
  // = 0.
  ctl("setting-set operation 70 04 1E");
  G70_OperationSettings g = filled<G70_OperationSettings>(0xEE);
  EXPECT_EQ(GetG70_Operation(h, &g, 0x7F), 0);
  EXPECT_EQ(g.field[0], 0xEE);
  EXPECT_EQ(g.field[1], 1);
  EXPECT_EQ(g.field[2], 0);
  EXPECT_EQ(g.field[4], 10);  // anything else reads as 10
  EXPECT_EQ(g.field[5], 30);
  EXPECT_EQ(g.field[6], 0xEE);
#endif
}

TEST_F(OpModesTest, GetBtWaits5000Ms) {
  // Real time on both sides: the simulator answers after 4500 ms.
  kv::clock::set_scale(1);
  BT_OperationSettings bt{};
  SE_OperationSettings se{};
  // The same 4500 ms delay that GetBT_Operation waits through makes GetSE_Operation time out with
  // 7, so SE waits less than 4500 ms.
  ctl("fault delay 4500 times 1");
  EXPECT_EQ(GetBT_Operation(h, &bt, 0x1), 0);
  ctl("fault delay 4500 times 1");
  EXPECT_EQ(GetSE_Operation(h, &se, 0x1), 7);
}
