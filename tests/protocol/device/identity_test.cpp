// Identity block, software trigger and readability switches.
#include <cstring>

#include "device_fixture.h"

namespace devtest {
namespace {

using IdentityTest = DeviceTest;

constexpr uint8_t kUntouched = 0xAA;

std::vector<uint8_t> fresh_block() { return std::vector<uint8_t>(KV_DEVICE_INFO_SIZE, kUntouched); }

// Offsets of `block` that differ from kUntouched and lie outside [from, to).
std::vector<int> touched_outside(const std::vector<uint8_t>& block, int from, int to) {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(block.size()); ++i)
    if ((i < from || i >= to) && block[i] != kUntouched) out.push_back(i);
  return out;
}

TEST_F(IdentityTest, MaskZeroIsRefusedAndSendsNothing) {
  auto block = fresh_block();
  EXPECT_EQ(GetDeviceInfo(h, block.data(), 0), 2);
  EXPECT_EQ(GetLastErrorCode(h), 2);
  EXPECT_TRUE(wire().empty());
  EXPECT_TRUE(touched_outside(block, 0, 0).empty());
}

TEST_F(IdentityTest, ModelAndFirmwareFillOnlyTheirTexts) {
  ctl("id model KESTRAVON F8");  // 12 characters
  ctl("id firmware KV2-1.00-2.10");
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo(h, block.data(), 0x0A), 0);
  ASSERT_EQ(wire().size(), 1u);
  EXPECT_EQ(to_hex(wire()[0]), "7E D6 00 01 00 00 08 00 01 00 00 00 03 00 00 DD 7E");
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 64), "KESTRAVON F8");
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 192), "KV2-1.00-2.10");
  // Only the texts and their end zeros were written.
  std::vector<int> outside;
  for (int i : touched_outside(block, 64, 64 + 13))
    if (i < 192 || i >= 192 + 14) outside.push_back(i);
  EXPECT_TRUE(outside.empty());
}

TEST_F(IdentityTest, TenCharacterTextKeepsTheRestOfItsSlot) {
  ctl("id model ABCDEFGHIJ");
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo(h, block.data(), 0x02), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 64)), "ABCDEFGHIJ");
  EXPECT_EQ(block[74], 0);
  EXPECT_TRUE(touched_outside(block, 64, 75).empty());
}

TEST_F(IdentityTest, OverLongTextsStayInsideTheirSlots) {
  const std::string long_model(100, 'M');
  ctl("id model " + long_model);
  ctl("id vendor ZEVO");
  ctl("id third " + std::string(90, 'T'));
  ctl("id firmware FW");
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo(h, block.data(), 0x0F), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "ZEVO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 64)), std::string(63, 'M'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 128)), std::string(63, 'T'));
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 192), "FW");
  EXPECT_TRUE(touched_outside(block, 0, 256).empty());
}

TEST_F(IdentityTest, ExtendedPartsByBuild) {
  ctl("id ext 0123456789ABCDEFGHIJ");  // 20 characters, longer than its place
  ctl("id-hex extbyte 5A");
  auto block = fresh_block();
  const int32_t rc = GetDeviceInfo(h, block.data(), 0x30);
  if (kScanBuild) {
    EXPECT_EQ(rc, 2);
    EXPECT_TRUE(wire().empty());
    EXPECT_TRUE(touched_outside(block, 0, 0).empty());
  } else {
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(to_hex(sent()[0].data), "01 00 00 00 01 01 00 00");
    // 15 characters reach the end of the block; the byte then takes offset 271.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 256), 15), "0123456789ABCDE");
    EXPECT_EQ(block[271], 0x5A);
    EXPECT_TRUE(touched_outside(block, 256, 272).empty());
  }
}

// A reply that ends inside an entry is refused; the parts before it are kept.
TEST_F(IdentityTest, TruncatedReplyGivesBadReply) {
  ctl("unsolicited 17 00 01 00 00 01 00 04 41 42 43 44 00 03 00 20 46 57 next");
  auto block = fresh_block();
  EXPECT_EQ(GetDeviceInfo(h, block.data(), 0x0A), 8);
  EXPECT_EQ(GetLastErrorCode(h), 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 64), "ABCD");
  EXPECT_TRUE(touched_outside(block, 64, 69).empty());
}

