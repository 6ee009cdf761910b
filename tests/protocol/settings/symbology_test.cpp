// Symbology groups against scanner-sim: the masked Set/Get pattern, the
// one-byte pairs, SetSymbology/GetSymbology, and the transaction outcomes.
#include <cstring>

#include "settings_fixture.h"

using namespace kv::proto::test;

namespace {

// Fills every byte of a record with b, so a test can tell fields the library wrote from ones it
// left alone (a field still reading 0xAA was never written); T must be a plain record that memset
// can fill.
template <typename T>
T filled(uint8_t b) {
  T t;
  std::memset(&t, b, sizeof t);
  return t;
}

}  // namespace

// Mask 0x0C0 selects only the two bounds of item 00 02, yet the Set first reads that item (a C6
// head with length 0) and then writes the whole item back, so the wire holds exactly two frames; 4
// and 20 travel as 04 14.
TEST_F(SettingsTest, SetCode39ReadsFirstThenSendsTheWholeItem) {
  Code39Settings c = filled<Code39Settings>(0xEE);  // unselected fields are never looked at
  c.lower = 4;
  c.upper = 20;
  EXPECT_EQ(SetCode39(h, &c, 0x0C0), 0);
  const auto wire = wire_hex();
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{"00 02 00 00"});
  EXPECT_EQ(wire[1], "7E 85 00 00 00 00 5C 02 00 02 00 02 04 14 93 7E");
  EXPECT_EQ(ctl_answer("setting-get symbol 00 02"), "04 14");
  EXPECT_EQ(GetLastErrorCode(h), 0);
}

// Mask 0x040 selects only the lower bound, so the upper bound 20 comes from the scanner's read:
// lower 25 is above it and the Set ends with 2 after the read and before any write, while lower 4
// sends the pair 04 14.
TEST_F(SettingsTest, SetCode39TakesUnselectedBoundFromScannerAndChecksThePair) {
  ctl("setting-set symbol 00 02 01 14");  // the scanner's upper bound is 20
  Code39Settings c = filled<Code39Settings>(0);
  c.lower = 25;
  EXPECT_EQ(SetCode39(h, &c, 0x040), 2);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{"00 02 00 00"});
  EXPECT_TRUE(sent_data(0x85).empty());
  EXPECT_EQ(GetLastErrorCode(h), 2);

  sim->clear_log();
  c.lower = 4;
  EXPECT_EQ(SetCode39(h, &c, 0x040), 0);
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"00 02 00 02 04 14"});
}

// An empty mask behaves differently per group: Codabar refuses it with 2 and sends nothing, while
// Code39 and UKPlessey still send a C6 read with no heads, return 0 and write nothing into the
// record.
TEST_F(SettingsTest, EmptyMasks) {
  CodabarSettings cb{};
  EXPECT_EQ(GetCodabar(h, &cb, 0), 2);
  EXPECT_TRUE(wire_hex().empty());

  Code39Settings c = filled<Code39Settings>(0xAA);
  EXPECT_EQ(GetCode39(h, &c, 0), 0);
  EXPECT_EQ(wire_hex(), std::vector<std::string>{"7E C6 00 00 00 00 00 C6 7E"});
  EXPECT_EQ(c.lower, 0xAA);  // nothing written

  sim->clear_log();
  UKPlesseySettings uk{};
  EXPECT_EQ(GetUKPlessey(h, &uk, 0), 0);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{""});

  // The Set's read goes out, then nothing is selected.
  sim->clear_log();
  // A Set with an empty mask still sends its read, then fails with 2 because there is nothing to
  // write.
  EXPECT_EQ(SetCode39(h, &c, 0), 2);
  EXPECT_EQ(wire_hex(), std::vector<std::string>{"7E C6 00 00 00 00 00 C6 7E"});
}

// Mask 0x001 asks for item 00 01 alone; its six bytes fill item1, and every other field keeps the
// fill byte.
TEST_F(SettingsTest, GetFillsOnlyTheRequestedItems) {
  ctl("setting-set symbol 00 01 02 01 00 01 00 01");
  Code39Settings c = filled<Code39Settings>(0xAA);
  EXPECT_EQ(GetCode39(h, &c, 0x001), 0);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{"00 01 00 00"});
  const uint8_t want[6] = {2, 1, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(c.item1, want, 6), 0);
  EXPECT_EQ(c.lower, 0xAA);
  EXPECT_EQ(c.upper, 0xAA);
  EXPECT_EQ(c.item4, 0xAA);

  // IATA reads its one item whatever the mask.
  ctl("setting-set symbol 04 01 01 04 00 01");
  // The mask here is 0, but the IATA read still goes out and fills item1.
  IATASettings i = filled<IATASettings>(0xAA);
  EXPECT_EQ(GetIATA(h, &i, 0), 0);
  const uint8_t iata[4] = {1, 4, 0, 1};
  EXPECT_EQ(std::memcmp(i.item1, iata, 4), 0);
}

