// Firmware package reader against packages from the test writer, good and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "firmware_package.h"
#include "package_scramble.h"
#include "package_writer.h"

using namespace kv;
using namespace kv::test;

namespace {

// Every test writes its package to one temporary path that includes the process id, so test
// processes running side by side never share a file. put overwrites that file, so a test may
// rewrite the package several times, and TearDown removes it after each test.
class PackageFile : public ::testing::Test {
 protected:
  std::string path_ = ::testing::TempDir() + "kv_pkg_" + std::to_string(::getpid()) + ".pkg";
  void TearDown() override { std::remove(path_.c_str()); }
  // ASSERT_TRUE inside a void helper ends only the helper, not the test; the failure is still
  // recorded, and later reads then meet a missing or stale file.
  void put(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(write_file(path_, bytes)); }
};

}  // namespace

// Crc32 over the nine digits gives the standard CRC-32 check value. A zero length gives 0, the
// same running value that crc32_update is given first, so 4 bytes and then 5 must reach the
// whole-string value.
TEST(PackageCrc, StandardCheckValue) {
  const char* s = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(s), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(s), 0), 0u);
  // Continuing a CRC over pieces gives the same value as over the whole.
  uint32_t c = crc32_update(0, reinterpret_cast<const uint8_t*>(s), 4);
  EXPECT_EQ(crc32_update(c, reinterpret_cast<const uint8_t*>(s) + 4, 5), 0xCBF43926u);
}

TEST_F(PackageFile, WriterPackageReadsBackItsTexts) {
  PackageRecipe recipe;
  recipe.vendor = "ZEVO";
  recipe.model = "KESTRAVON A334";
  recipe.version = "KV2-1.00-2.10";
  recipe.total_size = 30000;
  put(build_package(recipe));
  char vendor[128], model[128], version[128];
  // A result of 0 means the header, its CRC and the version block were all accepted, and each
  // output holds a NUL-terminated text.
  ASSERT_EQ(ReadPackageVersion(path_.c_str(), vendor, model, version), 0);
  EXPECT_STREQ(vendor, "ZEVO");
  EXPECT_STREQ(model, "KESTRAVON A334");
  EXPECT_STREQ(version, "KV2-1.00-2.10");
  // The UTF-16 entry reads the same; outputs may be left out.
  std::u16string wide(path_.begin(), path_.end());
  char v2[128];
  ASSERT_EQ(ReadPackageVersion(wide.c_str(), nullptr, nullptr, v2), 0);
  EXPECT_STREQ(v2, "KV2-1.00-2.10");
  // LoadPackage returns the package length, here the recipe's total_size of 30000. The package
  // stays loaded for ReadPackageSection until FreePackage.
  EXPECT_EQ(LoadPackage(path_.c_str()), 30000);
  FreePackage();
}

TEST_F(PackageFile, InfoFlagAndInfoLength) {
  PackageRecipe recipe;
  recipe.info_flag = 7;
  recipe.info_data_size = 3000;
  put(build_package(recipe));
  std::vector<uint8_t> buf(4096, 0xEE);
  int flag = -1;
  // With 3000 bytes of info data and room for 2048, the call copies and returns min(2048, 3000) =
  // 2048. The 0xEE fill at byte 2048 shows nothing went further. A recipe flag of 7 reads back as
  // 1, and 0 reads back as 0.
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 2048, &flag), 2048);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(buf[2048], 0xEE) << "never beyond the capacity";
  // With room for 4096, all 3000 bytes come back. A null flag pointer is accepted.
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 4096, nullptr), 3000);
  recipe.info_flag = 0;
  put(build_package(recipe));
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 16, &flag), 16);
  EXPECT_EQ(flag, 0);
}