// An entry's count is the low byte of its length; the high byte is skipped.
TEST_F(IdentityTest, LengthHighByteIsNotPartOfTheCount) {
  ctl("unsolicited 17 00 01 00 00 01 01 04 41 42 43 44 00 03 02 02 46 57 next");
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo(h, block.data(), 0x0A), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 64), "ABCD");
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 192), "FW");
}

#if KV_SCAN_BUILD
// The same through the scan build's second form. A test of its own: the
// device's own reply follows the planted one, and on a slow machine it could
// still be on its way when a second request in the same test is answered.
TEST_F(IdentityTest, LengthHighByteIsNotPartOfTheCountInTheSecondForm) {
  ctl("unsolicited 17 00 01 00 00 01 01 04 41 42 43 44 00 03 02 02 46 57 next");
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo2(h, block.data(), 0x0A), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 64), "ABCD");
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 192), "FW");
}
#endif

TEST_F(IdentityTest, RefusedItemGivesNak) {
  ctl("id-clear firmware");
  auto block = fresh_block();
  EXPECT_EQ(GetDeviceInfo(h, block.data(), 0x08), 6);
  uint32_t nak = 0;
  EXPECT_EQ(GetLastNAKError(h, &nak), 0);
  EXPECT_EQ(nak, 0x21u);
  EXPECT_EQ(GetLastErrorCode(h), 6);  // GetLastNAKError leaves the last result alone
  EXPECT_TRUE(touched_outside(block, 0, 0).empty());
}

#if KV_SCAN_BUILD
TEST_F(IdentityTest, DeviceInfo2ReadsTheConfigurationCode) {
  ctl("id config 00A1B2C3D4E5F60718293A");  // 22 characters
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo2(h, block.data(), 0x10), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(to_hex(sent()[0].data), "00 04 00 00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 256)), "00A1B2C3D4E5F60");
  EXPECT_TRUE(touched_outside(block, 256, 272).empty());

  EXPECT_EQ(GetDeviceInfo2(h, block.data(), 0x20), 2);
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(IdentityTest, DeviceInfo2OverLongAndNegativeLengths) {
  ctl("id model " + std::string(80, 'm'));
  ctl("id firmware " + std::string(130, 'f'));  // length byte 0x82: "negative", an empty text
  auto block = fresh_block();
  ASSERT_EQ(GetDeviceInfo2(h, block.data(), 0x0A), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 64)), std::string(63, 'm'));
  EXPECT_EQ(block[192], 0);
  std::vector<int> stray;
  for (int i : touched_outside(block, 64, 128))
    if (i != 192) stray.push_back(i);
  EXPECT_TRUE(stray.empty());
}
#endif

// ---------------------------------------------------------------- trigger
using TriggerTest = DeviceTest;

TEST_F(TriggerTest, UpperBytesIgnoredAndBadValueRefused) {
  ASSERT_EQ(SerialTrigger(h, 0x101), 0);
  ASSERT_EQ(wire().size(), 1u);
  EXPECT_EQ(to_hex(wire()[0]), "7E 80 02 00 00 00 01 01 82 7E");
  sim->clear_log();
  EXPECT_EQ(SerialTrigger(h, 2), 2);
  EXPECT_EQ(SerialTrigger(h, 0x1FF), 2);
  EXPECT_TRUE(wire().empty());
}

TEST_F(TriggerTest, InvalidHandle) {
  EXPECT_EQ(SerialTrigger(255, 1), 10);
  EXPECT_EQ(GetLastErrorCode(-1), 10);
  EXPECT_TRUE(wire().empty());
}

// ---------------------------------------------------------------- readability
using ReadabilityTest = DeviceTest;

constexpr size_t kItems = kScanBuild ? 22 : 37;
constexpr size_t kEntries = KV_READABILITY_ENTRIES;
// Entry of the DataBar triple's first byte.
constexpr size_t kDataBar = kScanBuild ? 19 : 20;