// Field 1 is not selected, but the scanner's value 2 for it lies outside 0..1, so the Set refuses
// with 2 and never writes.
TEST_F(SettingsTest, ScannerValueOfAnUnselectedFieldIsRangeTested) {
  ctl("setting-set symbol 02 01 00 02 00 00 00 00");  // field 1 reads 2, outside 0..1
  UPCSettings u{};
  EXPECT_EQ(SetUPC(h, &u, 0x001), 2);
  EXPECT_TRUE(sent_data(0x85).empty());
}

// Only field 0 of item 1 is set; what else the written item carries depends on KV_SCAN_BUILD.
TEST_F(SettingsTest, SetCode128ItemOneWidthFollowsTheBuild) {
  Code128Settings c{};
  c.item1[0] = 1;
  EXPECT_EQ(SetCode128(h, &c, 0x001), 0);
#if KV_SCAN_BUILD
  // The second byte of item 1 is the scanner's (00).
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"08 01 00 02 01 00"});
#else
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"08 01 00 01 01"});
#endif
}

// Each group written with every mask bit set must read back byte for byte equal to what was sent.
TEST_F(SettingsTest, RoundTripsThroughTheScanner) {
  CodabarSettings cb{{3, 4, 1, 0}, 7, 90, 6};
  EXPECT_EQ(SetCodabar(h, &cb, 0x7F), 0);
  CodabarSettings back{};
  EXPECT_EQ(GetCodabar(h, &back, 0x7F), 0);
  EXPECT_EQ(std::memcmp(&cb, &back, sizeof cb), 0);

  EANSettings ean{{1, 0, 1, 0}, {3, 1, 0}, 7};
  EXPECT_EQ(SetEAN(h, &ean, 0xFF), 0);
  EANSettings ean_back{};
  EXPECT_EQ(GetEAN(h, &ean_back, 0xFF), 0);
  EXPECT_EQ(std::memcmp(&ean, &ean_back, sizeof ean), 0);

  DataBarSettings db{1, 74};
  EXPECT_EQ(SetDataBar(h, &db, 0x3), 0);
  db = {75, 75};
  // The bounds 75 and 75 are refused with 2, and the Get below still finds 1 and 74, so the
  // refused Set changed nothing on the scanner.
  EXPECT_EQ(SetDataBar(h, &db, 0x3), 2);
  DataBarSettings db_back{};
  EXPECT_EQ(GetDataBar(h, &db_back, 0x3), 0);
  EXPECT_EQ(db_back.lower, 1);
  EXPECT_EQ(db_back.upper, 74);

  // Code93: an item of one field travels alone, from the caller.
  sim->clear_log();
  Code93Settings c93{1, 0, 0};
  EXPECT_EQ(SetCode93(h, &c93, 0x001), 0);
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"06 01 00 01 01"});
}

// The one-byte Set checks its value before any traffic: 2 is refused with nothing on the wire, and
// 1 goes out as a single 85 frame with no read first.
TEST_F(SettingsTest, CompositeCodesSendsWithoutReading) {
  uint8_t v = 2;
  EXPECT_EQ(SetCompositeCodes(h, &v), 2);
  EXPECT_TRUE(wire_hex().empty());
  v = 1;
  EXPECT_EQ(SetCompositeCodes(h, &v), 0);
  EXPECT_EQ(wire_hex().size(), 1u);
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"21 01 00 01 01"});
  uint8_t got = 0;
  EXPECT_EQ(GetCompositeCodes(h, &got), 0);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{"21 01 00 00"});
  EXPECT_EQ(got, 1);
}