TEST_F(PackageFile, ConfigSectionReadsBackAndSectionReadsSplit) {
  PackageRecipe recipe;
  recipe.config = pseudo_random_bytes(4096, 42);
  recipe.total_size = 25000;
  PackageLayout layout;
  put(build_package(recipe, &layout));
  std::vector<uint8_t> out(8192);
  // The config section comes back whole when the buffer is larger (4096 bytes into 8192) and is
  // cut to the capacity when it is smaller (100).
  ASSERT_EQ(ReadPackageConfig(path_.c_str(), out.data(), 8192), 4096);
  EXPECT_TRUE(std::equal(recipe.config.begin(), recipe.config.end(), out.begin()));
  EXPECT_EQ(ReadPackageConfig(path_.c_str(), out.data(), 100), 100);

  // A section read in two parts at odd positions equals the whole read.
  ASSERT_GT(LoadPackage(path_.c_str()), 0);
  std::vector<uint8_t> whole(4096), a(1001), b(3095);
  const int64_t at = static_cast<int64_t>(layout.config_offset);
  // Offsets are absolute file positions in the loaded package. The 1001 bytes at config_offset and
  // the 3095 at config_offset + 1001 must join into the same 4096 bytes as the single read, and
  // 1001 gives an odd split point.
  ASSERT_EQ(ReadPackageSection(whole.data(), at, 4096), 4096);
  ASSERT_EQ(ReadPackageSection(a.data(), at, 1001), 1001);
  ASSERT_EQ(ReadPackageSection(b.data(), at + 1001, 3095), 3095);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, whole);
  EXPECT_EQ(whole, recipe.config);
  // Outside the file, before byte 12, or without output: -1.
  const int64_t len = 25000;
  // Here len - 10 with 11 bytes ends one byte past the 25000-byte file, and offset 4 lies before
  // byte 12. INT64_MAX - 2 plus 4 bytes would overflow int64_t, and each case must give -1.
  EXPECT_EQ(ReadPackageSection(whole.data(), len - 10, 11), -1);
  EXPECT_EQ(ReadPackageSection(whole.data(), 4, 4), -1);
  EXPECT_EQ(ReadPackageSection(nullptr, at, 4), -1);
  EXPECT_EQ(ReadPackageSection(whole.data(), INT64_MAX - 2, 4), -1);
  FreePackage();
  // After FreePackage no package is loaded, so a read that succeeded before now returns -1.
  EXPECT_EQ(ReadPackageSection(whole.data(), at, 4), -1);
}

TEST_F(PackageFile, DamagedPackages) {
  // Each case damages a fresh 24000-byte package and names the ReadPackageInfo result it expects.
  // Every case must also make ReadPackageVersion fail, even with all outputs null.
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    int info;     // ReadPackageInfo result
  };
  // A file cut to 11 or 179 bytes reads as bad magic even with a refreshed CRC. A file cut to 1000
  // bytes gets past the header and fails only on the info section (-1). A flipped body byte
  // without a refreshed CRC is caught as a bad CRC.
  const Case cases[] = {
      {"bad magic", [](std::vector<uint8_t>& p) { p[0] = 'X'; }, kPackageBadMagic},
      {"bad crc", [](std::vector<uint8_t>& p) { p[4] ^= 1; }, kPackageBadCrc},
      {"body changed", [](std::vector<uint8_t>& p) { p[p.size() - 1] ^= 0x80; }, kPackageBadCrc},
      {"empty file", [](std::vector<uint8_t>& p) { p.clear(); }, kPackageBadMagic},
      {"magic only", [](std::vector<uint8_t>& p) { p.resize(4); }, kPackageBadMagic},
      {"11 bytes", [](std::vector<uint8_t>& p) { p.resize(11); }, kPackageBadMagic},
      {"header cut", [](std::vector<uint8_t>& p) { p.resize(179); refresh_crc(p); }, kPackageBadMagic},
      {"info cut", [](std::vector<uint8_t>& p) { p.resize(1000); refresh_crc(p); }, -1},
      {"no info", [](std::vector<uint8_t>& p) { set_header_word(p, kPkgInfoOffset, 0); }, -1},
      {"offset wraps", [](std::vector<uint8_t>& p) {
         // 0xFFFFFFF0 + 0x100 = 0x1000000F0, which a 32-bit sum would wrap to 0xF0, an end inside
         // the file.
         set_header_word(p, kPkgInfoOffset, 0xFFFFFFF0u);
         set_header_word(p, kPkgInfoSize, 0x100);
       }, -1},
      {"size past end", [](std::vector<uint8_t>& p) { set_header_word(p, kPkgInfoSize, 0xFFFFFFFFu); }, -1},
      {"offset in header", [](std::vector<uint8_t>& p) { set_header_word(p, kPkgInfoOffset, 4); }, -1},
      {"size below header", [](std::vector<uint8_t>& p) { set_header_word(p, kPkgInfoSize, 51); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageRecipe recipe;
    recipe.total_size = 24000;
    auto pkg = build_package(recipe);
    c.damage(pkg);
    put(pkg);
    std::vector<uint8_t> buf(2048, 0);
    EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 2048, nullptr), c.info);
    EXPECT_EQ(ReadPackageVersion(path_.c_str(), nullptr, nullptr, nullptr), -1);
  }
  // A missing file gives some negative value, while a null path gives exactly -1, as
  // ReadPackageInfo does.
  EXPECT_LT(LoadPackage((path_ + ".missing").c_str()), 0);
  EXPECT_EQ(LoadPackage(nullptr), -1);
  EXPECT_EQ(ReadPackageInfo(nullptr, nullptr, 0, nullptr), -1);
}

