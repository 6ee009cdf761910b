// Code 128: values, check value, patterns against zint, the BMP file read
// back by ZXingReader, refusals.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "replace_checks.h"
#include "sheet_test_support.h"
#include "sheets/code128.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

constexpr const char* kStop = "2331112";

// The bars of the built bitmap's first row: 1 for a bar module.
std::vector<uint8_t> bar_row(const Code128State& c128) {
  const uint8_t* b = code128_bmp_bytes(c128);
  const int width = b[18] | b[19] << 8;
  std::vector<uint8_t> row(width);
  for (int x = 0; x < width; ++x) row[x] = ((b[62 + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
  return row;
}

int encode_b(Code128State& c128, std::string text) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  return code128_encode_bmp(c128, buf.data(), kStop, "68", "211214");
}

}  // namespace

TEST(Code128, AbInCodeSetB) {
  Code128State c128;
  char text[] = "\\HBAB";
  ASSERT_EQ(code128_encode_bmp(c128, text, kStop, "68", "211214"), 1);
  ASSERT_EQ(code128_value_count(c128), 3);
  EXPECT_EQ(code128_values(c128)[0], 33);
  EXPECT_EQ(code128_values(c128)[1], 34);
  EXPECT_EQ(code128_values(c128)[2], 102);  // (104 + 33 + 2 x 34) mod 103
  EXPECT_EQ(static_cast<uint8_t>(text[0]), 33);  // the text now holds the values
  EXPECT_EQ(static_cast<uint8_t>(text[1]), 34);
  ASSERT_EQ(code128_build_bmp(c128), 862);
  const uint8_t* b = code128_bmp_bytes(c128);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[2] | b[3] << 8, 862);
  EXPECT_EQ(b[18] | b[19] << 8, 57);
  EXPECT_EQ(b[22], 100);
  EXPECT_EQ(b[34] | b[35] << 8, 800);  // 8-byte rows
  EXPECT_EQ((Bytes(b + 54, b + 62)), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
  Grid theirs = zint_dump({"-b", "60", "-d", "AB"});
  ASSERT_EQ(theirs.size(), 1u);
  theirs[0].resize(57);
  EXPECT_EQ(bar_row(c128), theirs[0]);

  ScratchDir dir;
  const auto path = dir.file("ab.bmp");
  EXPECT_EQ(code128_write_bmp_file(c128, path.c_str()), 0);
  EXPECT_EQ(read_file(path).size(), 862u);
  const RunResult r = run_program({"ZXingReader", "-format", "Code128", "-bytes", path.string()});
  EXPECT_EQ(r.out, "AB");
}

TEST(Code128, EveryPatternEqualsZint) {
  Code128State c128;
  // Two set-B characters chosen so that the check value runs through 0 to
  // 102: every pattern but the starts appears, compared with zint's bars.
  std::set<int> seen;
  ScratchDir dir;
  for (int target = 0; target < 103; ++target) {
    int v1 = 33, v2 = 0;  // v1 'A', v2 searched
    while (v2 < 95 && (104 + v1 + 2 * v2) % 103 != target) ++v2;
    if (v2 == 95) v1 = 34, v2 = 0;
    while (v2 < 95 && (104 + v1 + 2 * v2) % 103 != target) ++v2;
    ASSERT_LT(v2, 95) << target;
    const std::string plain = {static_cast<char>(32 + v1), static_cast<char>(32 + v2)};
    std::string escaped = "\\HB";
    for (char c : plain) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    ASSERT_EQ(encode_b(c128, escaped), 1) << escaped;
    for (int k = 0; k < code128_value_count(c128); ++k) seen.insert(code128_values(c128)[k]);
    write_file(dir.file("in.txt"), bytes_of(plain));
    Grid theirs = zint_dump({"-b", "60", "--input=" + dir.file("in.txt").string()});
    ASSERT_EQ(theirs.size(), 1u);
    const auto ours = bar_row(c128);
    theirs[0].resize(ours.size());
    ASSERT_EQ(ours, theirs[0]) << plain;
  }
  EXPECT_EQ(seen.size(), 103u);
  // Start A and Start C as zint begins with them.
  struct Case {
    const char* ours;
    const char* value;
    const char* pattern;
    Bytes zint;
  } starts[] = {{"\\HA\\x01Z", "67", "211412", Bytes{0x01, 'Z'}}, {"\\HC\\12\\34\\56", "69", "211232", bytes_of("123456")}};
  for (const auto& s : starts) {
    std::string text = s.ours;
    ASSERT_EQ(code128_encode_bmp(c128, text.data(), kStop, s.value, s.pattern), 1) << s.ours;
    EXPECT_STREQ(code128_pattern(static_cast<int>(code128_text_value(s.value))), s.pattern);
    write_file(dir.file("start.txt"), s.zint);
    Grid theirs = zint_dump({"-b", "20", "--input=" + dir.file("start.txt").string()});
    const auto ours = bar_row(c128);
    ASSERT_EQ(theirs.size(), 1u);
    theirs[0].resize(ours.size());
    EXPECT_EQ(ours, theirs[0]) << s.ours;
  }
}

TEST(Code128, EscapesAndSets) {
  Code128State c128;
  struct Case {
    const char* text;
    std::vector<int> values;  // without the check value; empty = refused
  } cases[] = {
      {"\\HB\\\\", {60}},
      {"\\HAa", {0}},                          // no lower case in set A
      {"\\HA\\x0D", {77}},                     // CR in set A
      {"\\HB\\SH\\x0Db", {98, 77, 66}},          // the shift lasts one character
      {"\\HB\\SHab", {98, 0, 66}},                // 'a' has no value in set A
      {"\\HB\\CC\\12\\CAB", {99, 12, 101, 34}},
      {"\\HB\\F1\\F2\\F3\\F4", {102, 97, 96, 100}},
      {"\\HA\\F4", {101}},
      {"\\SBA", {104, 33}},
      {"\\HC\\95", {95}},
      {"\\HC\\x63", {99}},
      {"A", {}},          // no code set chosen
      {"\\HC\\F2", {}},   // FNC2 only in sets A and B
      {"\\HC\\F4", {}},
      {"\\HC\\SH", {}},
      {"\\HC\\96", {}},   // decimal codes above 95 in set C
      {"\\HC\\x64", {}},  // hexadecimal codes above 99 in set C
      {"\\HA\\96", {}},
      {"\\HB\\31", {}},
      {"\\HB\\x80", {}},
      {"\\HB\\CB", {}},   // a switch to the set in force
      {"\\HB\\Q", {}},
      {"\\HB\\", {}},
  };
  for (const auto& c : cases) {
    const int rc = encode_b(c128, c.text);
    if (c.values.empty()) {
      EXPECT_EQ(rc, 0) << c.text;
      continue;
    }
    ASSERT_EQ(rc, 1) << c.text;
    ASSERT_EQ(code128_value_count(c128), static_cast<int>(c.values.size()) + 1) << c.text;
    for (size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(code128_values(c128)[k], c.values[k]) << c.text << " " << k;
  }
  EXPECT_EQ(code128_text_value("0x6-8"), 0x68u);
  EXPECT_EQ(code128_text_value("zz"), 0u);
}

TEST(Code128, RefusedPatternsArgumentsAndSizes) {
  Code128State c128;
  EXPECT_EQ(code128_width_code("21121"), kCode128Refused);    // 5 widths
  EXPECT_EQ(code128_width_code("211204"), kCode128Refused);   // a 0
  EXPECT_EQ(code128_width_code("2112145"), kCode128Refused);  // a 5
  EXPECT_EQ(code128_width_code("211214"), 0x0413);  // first width in bits 10 and 11
  EXPECT_EQ(code128_width_code("2331112"), 0x6804);  // first width in bits 14 and 15
  char text[] = "\\HBAB";
  EXPECT_EQ(code128_encode_bmp(c128, text, "21121", "68", "211214"), 0);
  EXPECT_EQ(code128_encode_bmp(c128, text, kStop, "68", "211215"), 0);
  EXPECT_EQ(code128_encode_bmp(c128, nullptr, kStop, "68", "211214"), 0);
  EXPECT_EQ(code128_encode_bmp(c128, text, kStop, nullptr, "211214"), 0);
  // The widest image the 16-bit size fields allow: 62 + 100 rows <= 65535.
  // 480 characters of set B make 5315 modules (668-byte rows): too large.
  std::string wide = "\\HB" + std::string(480, 'Z');
  EXPECT_EQ(encode_b(c128, wide), 0);
  EXPECT_EQ(code128_build_bmp(c128), -1);
  std::string fits = "\\HB" + std::string(460, 'Z');
  EXPECT_EQ(encode_b(c128, fits), 1);
  EXPECT_LE(code128_build_bmp(c128), 0xFFFF);
  // Without an encoded symbol there is no bitmap.
  EXPECT_EQ(code128_encode(c128, "\\HC\\F2", 6, nullptr), -1);
  EXPECT_EQ(code128_build_bmp(c128), -1);
  ScratchDir dir;
  EXPECT_EQ(code128_write_bmp_file(c128, dir.file("none.bmp").c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.bmp")));
}

TEST(Code128, BitmapFilesReplaceFilesThePlatformsWay) {
  Code128State c128;
  ASSERT_EQ(encode_b(c128, "\\HBAB"), 1);
  const auto faults = kv::test::replace_faults(
      [&](const std::string& path) { return code128_write_bmp_file(c128, path.c_str()) == 0; }, "ab.bmp");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}