#if !KV_SCAN_BUILD
TEST_F(SettingsTest, ToolBuildGroups) {
  // 16-bit bounds travel high byte first.
  SymbologyGroup30Settings g30{{1, 2}, 1000, 7089};
  EXPECT_EQ(SetSymbologyGroup30(h, &g30, 0xC), 0);
  // 1000 is 0x03E8 and 7089 is 0x1BB1, each sent as two bytes, high byte first.
  EXPECT_EQ(sent_hex(0x85).back(), "30 03 00 04 03 E8 1B B1");
  SymbologyGroup30Settings back{};
  EXPECT_EQ(GetSymbologyGroup30(h, &back, 0xC), 0);
  EXPECT_EQ(back.lower, 1000);
  EXPECT_EQ(back.upper, 7089);
  g30.upper = 7090;
  // 7089 is accepted and 7090 is refused, so 7089 is the highest upper bound this group allows.
  EXPECT_EQ(SetSymbologyGroup30(h, &g30, 0x8), 2);
  SymbologyGroup34Settings g34{7833, 7000};
  EXPECT_EQ(SetSymbologyGroup34(h, &g34, 0x3), 2);  // bounds inverted

  // Group 51: a mode travels as three bytes.
  sim->clear_log();
  uint8_t mode = 3;
  EXPECT_EQ(SetSymbologyGroup51(h, &mode), 0);
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"51 01 00 03 01 00 FF"});
  mode = 4;
  EXPECT_EQ(SetSymbologyGroup51(h, &mode), 2);
  // Each case stores a three-byte value on the scanner, then checks the mode the Get returns;
  // values outside the table give 2 and leave the caller's byte at 0xAA.
  struct Case {
    const char* value;
    int rc;
    uint8_t mode;
  };
  const Case cases[] = {{"05 00 00", 0, 1}, {"00 FF FF", 0, 0}, {"02 7F FF", 0, 2},
                        {"01 00 FF", 0, 3}, {"01 00 00", 2, 0xAA}, {"00 12 34", 2, 0xAA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ctl(std::string("setting-set symbol 51 01 ") + c.value);
    uint8_t got = 0xAA;
    EXPECT_EQ(GetSymbologyGroup51(h, &got), c.rc);
    EXPECT_EQ(got, c.mode);
  }

  uint8_t one = 1;
  EXPECT_EQ(SetSymbologyGroup54(h, &one), 0);
  Code128Item5Settings c5{10, 9};
  // This pair, with its first value above its second, is refused with 2.
  EXPECT_EQ(SetCode128Item5(h, &c5, 0x3), 2);
}
#endif

// Every item is checked against the library's item table before anything is sent (known id, exact
// length, values in range, lower bound not above upper), as are the count (1 to 48) and a non-null
// array; any failure returns 2 with the wire empty.
TEST_F(SettingsTest, SetSymbologyChecksItemsAgainstTheTable) {
  SymbologyItem bad_bounds{0x0002, 2, {30, 10}};
  SymbologyItem unknown{0x0004, 1, {0}};
  SymbologyItem bad_length{0x0001, 5, {0}};
  SymbologyItem bad_value{0x0101, 4, {4, 0, 0, 0}};
  EXPECT_EQ(SetSymbology(h, &bad_bounds, 1), 2);
  EXPECT_EQ(SetSymbology(h, &unknown, 1), 2);
  EXPECT_EQ(SetSymbology(h, &bad_length, 1), 2);
  EXPECT_EQ(SetSymbology(h, &bad_value, 1), 2);
  std::vector<SymbologyItem> many(49, SymbologyItem{0x0000, 1, {1}});
  EXPECT_EQ(SetSymbology(h, many.data(), 49), 2);
  EXPECT_EQ(SetSymbology(h, many.data(), 0), 2);
  EXPECT_EQ(SetSymbology(h, nullptr, 1), 2);
  EXPECT_TRUE(wire_hex().empty());

  // Good items are packed back to back in one 85 frame, each as a two-byte id, a two-byte length
  // and the value bytes; 60 travels as 3C.
  const SymbologyItem good[2] = {{0x0001, 6, {2, 1, 0, 1, 0, 1}}, {0x2001, 2, {5, 60}}};
  EXPECT_EQ(SetSymbology(h, good, 2), 0);
  EXPECT_EQ(wire_hex().size(), 1u);  // nothing read first
  EXPECT_EQ(sent_hex(0x85), std::vector<std::string>{"00 01 00 06 02 01 00 01 00 01 20 01 00 02 05 3C"});
}

// The request sends each id with length 0 in one C6 frame; the reply's entries fill the items in
// order, id and length included.
TEST_F(SettingsTest, GetSymbologyFillsItemsInReplyOrder) {
  const uint16_t ids[2] = {0x0001, 0x0002};
  SymbologyItem items[2];
  std::memset(items, 0xAA, sizeof items);
  EXPECT_EQ(GetSymbology(h, ids, 2, items), 0);
  EXPECT_EQ(sent_hex(0xC6), std::vector<std::string>{"00 01 00 00 00 02 00 00"});
  EXPECT_EQ(items[0].id, 0x0001);
  EXPECT_EQ(items[0].length, 6);
  EXPECT_EQ(items[1].id, 0x0002);
  EXPECT_EQ(items[1].length, 2);
  EXPECT_EQ(items[1].value[0], 1);
  EXPECT_EQ(items[1].value[1], 98);

  const uint16_t unknown[1] = {0x0004};
  // An id missing from the table, or a count of 0, is refused with 2.
  EXPECT_EQ(GetSymbology(h, unknown, 1, items), 2);
  EXPECT_EQ(GetSymbology(h, ids, 0, items), 2);
}

