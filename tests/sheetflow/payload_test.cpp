// The programming payload from a faked scanner library: changed positions,
// the two data forms, slot cutting with the rule block, sequence and device
// header, and the limits of the record.
#include <cstring>

#include "flow_support.h"
#include "logic_support.h"
#include "plenzo/binding/scan_binding.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/sheet_options.h"

namespace kv::test::flow {
namespace {

using kv::sheet::build_programming_payload;
using kv::sheet::ChangedParameterList;
using kv::sheet::collect_changed_parameters;
using enum kv::sheet::DefaultsOf;
using kv::sheet::sheet_options;
using kv::test::bytes_of;  // "01 28 00" -> bytes
using kv::test::sheets::hex;
using kv::test::sheets::operator+;

const char kMarkerText[] = "~~vrohlan~~";

class Payload : public FlowTest {
 protected:
  // A record with guard bytes behind it.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16384 + 64, 0xEE);
  uint8_t* record = buffer.data();
  ChangedParameterList changes;

  void build() { build_programming_payload(flow.services(), record, changes, kScanner); }
  int slots() const { return record[0]; }
  int length(int i) const { return record[1 + 2 * i] | (record[2 + 2 * i] << 8); }
  Bytes slot(int i) const {
    const uint8_t* s = record + 256 + 1024 * i;
    return Bytes(s, s + length(i));
  }
  // The slot's stream share, after its header of `header` bytes.
  Bytes stream(int i, int header) const {
    Bytes s = slot(i);
    return Bytes(s.begin() + header, s.end());
  }
  bool guard_intact() const {
    for (size_t i = 16384; i < buffer.size(); ++i)
      if (buffer[i] != 0xEE) return false;
    return true;
  }
};

// One change with a device header and the empty rule list, byte for byte.
TEST_F(Payload, OneChangeWithDeviceHeaderAndEmptyRuleList) {
  FakeLibrary::change(0x0123, 0x00, 0x05);
  FakeLibrary::bind_nulvo("HID", "1.00", 0x01, 0x02);
  sheet_options() = {1, 0, 0, 1};
  build();
  EXPECT_EQ(hex(Bytes(record, record + 3)), hex(bytes_of("01 28 00")));
  Bytes expected(kMarkerText, kMarkerText + 11);
  expected = expected + bytes_of("80 1B 69 21 42 00 16 00 09 02 01 02 48 49 44 2D 31 00 01 00 03 01 23 05 02 00 02 FF FF");
  EXPECT_EQ(hex(slot(0)), hex(expected));
  EXPECT_TRUE(guard_intact());
}

TEST_F(Payload, DefaultModeModelModeAndNoDeviceRecord) {
  FakeLibrary::change(5, 1, 2);
  sheet_options() = {1, 1, 0, 0};
  build();
  const Bytes s = slot(0);
  EXPECT_EQ(s[15], 0x40);
  // sequence 00, then the model byte alone (Universal: 0), then the data block.
  EXPECT_EQ(hex(Bytes(s.begin() + 18, s.end())), hex(bytes_of("00 00 01 00 03 00 05 02 02 00 02 FF FF")));
}

TEST_F(Payload, FormsAtTheTripleLimit) {
  FakeLibrary::changes(255);
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 255);
  build();
  // Slot 0 of 4: 18 header bytes, the 18-byte sequence, the model byte, then
  // the data block. 255 changes: form 1, D = 765.
  Bytes s0 = slot(0);
  EXPECT_EQ(slots(), 4);
  EXPECT_EQ(hex(Bytes(s0.begin() + 37, s0.begin() + 40)), hex(bytes_of("01 02 FD")));

  FakeLibrary::changes(256);
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 256);
  const auto& list = changes;
  EXPECT_EQ(list.triples[3 * 255 + 1], 0xFF);  // position 255 is the last triple
  EXPECT_EQ(list.bitmap_values[0], 0xFF);
  EXPECT_EQ(list.bitmap_values[31], 0xFF);
  EXPECT_EQ(list.bitmap_values[32], 0x00);
  EXPECT_EQ(list.bitmap_values[256 + 255], 0x5A);
  build();
  const Bytes s = slot(0);
  // 256 changes: form 0, D = 512, the bitmap first.
  EXPECT_EQ(hex(Bytes(s.begin() + 37, s.begin() + 41)), hex(bytes_of("00 02 00 FF")));
  EXPECT_EQ(slots(), 3);  // 512 + 2 (empty rules add no slot) in chunks of 200
}