TEST_F(ReadabilityTest, ClearedRecordReadsEveryEntry) {
  // Distinct values the test can find again: 0 for a few items.
  ctl("readability 02:00 01 00");
  ctl("readability 20:00 00 01 00");
  ctl("readability 50:00 00");
  uint8_t rec[64];
  std::memset(rec, 0, sizeof rec);
  std::memset(rec + kEntries, 0x77, sizeof rec - kEntries);
  ASSERT_EQ(GetReadability(h, rec), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].cmd, 0xC6);
  EXPECT_EQ(f[0].data.size(), 4 * kItems);
  for (size_t i = 0; i < kEntries; ++i) {
    uint8_t want = 1;
    if (i == 4 || i == kDataBar || i == kDataBar + 2 || i == kEntries - (kScanBuild ? 1 : 15)) want = 0;
    EXPECT_EQ(rec[i], want) << "entry " << i;
  }
  for (size_t i = kEntries; i < 64; ++i) EXPECT_EQ(rec[i], 0x77) << i;
}

TEST_F(ReadabilityTest, SkippedEntriesAndPairs) {
  uint8_t rec[64];
  std::memset(rec, 0xFF, sizeof rec);
  EXPECT_EQ(GetReadability(h, rec), 2);
  EXPECT_TRUE(wire().empty());

  // Entry 3 skipped but entry 4 wanted: the pair is still read whole.
  ctl("readability 02:00 00 01");
  rec[4] = 0;
  ASSERT_EQ(GetReadability(h, rec), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(to_hex(sent()[0].data), "02 00 00 00");
  EXPECT_EQ(rec[3], 0);
  EXPECT_EQ(rec[4], 1);
  EXPECT_EQ(rec[5], 0xFF);
}

TEST_F(ReadabilityTest, SetSendsOnlyChosenItemsWithCurrentPartners) {
  ctl("readability 02:00 00 01");
  ctl("readability 03:00 01 00");
  uint8_t rec[64];
  std::memset(rec, 0xFF, sizeof rec);
  rec[4] = 0;   // second byte of the UPC pair
  rec[12] = 1;  // second byte of the EAN pair
  ASSERT_EQ(SetReadability(h, rec), 0);
  auto f = sent();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].cmd, 0xC6);
  EXPECT_EQ(f[0].data.size(), 4 * kItems);  // the preliminary read asks for everything
  EXPECT_EQ(f[1].cmd, 0x85);
  EXPECT_EQ(to_hex(f[1].data), "02 00 00 02 00 00 03 00 00 02 01 01");
  std::vector<std::string> r;
  sim->command("readability 02:00", r);
  EXPECT_EQ(r.back(), "ok 00 00");
}

TEST_F(ReadabilityTest, SetOfTheTripleAndOfNothing) {
  ctl("readability 20:00 00 01 00");
  uint8_t rec[64];
  std::memset(rec, 0xFF, sizeof rec);
  EXPECT_EQ(SetReadability(h, rec), 2);
  ASSERT_EQ(sent().size(), 1u);  // the read only
  EXPECT_EQ(sent()[0].cmd, 0xC6);
  sim->clear_log();

  rec[kDataBar + 1] = 0;
  ASSERT_EQ(SetReadability(h, rec), 0);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(to_hex(sent()[1].data), "20 00 00 03 00 00 00");
}

TEST_F(ReadabilityTest, ScannerValueThatIsNoSwitchStopsTheWrite) {
  ctl("readability 02:00 01 02");
  uint8_t rec[64];
  std::memset(rec, 0xFF, sizeof rec);
  rec[3] = 1;
  EXPECT_EQ(SetReadability(h, rec), 2);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].cmd, 0xC6);
}

TEST_F(ReadabilityTest, EntriesBeyondTheBuildAreIgnored) {
  uint8_t rec[64];
  std::memset(rec, 0xFF, sizeof rec);
  rec[kEntries] = 1;  // first entry past the build's table
  EXPECT_EQ(SetReadability(h, rec), 2);
  EXPECT_EQ(GetReadability(h, rec), 2);
  EXPECT_EQ(rec[kEntries], 1);
}

}  // namespace
}  // namespace devtest
