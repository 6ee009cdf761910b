// The pieces of the boot-loader upgrade that need no scanner: addresses,
// check codes, the "whoru" record, the firmware checks and the staging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "device_id_record.h"
#include "package_scramble.h"
#include "package_writer.h"
#include "pty_pair.h"
#include "scanvira/boot_identity.h"
#include "scanvira/boot_loader.h"
#include "scanvira/identity_block.h"
#include "scanvira/upgrade_progress.h"
#include "scanvira_fixture.h"
#include "sysinf_block.h"

using namespace kv::scanvira;
namespace fs = std::filesystem;

namespace {

// One code shared by every identity block and record built in this file, so what is written is
// read back under the same code.
const char kCode[] = "ABEQ7MG";

// The identity a search would have read from a scanner in host link.
void identify(const char* hardware, const char* host, const char* firmware) {
  // A failed ASSERT only returns from identify, so KeepIdentity is skipped while the calling test
  // carries on.
  uint8_t block[kv::kSysInfBlockSize];
  ASSERT_TRUE(kv::WriteSysInfBlock(block, hardware, host, firmware, kCode));
  KeepIdentity(block);
}

// A record as the loader prints it, and whether DescrambleDeviceId takes it.
int take(const kv::DeviceIdTexts& t, bool newer, bool write_newer) {
  // write_newer picks the layout written and newer the layout read; they may differ, to read a
  // record in the wrong layout.
  const std::vector<uint8_t> r = kv::WriteDeviceIdRecord(t, kCode, write_newer);
  // Returns DescrambleDeviceId's 1 or 0; on 1 the decoded texts become what ScannerDeviceId
  // reports.
  return DescrambleDeviceId(r.data(), r.size(), newer);
}

using BootChecks = sv_test::MapTest;

}  // namespace

TEST(BootUnits, ParseHexAddressTakesTheDigitsInOrder) {
  // Characters that are not hex digits, including the x of 0x, are passed over: the digits
  // 0,0,8,0,6,C,0,0,0 give 0x806C000.
  EXPECT_EQ(ParseHexAddress("0x0806C000"), 0x806C000);
  EXPECT_EQ(ParseHexAddress("08005000"), 0x8005000);
  EXPECT_EQ(ParseHexAddress("0805c000"), 0x805C000);
  EXPECT_EQ(ParseHexAddress("20-00 4g000"), 0x20004000) << "other characters are skipped";
  EXPECT_EQ(ParseHexAddress(""), 0);
  // Eight F digits fill all 32 bits; the cast reads the result as unsigned for the comparison.
  EXPECT_EQ(static_cast<uint32_t>(ParseHexAddress("FFFFFFFF")), 0xFFFFFFFFu);
}

TEST(BootUnits, CheckCodeOfEveryKeyGivesTheKeyBack) {
  std::set<std::string> seen;
  for (int key = 0; key < 256; ++key) {
    // Every key yields a 9-character code with C first and # at index 5, which CheckCodeToKey maps
    // back to the key; the set shows all 256 are distinct.
    const std::string code = MakeCheckCode(static_cast<uint8_t>(key));
    ASSERT_EQ(code.size(), 9u) << key;
    EXPECT_EQ(code[0], 'C');
    EXPECT_EQ(code[5], '#');
    EXPECT_EQ(kv::CheckCodeToKey(code.c_str()), key) << code;
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 256u);
  // The seed picks among a key's codes: several seeds, several codes.
  std::set<std::string> one_key;
  for (uint32_t seed = 0; seed < 50; ++seed) {
    char code[9];
    // BuildCheckCode fills exactly 9 characters without a terminator, hence std::string(code, 9).
    kv::BuildCheckCode(0x5A, seed, code);
    EXPECT_EQ(kv::CheckCodeToKey(code), 0x5A);
    one_key.insert(std::string(code, 9));
  }
  // More than 10 distinct codes from 50 seeds shows that the seed varies the code while the key
  // stays recoverable.
  EXPECT_GT(one_key.size(), 10u);
}