TEST_F(PackageFile, SectionLengthFieldIsBoundedBySectionSize) {
  // The info header claims far more than the section holds: the read stops
  // at the section, never past the file.
  PackageRecipe recipe;
  PackageLayout layout;
  auto pkg = build_package(recipe, &layout);
  put(pkg);
  ASSERT_GT(LoadPackage(path_.c_str()), 0);
  std::vector<uint8_t> head(52);
  ASSERT_EQ(ReadPackageSection(head.data(), static_cast<int64_t>(layout.info_offset), 52), 52);
  FreePackage();
  // Rewrite the length word (section byte 8) scrambled, then refresh the CRC.
  PackageKey key = gather_package_key(pkg.data());
  // Read least significant byte first, FF FF FF 7F is 0x7FFFFFFF, the largest positive 32-bit
  // value.
  uint8_t w[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  scramble_package_bytes(w, 4, layout.info_offset + 8, key);
  std::memcpy(pkg.data() + layout.info_offset + 8, w, 4);
  refresh_crc(pkg);
  put(pkg);
  std::vector<uint8_t> buf(65536);
  // The result is the recipe's real info_data_size, neither the claimed length nor the 65536-byte
  // capacity.
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 65536, nullptr), static_cast<int>(recipe.info_data_size));
}

TEST_F(PackageFile, TagsInOtherOrderAreRefused) {
  PackageRecipe recipe;
  recipe.info_tags = "DRTNX06F";
  put(build_package(recipe));
  std::vector<uint8_t> buf(2048);
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 2048, nullptr), -1);
}

TEST_F(PackageFile, ShortInfoDataHasNoVersionBlock) {
  PackageRecipe recipe;
  recipe.info_data_size = 1926;  // one byte short of the check code's end
  put(build_package(recipe));
  std::vector<uint8_t> buf(2048);
  // The info data itself still reads in full; only ReadPackageVersion fails.
  EXPECT_EQ(ReadPackageInfo(path_.c_str(), buf.data(), 2048, nullptr), 1926);
  EXPECT_EQ(ReadPackageVersion(path_.c_str(), nullptr, nullptr, nullptr), -1);
}

TEST(VersionBlock, CheckCodeAndDescrambling) {
  char code[9];
  // code has room for nine characters and no NUL, which is why the comparison builds a std::string
  // of exactly length 9.
  make_check_code(reinterpret_cast<const uint8_t*>(default_check_code()), code);
  EXPECT_GE(CheckCodeToKey(code), 0);
  EXPECT_STREQ(std::string(code, 9).c_str(), "CABEQ#7MG") << "markers 'C' and '#' around the stored characters";
  EXPECT_EQ(CheckCodeToKey("CABEQ#7MG"), CheckCodeToKey(code));
  // Each relation matters: a wrong marker (the old 'G' and 'R' among them), a
  // lower-case character, a broken difference or bit field gives -1.
  const char* bad[] = {"XABEQ#7MG", "CABEQX7MG", "GABEQR7MG", "CaBEQ#7MG", "CABFQ#7MG", "CABEQ#7MH"};
  for (const char* b : bad) EXPECT_EQ(CheckCodeToKey(b), -1) << b;
  EXPECT_EQ(CheckCodeToKey(nullptr), -1);

  uint8_t block[135] = {};
  std::memcpy(block, "ZEVO", 4);
  std::memcpy(block + 48, "KESTRAVON A334", 14);
  // Scrambling works in place on the 135-byte block, with the vendor at byte 0 and the model at
  // byte 48. Descrambling takes no check code, yet it restores both texts.
  ASSERT_TRUE(ScrambleVersionBlock(block, default_check_code()));
  EXPECT_NE(std::memcmp(block, "ZEVO", 4), 0);
  DescrambleVersionBlock(block);
  EXPECT_STREQ(reinterpret_cast<char*>(block), "ZEVO");
  EXPECT_STREQ(reinterpret_cast<char*>(block + 48), "KESTRAVON A334");

  // A byte that descrambles to 0xFF reads as 0 and ends the text there.
  uint8_t b2[135] = {};
  // The "\xFF" "CD" split stops the hex escape from also taking C and D as hex digits. Only byte 2
  // turns into 0, so byte 3 still holds 'C'.
  std::memcpy(b2, "AB\xFF" "CD", 5);
  ASSERT_TRUE(ScrambleVersionBlock(b2, default_check_code()));
  DescrambleVersionBlock(b2);
  EXPECT_STREQ(reinterpret_cast<char*>(b2), "AB");
  EXPECT_EQ(b2[3], 'C');
}

TEST_F(PackageFile, InvalidCheckCodeNeverYieldsTheVendor) {
  PackageRecipe recipe;
  recipe.check_code = "ZZZZZZZ";
  put(build_package(recipe));
  char vendor[128];
  // ReadPackageVersion still returns 0 with an invalid check code, so the refusal shows only in
  // the vendor text.
  ASSERT_EQ(ReadPackageVersion(path_.c_str(), vendor, nullptr, nullptr), 0);
  EXPECT_STRNE(vendor, "ZEVO");
}