TEST_F(Payload, FullByteSwapsCountOnlyInTheirRangeForPdf417) {
  struct Case {
    int format, position;
    uint8_t from, to;
    int counted;
  } cases[] = {
      {2, 1103, 0x00, 0xFF, 0}, {2, 1104, 0x00, 0xFF, 1}, {2, 1135, 0xFF, 0x00, 1}, {2, 1136, 0xFF, 0x00, 0},
      {3, 200, 0xFF, 0x00, 0},  {2, 200, 0x01, 0xFF, 1},  {1, 1103, 0x00, 0xFF, 1}, {0, 1103, 0xFF, 0x00, 1},
      {7, 1103, 0x00, 0xFF, 0}, {-1, 1103, 0x00, 0xFF, 1},
  };
  for (const Case& c : cases) {
    FakeLibrary::install();
    FakeLibrary::change(c.position, c.from, c.to);
    sheet_options().format = c.format;
    EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), c.counted)
        << "format " << c.format << " at " << c.position;
  }
}

TEST_F(Payload, OnlyMaskedPositionsBelow1792Count) {
  FakeLibrary::change(10, 1, 2);
  FakeLibrary::change(1791, 1, 2);
  FakeLibrary::change(1792, 1, 2);
  FakeLibrary::change(2047, 1, 2);
  FakeLibrary::change(20, 1, 2);
  FakeLibrary::mask[20] = 0;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 2);
  const auto& list = changes;
  EXPECT_EQ(hex(Bytes(list.triples, list.triples + 6)), hex(bytes_of("00 0A 02 06 FF 02")));
  EXPECT_EQ(list.bitmap_values[1], 0x20);    // position 10: bit 7 - 2 of byte 1
  EXPECT_EQ(list.bitmap_values[223], 0x01);  // position 1791
}

TEST_F(Payload, DefaultsAndMaskFromTheLibrary) {
  FakeLibrary::mask[3] = 1;
  FakeLibrary::current[3] = 9;
  FakeLibrary::map_defaults[3] = 9;
  FakeLibrary::scanner_defaults[3] = 1;
  // A configuration read from the scanner counts from the scanner's
  // defaults; one made new or opened from its model's, the scanner's there
  // or not.
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 1);
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kConfiguration), 0);
  // Without the scanner's defaults the map's are compared.
  FakeLibrary::has_scanner_defaults = false;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 0);
  FakeLibrary::map_defaults[3] = 8;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 1);
  // A mask of 0 and unbound slots count as no change.
  FakeLibrary::mask_result = 0;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 0);
  FakeLibrary::mask_result = 1;
  plenzo::scan_binding().GetMask = nullptr;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 0);
  FakeLibrary::install();
  FakeLibrary::change(3, 1, 2);
  plenzo::scan_binding().GetDefaultParam = nullptr;
  EXPECT_EQ(collect_changed_parameters(flow.services(), changes, kScanner), 0);
}