// Sixty-five ids are refused with 2 and nothing sent, while sixty-four go through with 0.
TEST_F(SettingsTest, GetSymbologyBounds) {
  // More ids than the request area's 64 heads: refused, nothing sent.
  std::vector<uint16_t> ids(65, 0x0000);
  std::vector<SymbologyItem> items(65);
  EXPECT_EQ(GetSymbology(h, ids.data(), 65, items.data()), 2);
  EXPECT_TRUE(wire_hex().empty());
  EXPECT_EQ(GetSymbology(h, ids.data(), 64, items.data()), 0);

  // An entry longer than an item's eight value bytes: eight are copied and
  // the walk steps over the rest to the next entry.
  ctl("setting-set symbol 00 01 01 02 03 04 05 06 07 08 09 0A");
  const uint16_t two[2] = {0x0001, 0x0002};
  SymbologyItem got[3];
  std::memset(got, 0xAA, sizeof got);
  // The first entry carries ten bytes: only eight are copied and its length reads 8, and the
  // second entry is still found after the two skipped bytes.
  EXPECT_EQ(GetSymbology(h, two, 2, got), 0);
  EXPECT_EQ(got[0].length, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[0].value[i], i + 1);
  EXPECT_EQ(got[1].id, 0x0002);
  EXPECT_EQ(got[1].length, 2);
  EXPECT_EQ(got[1].value[1], 98);
  EXPECT_EQ(got[2].id, 0xAAAA);  // nothing written past the items

  // An entry of length 0 ends the walk with 2.
  ctl("setting-set symbol 00 01");
  // The walk has already written the first item's id and its length 0 by the time it stops.
  EXPECT_EQ(GetSymbology(h, two, 2, got), 2);
  EXPECT_EQ(got[0].id, 0x0001);
  EXPECT_EQ(got[0].length, 0);
}

// With three reply bytes missing, the unread part counts as zeros rather than failing the Get.
TEST_F(SettingsTest, ShortReplyNakAndSilence) {
  // The reply lacks the last three bytes: item 4 reads as 0.
  ctl("settings-fault short 3");
  Code39Settings c = filled<Code39Settings>(0xAA);
  EXPECT_EQ(GetCode39(h, &c, 0x1C0), 0);
  EXPECT_EQ(c.lower, 1);
  EXPECT_EQ(c.upper, 98);
  EXPECT_EQ(c.item4, 0);
  ctl("settings-fault off");

  ctl("fault nak 0x33 times 1");
  c = filled<Code39Settings>(0xAA);
  // A NAK gives 6, leaves the record unwritten, and GetLastNAKError reports the scanner's code
  // 0x33.
  EXPECT_EQ(GetCode39(h, &c, 0x1FF), 6);
  EXPECT_EQ(c.lower, 0xAA);  // unwritten
  EXPECT_EQ(GetLastErrorCode(h), 6);
  uint32_t code = 0;
  EXPECT_EQ(GetLastNAKError(h, &code), 0);
  EXPECT_EQ(code, 0x33u);

  // A NAK to the Set's read ends the Set with 6 before anything is written.
  sim->clear_log();
  ctl("fault nak 0x21 times 1");
  EXPECT_EQ(SetCode39(h, &c, 0x040), 6);
  EXPECT_TRUE(sent_data(0x85).empty());

  ctl("fault silence on times 1");
  // No answer at all gives 7, which GetLastErrorCode then reports too.
  EXPECT_EQ(GetCode39(h, &c, 0x1FF), 7);
  EXPECT_EQ(GetLastErrorCode(h), 7);
  EXPECT_EQ(c.lower, 0xAA);

  // A NAK to a write (the one-byte Set reads nothing first).
  ctl("fault nak 0x40 times 1");
  uint8_t v = 1;
  EXPECT_EQ(SetCompositeCodes(h, &v), 6);
  EXPECT_EQ(GetLastNAKError(h, &code), 0);
  EXPECT_EQ(code, 0x40u);
}

// Negative, unknown and invalid handles all return 10 before any frame is built.
TEST_F(SettingsTest, InvalidHandle) {
  Code39Settings c{};
  EXPECT_EQ(GetCode39(-5, &c, 0x1), 10);
  EXPECT_EQ(SetCode39(999, &c, 0x1), 10);
  EXPECT_EQ(GetLastErrorCode(KV_INVALID_HCONNECT), 10);
  SymbologyItem it{};
  EXPECT_EQ(SetSymbology(-1, &it, 1), 10);
  EXPECT_TRUE(wire_hex().empty());
}