TEST(BootUnits, WhoruRecordOfBothLoaders) {
  kv::DeviceIdTexts t{"ZEVO", "KESTRAVON F384", "SERIAL-77", "1.9"};
  for (bool newer : {true, false}) {
    const std::vector<uint8_t> r = kv::WriteDeviceIdRecord(t, kCode, newer);
    const std::string raw(r.begin(), r.end());
    // The plain module text must not show up anywhere in the raw bytes.
    EXPECT_EQ(raw.find("KESTRAVON"), std::string::npos) << "scrambled";
    // The record length is the same in both layouts: 48 + 48 + 4 + 10 = 110 bytes.
    EXPECT_EQ(r.size(), 48u + 48 + 4 + 10);
    ASSERT_EQ(DescrambleDeviceId(r.data(), r.size(), newer), 1) << newer;
    EXPECT_EQ(ScannerDeviceId().vendor, "ZEVO");
    EXPECT_EQ(ScannerDeviceId().module, "KESTRAVON F384");
    EXPECT_EQ(ScannerDeviceId().software, "1.9");
  }
  // The older loader's module field holds 16 bytes: a longer name is cut.
  t.module = "KESTRAVON F384 LONG NAME";
  // In the older layout a 24-character module comes back as its first 16 characters.
  ASSERT_EQ(take(t, false, false), 1);
  EXPECT_EQ(ScannerDeviceId().module, "KESTRAVON F384 L");
  // A software ID of 16 characters has no zero.
  t.software = "0123456789ABCDEF";
  // A 16-character software ID fills its field with no terminator, and the read still has to stop
  // at 16.
  ASSERT_EQ(take(t, true, true), 1);
  EXPECT_EQ(ScannerDeviceId().software, "0123456789ABCDEF");
  EXPECT_EQ(take({"ZEVO", "KESTRAVON F384", "", "1.00"}, false, true), 1)
      << "read in the other layout the texts are wrong, but the record is whole";
}

TEST(BootUnits, WhoruRecordsRefused) {
  const std::vector<uint8_t> good = kv::WriteDeviceIdRecord({"ZEVO", "KESTRAVON F384", "", "1.00"}, kCode, true);
  auto refused = [](std::vector<uint8_t> r) { return DescrambleDeviceId(r.data(), r.size(), true) == 0; };
  std::vector<uint8_t> r = good;
  // The byte 3 from the end holds the sum over all bytes before it, as the recompute below shows;
  // flipping one bit breaks that sum.
  r[r.size() - 3] ^= 1;
  EXPECT_TRUE(refused(r)) << "sum off by one";
  r = good;
  r.back() = ' ';
  EXPECT_TRUE(refused(r)) << "no \\r\\n";
  r = good;
  // The sum is recomputed after the change, so only the check-code test can refuse this record.
  r[r.size() - 10] = 'a';  // not a code character; the sum made to fit
  r[r.size() - 3] = kv::DeviceIdSum(r.data(), r.size() - 3);
  EXPECT_TRUE(refused(r)) << "invalid check code";
  // A record too short for its fields: its bytes are never read past.
  std::vector<uint8_t> tiny(good.end() - 10, good.end());
  // Ten or nine bytes fall far short of the 110-byte record, so only a length check can refuse
  // them.
  EXPECT_TRUE(refused(tiny));
  std::vector<uint8_t> nine(good.end() - 9, good.end());
  EXPECT_TRUE(refused(nine));
  // A null pointer with length 0 is refused as well.
  EXPECT_EQ(DescrambleDeviceId(nullptr, 0, true), 0);
}

TEST(BootUnits, ModelFamilyMatchTables) {
  struct Case {
    const char* file;
    const char* scanner;
    const char* model;
    int want;
  };
  const Case cases[] = {
      {"3.00", "2.10", "KESTRAVON F814BT", 1}, {"3.00", "2.10", "OSVA6587", 1},
      {"3.00", "2.10", "KESTRAVON F814", 0},   {"3.00", "1.10", "KESTRAVON F814BT", 0},
      {"2.00", "1.50", "KESTRAVON SE911", 1},  {"2.00", "1.50", "OSVA 6474E+", 1},
      {"2.00", "1.50", "X-KESTRAVON L311", 1}, {"2.00", "1.50", "XKESTRAVON L311", 0},
      {"2.00", "1.50", "KESTRAVON F384", 0},   {"3.01", "1.00", "KV FM214 B", 1},
      {"3.01", "2.00", "KV FM214 B", 0},       {"1.00", "1.00", "KESTRAVON F314", 0},
  };
  // The answer depends on the version pair together with the model: the same model gives 0 with
  // scanner 1.10 instead of 2.10, and a dash after the X prefix matches where none does not.
  for (const Case& c : cases)
    EXPECT_EQ(ModelFamilyMatch(c.file, c.scanner, c.model), c.want) << c.file << " " << c.scanner << " " << c.model;
}