TEST_F(Payload, SeventyChangesAndFiftyRuleBytesInTwoSlots) {
  FakeLibrary::changes(70);
  const Bytes rules = FakeLibrary::rule_list(50);
  FakeLibrary::rules(rules);
  FakeLibrary::bind_nulvo("RS232", "2.1", 0xA0, 0x07);
  build();
  ASSERT_EQ(slots(), 2);
  uint8_t guid[16];
  for (int i = 0; i < 2; ++i) {
    const Bytes s = slot(i);
    EXPECT_EQ(s[18], i + 1);
    EXPECT_EQ(s[19], 2);
    if (i == 0) std::memcpy(guid, &s[20], 16);
    EXPECT_EQ(std::memcmp(guid, &s[20], 16), 0);
    EXPECT_EQ(s[36], 7 + 4);  // "RS232-2"
    EXPECT_EQ(((s[11] << 8) | s[12]), 0x8000 | (static_cast<int>(s.size()) - 13));
    EXPECT_EQ(((s[16] << 8) | s[17]), static_cast<int>(s.size()) - 18);
  }
  const int header = 18 + 18 + 1 + 1 + 2 + 8;
  const Bytes s0 = stream(0, header), s1 = stream(1, header);
  ASSERT_EQ(s0.size(), 3u + 200u);
  EXPECT_EQ(hex(Bytes(s0.begin(), s0.begin() + 3)), hex(bytes_of("01 00 D2")));
  ASSERT_EQ(s1.size(), 10u + 3u + 50u);
  EXPECT_EQ(hex(Bytes(s1.begin() + 10, s1.begin() + 13)), hex(bytes_of("02 00 32")));
  EXPECT_EQ(hex(Bytes(s1.begin() + 13, s1.end())), hex(rules));
  // The data bytes run on across the slots: triple 66 starts at data byte 198.
  EXPECT_EQ(hex(Bytes(s0.end() - 2, s0.end()) + Bytes(s1.begin(), s1.begin() + 1)), hex(bytes_of("00 42 5A")));
}

TEST_F(Payload, RuleBlockAfterFullDataSlots) {
  FakeLibrary::changes(200);  // D = 600
  build();
  ASSERT_EQ(slots(), 3);
  Bytes last = slot(2);
  EXPECT_EQ(hex(Bytes(last.end() - 5, last.end())), hex(bytes_of("02 00 02 FF FF")));
  EXPECT_EQ(last.size(), 37u + 200u + 5u);

  FakeLibrary::rules(FakeLibrary::rule_list(50));
  build();
  ASSERT_EQ(slots(), 4);
  last = slot(2);
  EXPECT_EQ(hex(Bytes(last.end() - 3, last.end())), hex(bytes_of("02 00 32")));
  EXPECT_EQ(stream(3, 37).size(), 50u);
}

TEST_F(Payload, RulesAloneAndNothingAtAll) {
  const Bytes rules = FakeLibrary::rule_list(150);
  FakeLibrary::rules(rules);
  build();
  ASSERT_EQ(slots(), 1);
  EXPECT_EQ(slot(0)[18], 0x00);
  EXPECT_EQ(hex(stream(0, 20)), hex(bytes_of("01 00 00 02 00 96") + rules));

  // Only the empty list: nothing to program.
  FakeLibrary::install();
  build();
  EXPECT_EQ(slots(), 0);
  // A formatting image beginning with two zero bytes has no list at all.
  FakeLibrary::change(1, 0, 1);
  FakeLibrary::formatting[0] = FakeLibrary::formatting[1] = 0;
  build();
  EXPECT_EQ(hex(stream(0, 20)), hex(bytes_of("01 00 03 00 01 01")));
  // A list whose closing pair is not in the image is not sent.
  std::memset(FakeLibrary::formatting, 0x11, sizeof FakeLibrary::formatting);
  build();
  EXPECT_EQ(hex(stream(0, 20)), hex(bytes_of("01 00 03 00 01 01")));
}

TEST_F(Payload, SixteenSlotsWriteNothingPastTheRecord) {
  FakeLibrary::changes(1792);  // D = 2048: 16 chunks of 128
  FakeLibrary::rules(FakeLibrary::rule_list(300));
  sheet_options().format = 2;
  build();
  EXPECT_EQ(slots(), 19);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(length(14), 37 + 128);  // the last slot the record holds
  EXPECT_EQ(length(15), 0);

  std::filesystem::path path = sheet();
  kv::test::sheets::write_file(path, bytes_of("7B 7D"));  // an older sheet
  EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoTooManySymbols);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Payload, UncheckedOptionValuesBuildSafely) {
  FakeLibrary::changes(40);
  FakeLibrary::rules(FakeLibrary::rule_list(30));
  for (int format : {7, -1, 1000, -100}) {
    sheet_options() = {format, 5, 9, -3};
    EXPECT_EQ(flow.build_nulvo_sheet(), kv::sheet::kNulvoWritten) << format;
    EXPECT_TRUE(std::filesystem::exists(sheet()));
  }
}

}  // namespace
}  // namespace kv::test::flow
