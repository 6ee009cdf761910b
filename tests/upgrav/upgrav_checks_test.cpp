// Block checks of the file transfer, and the files it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fifo_feeder.h"
#include "package_writer.h"
#include "temp_dir.h"
#include "upgrav/block_checks.h"
#include "upgrav/file_access.h"

using namespace kv::upg;

namespace {
const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
}  // namespace

TEST(BlockChecks, CheckValuesOf123456789) {
  // The CRC-32 value matches the package reader's check value, and ym_check64 of empty input is 0.
  EXPECT_EQ(ym_crc16(bytes("123456789"), 9), 0x31C3);
  EXPECT_EQ(ym_crc32(bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(ym_check64(bytes("123456789"), 9), 0xB1752D7174BBF980ull);
  EXPECT_EQ(ym_check64(bytes("abc"), 3), 0x00001739F9EAD990ull);
  EXPECT_EQ(ym_check64(bytes(""), 0), 0ull);
}

TEST(BlockChecks, AppendedMostSignificantByteFirst) {
  struct Case {
    int bits;
    size_t len;
    uint8_t want[8];
  };
  const Case cases[] = {
      {16, 2, {0x31, 0xC3}},
      {0, 2, {0x31, 0xC3}},  // any width but 32 and 64 is CRC-16
      {32, 4, {0xCB, 0xF4, 0x39, 0x26}},
      {64, 8, {0xB1, 0x75, 0x2D, 0x71, 0x74, 0xBB, 0xF9, 0x80}},
  };
  for (const Case& c : cases) {
    uint8_t buf[32] = "123456789";
    // The 0xAA fill after the nine text bytes shows any byte written past the returned length.
    std::memset(buf + 9, 0xAA, sizeof buf - 9);
    // The check goes right after the data, and the call returns its length of 2, 4 or 8 bytes. A
    // width of 0 falls back to CRC-16.
    EXPECT_EQ(ym_append_check(buf, 9, c.bits), c.len) << c.bits;
    EXPECT_EQ(std::memcmp(buf + 9, c.want, c.len), 0) << c.bits;
    EXPECT_EQ(buf[9 + c.len], 0xAA) << "nothing written past the check";
  }
}

// A fifo given as the package: no file that opens, and nothing waits.
TEST(FileAccess, FifosAreFilesThatDoNotOpen) {
  kv::test::TempDir dir{"kv-upgrav-"};
  const std::string fifo = (dir.path() / "fw.pkg").string();
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const std::vector<uint8_t> pkg = kv::test::build_package(kv::test::PackageRecipe{});
  // upg_open_read is mapped to 0 or -1 so both readers share one expected value. Each must give -1
  // even while through_fifo offers a whole, valid package on the fifo.
  const std::vector<std::pair<const char*, std::function<int()>>> readers = {
      {"magic check", [&] { return upg_package_magic_ok(fifo.c_str()); }},
      {"open", [&] { return upg_open_read(fifo.c_str()) ? 0 : -1; }},
  };
  for (const auto& [what, read] : readers)
    EXPECT_EQ(kv::test::through_fifo(fifo, std::string(pkg.begin(), pkg.end()), read), -1) << what;
}