TEST_F(BootChecks, FirmwareAgainstTheConnectedScanner) {
  // identify replaces the kept identity that IsFirmwareCompatible compares against; here 0 means
  // the file fits and 2 means a mismatch.
  identify("ZEVO", "KESTRAVON F384", "1.9");
  struct Case {
    const char* vendor;
    const char* model;
    const char* version;
    int want;
  };
  const Case cases[] = {
      {"ZEVO", "KESTRAVON F384", "2.0", 0},  // '9': the next number
      {"ZEVO", "KESTRAVON F384", "1.8", 2},
      {"ZEVO", "KESTRAVON F384", "1.95", 0},  // '9': the same number with '9'
      {"ZEVO", "KESTRAVONF384", "2.0", 0},   // the first blank of each removed
      {"ZEVO", "KESTRAVON F314", "2.0", 2},
      {"ACME", "KESTRAVON F384", "2.0", 2},  // not in the custom-ID text
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFirmwareCompatible(c.vendor, c.model, c.version), c.want) << c.model << " " << c.version;
  // Each identify call replaces the kept identity, so every block below is checked against the
  // newest one.
  identify("ZEVO", "ZEVO_F384 X", "1.B2");
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "F384X", "1.B5"), 0) << "second part of the blank-free host";
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "F384X", "2.B5"), 2) << "B on both sides: the first characters decide";
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "F384X", "2.05"), 0) << "B: the next number";
  identify("ZEVO", "KESTRAVON F384", "1.A0");
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON F384", "7.b1"), 0);
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON F384", "1.01"), 2);
  // The old boards: the module follows the vendor in the hardware code.
  identify("ZEVO KESTRAVON F344", "F344", "1.00");
  EXPECT_EQ(IsFirmwareCompatible("ZEVO KESTRAVON", "F344", "1.05"), 0);
  EXPECT_EQ(IsFirmwareCompatible("ZEVO KESTRAVON", "F384", "1.05"), 2);
  // A newer family over an older one.
  identify("ZEVO", "KESTRAVON L311", "1.00");
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON L311", "2.00"), 0);
}

TEST_F(BootChecks, IdentityAtTheBootPrompt) {
  struct Case {
    kv::DeviceIdTexts scanner;
    const char* vendor;
    const char* model;
    const char* version;
    int want;
    bool first_character;
    const char* text;
  };
  const Case cases[] = {
      {{"ZEVO", "KESTRAVON F384", "", "1.9"}, "ZEVO", "KESTRAVON F384", "2.0", 0, false, ""},
      {{"ZEVO", "KESTRAVON F384", "", "1.9"}, "ZEVO", "KESTRAVON F384", "1.8", 2, false, "Mismatch Software ID"},
      {{"ZEVO", "KESTRAVON F384", "", "1.05"}, "ZEVO", "KESTRAVON F384", "1.20", 0, true, ""},
      {{"ZEVO", "KESTRAVON F384", "", "1.B2"}, "ZEVO", "KESTRAVON F384", "4.b0", 0, false, ""},  // B pair passes
      {{"ZEVO", "KESTRAVON F384", "", "1.05"}, "ZEVO", "KESTRAVON F314", "1.05", 2, false, "Mismatch Module NO."},
      {{"ZEVO KESTRAVON", "F384", "", "1.05"}, "ZEVO", "F384", "1.05", 2, false, "Mismatch Custom ID."},
      {{"ACME", "KESTRAVON F384", "", "1.05"}, "ZEVO", "KESTRAVON F384", "1.05", 2, false, ""},  // no text
      // The old boards' F344 is the newer F384 under another vendor text.
      {{"ZEVO KESTRAVON", "F344", "", "1.05"}, "ZEVO KESTRAVON", "F344", "1.07", 0, true, ""},
      {{"ZEVO KESTRAVON", "F344", "", "1.05"}, "ZEVO KESTRAVON", "F384", "1.07", 0, true, ""},
  };
  for (const Case& c : cases) {
    // Each case first loads the scanner's record, written and read in the newer layout, then
    // checks the file's texts against it.
    ASSERT_EQ(take(c.scanner, true, true), 1);
    // Cleared so that a case expecting no text is not failed by the previous case's text.
    SetLastFailureText("");
    // first starts as the opposite of the expected value, so the check below proves that
    // CheckDirectIdentity wrote it.
    bool first = !c.first_character;
    EXPECT_EQ(CheckDirectIdentity(c.vendor, c.model, c.version, &first), c.want) << c.model << " " << c.version;
    EXPECT_EQ(first, c.first_character) << c.model << " " << c.version;
    EXPECT_EQ(LastFailureText(), c.text);
  }
}

