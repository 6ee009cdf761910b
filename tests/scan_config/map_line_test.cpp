// Line-level behaviour: normalising, section tags and the code-string helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scan/config_map.h"

using namespace kv::scan;

namespace {

// One row of the normalisation table: the input line, the text expected after normalising, and the
// count the call is expected to return.
struct NormCase {
  const char* in;
  const char* out;
  // Equals the length of the expected text, e.g. "ab cd" gives 5.
  int kept;
};

TEST(NormalizeMapLine, KeepsTextAndDropsWhiteSpaceAndComments) {
  const NormCase cases[] = {
      {"  ab  cd //x", "ab cd", 5},
      {"a /b", "a", 1},
      {"a/b", "a/b", 3},             // a single "/" between letters stays
      {"\tword\r\n", "word", 4},     // leading tab, line end
      {"x,y\n", "x,y", 3},
      {"a\tb", "a\tb", 3},           // tab inside text stays
      {"a\t b", "a", 1},             // tab before a blank ends the line
      {"a//b", "a", 1},              // "/" before "/" ends the line
      {"a   b   c", "a b c", 5},
  };
  for (const NormCase& c : cases) {
    char buf[1024];
    // The input is copied into a writable buffer because, with a null output, the call rewrites
    // its input in place.
    std::strcpy(buf, c.in);
    EXPECT_EQ(NormalizeMapLine(buf, nullptr), c.kept) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(NormalizeMapLine, CommentsAndEmptyTextsKeepNothingAndStayUnchanged) {
  for (const char* in : {"// [CELL]\n", "   //x", "\r\n", ""}) {
    char buf[64];
    std::strcpy(buf, in);
    // Prefilled so the test can show that nothing is written to the output when the line keeps no
    // text.
    char out[1024] = "untouched";
    EXPECT_EQ(NormalizeMapLine(buf, out), 0) << in;
    EXPECT_STREQ(buf, in);
    EXPECT_STREQ(out, "untouched");
  }
  // A null input is treated like an empty line.
  EXPECT_EQ(NormalizeMapLine(nullptr, nullptr), 0);
}

TEST(NormalizeMapLine, WritesToOutWhenGiven) {
  char in[] = " key ";
  char out[1024] = {};
  EXPECT_EQ(NormalizeMapLine(in, out), 3);
  EXPECT_STREQ(out, "key");
  EXPECT_STREQ(in, " key ");
}

TEST(NormalizeMapLine, KeepsAtMost1023Characters) {
  // 3000 characters are cut to 1023, which leaves room for the NUL in the 1024-byte output.
  std::string longline(3000, 'x');
  char out[1024];
  EXPECT_EQ(NormalizeMapLine(longline.data(), out), 1023);
  EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(SectionTags, FirstTagInTableOrderWinsAndListsGetTheirNames) {
  MapSection s;
  std::string name;
  // The result is the cell section even though [TAB] comes first in the text.
  ASSERT_TRUE(FindSectionTag("// [TAB] and [CELL]", &s, &name));
  EXPECT_EQ(s, MapSection::kCells);
  ASSERT_TRUE(FindSectionTag("//---- [HOST_AD_OLD] ----", &s, &name));
  EXPECT_EQ(s, MapSection::kHosts);
  EXPECT_EQ(name, "HOST_AD_OLD");
  ASSERT_TRUE(FindSectionTag("// [TREE-2D]\n", &s, &name));
  EXPECT_EQ(name, "TREE-2D");
  ASSERT_TRUE(FindSectionTag("// [OFFSET_X", &s, &name));  // no closing bracket
  EXPECT_EQ(name, "OFFSET_X");
  EXPECT_FALSE(FindSectionTag("// [cell]", &s, &name));  // tags are case-sensitive
}

TEST(CodeStrings, HexHelpers) {
  EXPECT_EQ(HexToByte("A1"), 0xA1);
  // Each digit shifts in, and only the low 8 bits stay: "1234" ends as 0x34.
  EXPECT_EQ(HexToByte("1234"), 0x34);  // older bits fall off
  EXPECT_EQ(HexToByte("1f 22"), 0x1F);
  // A character that is not a hex digit gives 0xFF.
  EXPECT_EQ(HexToByte("1G"), 0xFF);
  EXPECT_EQ(HexToInt("1234"), 0x1234);
  EXPECT_EQ(HexToInt("zz"), -1);
  // 2*65 + 2*66 = 262, which wraps to 6 as a uint8_t.
  EXPECT_EQ(CodeStringChecksum("AB"), static_cast<uint8_t>(2 * 'A' + 2 * 'B'));
  uint8_t out[4] = {};
  EXPECT_EQ(HexStringToBytes("0A1B2", out, sizeof out), 3u);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0x1B);
  EXPECT_EQ(out[2], 0x02);  // odd last character read alone
  EXPECT_EQ(HexStringToBytes("010203040506", out, 2), 2u);  // bounded by the output
}

// Appends the body's checksum as two uppercase hex digits; check holds those two digits plus the
// NUL.
std::string with_check(const std::string& body) {
  char check[3];
  std::snprintf(check, sizeof check, "%02X", CodeStringChecksum(body.c_str()));
  return body + check;
}

// The groups land at record offsets 32, 80, 112, 128, 144 and 160, and the rest of the first
// group's span is filled with 0xFF.
TEST(CodeStrings, ParseCodeStringSplitsChecksAndBounds) {
  std::string code = with_check("A334-0102-0304-05-06-07-0809");
  char name[32];
  uint8_t rec[200];
  ASSERT_EQ(ParseCodeString(code.c_str(), name, rec, sizeof rec), 0);
  EXPECT_STREQ(name, "A334");
  EXPECT_EQ(std::memcmp(rec, "A334", 4), 0);
  EXPECT_EQ(rec[4], 0);
  EXPECT_EQ(rec[32], 0x01);
  EXPECT_EQ(rec[33], 0x02);
  EXPECT_EQ(rec[34], 0xFF);  // filled
  EXPECT_EQ(rec[80], 0x03);
  EXPECT_EQ(rec[112], 0x05);
  EXPECT_EQ(rec[128], 0x06);
  EXPECT_EQ(rec[144], 0x07);
  EXPECT_EQ(rec[160], 0x08);
  EXPECT_EQ(rec[161], 0x09);
  EXPECT_EQ(rec[162], 0x00);  // past the fill

  std::string bad = code;
  // Changing the last check digit makes the checksum mismatch.
  bad.back() = bad.back() == '0' ? '1' : '0';
  EXPECT_EQ(ParseCodeString(bad.c_str(), name, rec, sizeof rec), -1);

  // A small record is never written past.
  uint8_t small[40];
  // The 0xEE sentinel shows that, with a capacity of 36, index 36 and above are left untouched.
  std::memset(small, 0xEE, sizeof small);
  ASSERT_EQ(ParseCodeString(code.c_str(), name, small, 36), 0);
  EXPECT_EQ(small[32], 0x01);
  EXPECT_EQ(small[36], 0xEE);
  // A one-character string cannot hold a name and a checksum, so it is refused.
  EXPECT_EQ(ParseCodeString("x", name, rec, sizeof rec), -1);
}

}  // namespace