TEST(BootUnits, StagedFilesArePrivateAndCounted) {
  const std::string dir = kv::test::make_temp_dir("bootstage");
  ::setenv("TMPDIR", dir.c_str(), 1);
  std::vector<uint8_t> bytes(5000);
  // A varying byte pattern, so an offset slip shows up in the compared contents.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  const std::string src = dir + "/src.bin";
  ASSERT_TRUE(kv::test::write_file(src, bytes));

  // Clears counts left by earlier tests before staging.
  ResetBootState();
  // Offset 100, 3000 bytes: the counts below fit 1024-byte units and 0x800-byte erase blocks, so
  // 3000 bytes give 3 units and 2 erase blocks.
  const StagedImage staged = StageTempImage(src, 100, 3000, true, 0x800);
  ASSERT_FALSE(staged.empty());
  EXPECT_EQ(fs::path(staged.path).parent_path(), fs::path(dir));
  EXPECT_EQ(fs::path(staged.path).filename().string().rfind("ZEVO-KVTAN-", 0), 0u) << staged.path;
  struct stat st {};
  // lstat, so a link at the staged path would report its own mode rather than its target's.
  ASSERT_EQ(::lstat(staged.path.c_str(), &st), 0);
  // Mode 0600: only the owner may read or write the staged copy.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The staged file holds exactly bytes 100 to 3099 of the source.
  EXPECT_EQ(sv_test::read_file(staged.path), std::string(bytes.begin() + 100, bytes.begin() + 3100));
  EXPECT_EQ(Boot().staged_size, 3000u);
  EXPECT_EQ(Boot().block_count, 3u);
  EXPECT_EQ(Boot().erase_count, 2u);
  EXPECT_EQ(ProgressUnit(), 1024u);
  // With the flag false the unit is 128, so 128 bytes make one block.
  ASSERT_FALSE(StageTempImage(src, 0, 128, false, 0x1000).empty());
  EXPECT_EQ(Boot().block_count, 1u);
  EXPECT_EQ(ProgressUnit(), 128u);

  // Bytes the file lacks: no staging, and the counts stay.
  EXPECT_TRUE(StageTempImage(src, 4000, 1001, true, 0x800).empty());
  EXPECT_TRUE(StageTempImage(src, 0x100000000ull, 16, true, 0x800).empty());
  // The size adds up to exactly 0x100000000, so it must be kept in 64 bits to be refused rather
  // than wrap to zero.
  EXPECT_TRUE(StageTempImage(src, 0, 0xFFFFFC00ull + 1024, true, 0x800).empty()) << "4 GiB, not 0 bytes";
  // Refused stagings leave the last good one's size, 128, in place.
  EXPECT_EQ(Boot().staged_size, 128u);
  EXPECT_TRUE(StageTempImage(dir + "/none.bin", 0, 1, true, 0x800).empty());

  // The old boards' image: descrambled, under a new name of its own like
  // the others; its stream reads the staged bytes from the start.
  const StagedImage old = StageDescrambledImage(src, 0x42);
  ASSERT_FALSE(old.empty());
  std::string want(bytes.begin() + 1024, bytes.end());
  // 5000 - 1024 = 3976 bytes: 31 full chunks and a last chunk of 8.
  for (size_t at = 0; at < want.size(); at += 128)
    kv::XorRunningKey(reinterpret_cast<uint8_t*>(want.data() + at), std::min<size_t>(128, want.size() - at), 0x42,
                      kv::version_key_step());
  EXPECT_EQ(sv_test::read_file(old.path), want);
  // One extra byte of room: a read that returns exactly want.size() shows the stream starts at
  // offset 0 and ends with the file.
  std::string streamed(want.size() + 1, '\0');
  streamed.resize(std::fread(streamed.data(), 1, streamed.size(), old.file));
  EXPECT_EQ(streamed, want);
  ASSERT_EQ(::lstat(old.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Staging the same source again gets a file name of its own.
  const StagedImage again = StageDescrambledImage(src, 0x42);
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again.path, old.path);

  // Four stagings succeeded above: the two plain ones plus old and again.
  EXPECT_GE(StagedFileCount(), 4u);
  // After removal the count is zero, and the folder scan below confirms that no file with the
  // staging prefix is left on disk.
  RemoveStagedFiles();
  EXPECT_EQ(StagedFileCount(), 0u);
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("ZEVO-KVTAN-", 0) == 0) ++left;
  EXPECT_EQ(left, 0u);
  ::unsetenv("TMPDIR");
  kv::test::remove_tree(dir);
}
